#pragma once
#include <QImage>
#include <QString>

namespace qm {

// Reads a picture file for the face editor: a null picture when the file
// cannot be opened or decoded (logged). The one place where the editor
// decodes files.
QImage ReadPictureFile(const QString& path);

} // namespace qm
