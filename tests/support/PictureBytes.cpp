/*
 * Makes PNG bytes for decoding tests: SolidPng has Qt encode a filled image, while PngHeaderOnly
 * assembles the file from hand-made chunks, so its header can announce a size that its pixel data
 * does not match.
 */
#include "PictureBytes.h"

#include <QBuffer>
#include <QImage>
#include <QtEndian>
#include <zlib.h>

namespace qm::test {
namespace {
// Frames one PNG chunk: the big-endian length of the data alone, the four-letter type, the data,
// then a CRC-32 over type and data but not over the length.
QByteArray Chunk(const char* type, const QByteArray& data)
{
    QByteArray out;
    char length[4];
    qToBigEndian(quint32(data.size()), length);
    out.append(length, 4);
    QByteArray body = QByteArray(type, 4) + data;
    out.append(body);
    char crc[4];
    qToBigEndian(quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))), crc);
    out.append(crc, 4);
    return out;
}
} // namespace

QByteArray SolidPng(int width, int height, const QColor& color)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray PngHeaderOnly(int width, int height)
{
    // IHDR's 13 bytes hold width and height big-endian, then depth and colour type; the remaining
    // bytes stay zero.
    QByteArray ihdr(13, '\0');
    qToBigEndian(quint32(width), ihdr.data());
    qToBigEndian(quint32(height), ihdr.data() + 4);
    ihdr[8] = 8; // bit depth
    ihdr[9] = 6; // RGBA
    const QByteArray compressedRow = QByteArray::fromHex("789c636000000002000155"); // a tiny zlib stream
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", ihdr) + Chunk("IDAT", compressedRow)
        + Chunk("IEND", QByteArray());
}

} // namespace qm::test
