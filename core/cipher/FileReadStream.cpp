/*
 * Adapts a read-only QFile to the TStream interface, turning open and read failures into
 * TCipherError.
 */
#include "core/cipher/FileReadStream.h"
#include "core/cipher/CipherError.h"

namespace qm {

TFileReadStream::TFileReadStream(const QString& fileName) : FFile(fileName)
{
    if (!FFile.open(QIODevice::ReadOnly))
        throw TCipherError(QStringLiteral("TFileReadStream.Create - Cannot open file \"%1\". %2")
                               .arg(fileName, FFile.errorString()));
}

std::int64_t TFileReadStream::Read(void* buffer, std::int64_t count)
{
    // A zero or negative count reads nothing and leaves the buffer untouched.
    if (count <= 0)
        return 0;
    const qint64 n = FFile.read(static_cast<char*>(buffer), count);
    // QFile::read gives -1 only on error; a short count, or 0 at end of file, is returned as it
    // is.
    if (n < 0)
        throw TCipherError(QStringLiteral("TFileReadStream.Read - Cannot read file \"%1\". %2")
                               .arg(FFile.fileName(), FFile.errorString()));
    return n;
}

std::int64_t TFileReadStream::Seek(std::int64_t position)
{
    FFile.seek(position);
    return FFile.pos();
}

} // namespace qm
