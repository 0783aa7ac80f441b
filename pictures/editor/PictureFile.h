#pragma once
#include <QImage>
#include <QString>

namespace qm {

// Reads a picture file for the face editor through the bounded decoder: a
// null picture when the file cannot be opened or decoded, or is larger than
// the decoder allows (logged).
QImage ReadPictureFile(const QString& path);

} // namespace qm
