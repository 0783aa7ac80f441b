/*
 * Decodes the file and logs the path with the decoder's refusal on failure, returning the
 * decoder's image in either case.
 */
#include "pictures/editor/PictureFile.h"
#include "core/LogFile.h"
#include "core/images/ImageDecode.h"

namespace qm {

QImage ReadPictureFile(const QString& path)
{
    ImageDecode::TResult decoded = ImageDecode::DecodeFile(path);
    if (!decoded.Ok())
        LogFileAdd(QStringLiteral("ReadPictureFile: %1: %2").arg(path, decoded.Refusal));
    return decoded.Image;
}

} // namespace qm
