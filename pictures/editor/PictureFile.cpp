#include "pictures/editor/PictureFile.h"
#include "core/LogFile.h"

#include <QImageReader>

namespace qm {

QImage ReadPictureFile(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        LogFileAdd(QStringLiteral("ReadPictureFile: %1: %2").arg(path, reader.errorString()));
    return image;
}

} // namespace qm
