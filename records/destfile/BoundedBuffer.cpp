/*
 * Reads a zip entry into memory through a device that refuses, whole, any write that would pass
 * its limit.
 */
#include "records/destfile/BoundedBuffer.h"

#include "core/zip/Zip.h"

namespace qm {

qint64 TBoundedBuffer::writeData(const char* data, qint64 len)
{
    // Subtracting keeps size plus len from overflowing: with limit 10 and 8 bytes held, a 3-byte
    // write fails.
    if (len > FLimit - FData.size()) {
        FOverflowed = true;
        return -1;
    }
    FData.append(data, len);
    return len;
}

bool ReadZipEntry(TZip& zip, const QString& entryName, qint64 limit, QByteArray& out, bool* tooLarge)
{
    TBoundedBuffer buffer(limit);
    buffer.open(QIODevice::WriteOnly);
    const bool ok = zip.ExtractStream(entryName, &buffer);
    if (tooLarge)
        *tooLarge = buffer.Overflowed();
    if (!ok || buffer.Overflowed())
        return false;
    out = buffer.TakeData();
    return true;
}

} // namespace qm
