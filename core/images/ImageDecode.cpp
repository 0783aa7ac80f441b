/*
 * Decodes pictures from bytes, files or devices with QImageReader, under size limits. Decode and
 * DecodeFile wrap their input in a buffer or file and pass it to DecodeDevice. DecodeDevice names
 * the format from the first bytes, reads the header's size and checks it with IsWithinLimits,
 * makes and prefaults the image, decodes, then checks the decoded size again. Every failure gives
 * a TResult with a null image and a refusal text.
 */
#include "core/images/ImageDecode.h"
#include "platform/MemoryPrefault.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

namespace qm::ImageDecode {

bool IsWithinLimits(const QSize& size, QString* reason)
{
    // The checks run in order, so only the first failing one is reported: 20000 x 10 fails the
    // side limit, while 8000 x 5000 (40 million pixels) passes the sides and fails the pixel
    // count.
    QString why;
    if (!size.isValid() || size.isEmpty())
        why = QStringLiteral("the picture has no size");
    else if (size.width() > MaxSide || size.height() > MaxSide)
        why = QStringLiteral("the picture is %1 x %2 pixels; no side may exceed %3")
                  .arg(size.width())
                  .arg(size.height())
                  .arg(MaxSide);
    else if (qint64(size.width()) * size.height() > MaxPixels)
        why = QStringLiteral("the picture is %1 x %2 pixels, more than %3 megapixels")
                  .arg(size.width())
                  .arg(size.height())
                  .arg(MaxPixels / 1000000);
    if (reason)
        *reason = why;
    return why.isEmpty();
}

QByteArray SniffFormat(QIODevice* device)
{
    if (!device)
        return {};
    // peek does not move the position, so the reader still starts at the picture's first byte.
    const QByteArray head = device->peek(8);
    if (head.startsWith("\x89PNG\r\n\x1a\n"))
        return QByteArrayLiteral("png");
    if (head.startsWith("\xff\xd8\xff"))
        return QByteArrayLiteral("jpeg");
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a"))
        return QByteArrayLiteral("gif");
    if (head.startsWith("BM"))
        return QByteArrayLiteral("bmp");
    return {};
}

void DecideFormatFromContent(QImageReader& reader)
{
    const QByteArray format = SniffFormat(reader.device());
    // An unknown signature falls back to Qt's detection by content; a known one fixes the format
    // and turns detection off.
    if (format.isEmpty()) {
        reader.setDecideFormatFromContent(true);
        return;
    }
    reader.setFormat(format);
    reader.setAutoDetectImageFormat(false);
}

TResult DecodeDevice(QIODevice* device)
{
    TResult result;
    if (!device || !device->isReadable()) {
        result.Refusal = QStringLiteral("the picture cannot be read");
        return result;
    }
    QImageReader reader(device);
    DecideFormatFromContent(reader);
    if (!reader.canRead()) {
        result.Refusal = QStringLiteral("not a picture in a known format");
        return result;
    }
    // The header alone: the size, before anything is allocated for pixels.
    QSize size = reader.size();
    if (!IsWithinLimits(size, &result.Refusal)) {
        // An invalid size gets its own refusal. OverLimit is set only for a size that is not
        // empty, so a header with no size is not counted as too large.
        if (!size.isValid())
            result.Refusal = QStringLiteral("the picture's header gives no size");
        result.OverLimit = !size.isEmpty();
        return result;
    }
    // The decoder fills an image of the header's size and kind in place:
    // made here, its pages are made present at once rather than one by one
    // as the rows come.
    QImage image;
    const QImage::Format format = reader.imageFormat();
    // When the reader cannot give the pixel kind beforehand, the image stays null and read() makes
    // it.
    if (format != QImage::Format_Invalid) {
        image = QImage(size, format);
        if (!image.isNull())
            PrefaultForWriting(image.bits(), size_t(image.sizeInBytes()));
    }
    if (!reader.read(&image) || image.isNull()) {
        result.Refusal = QStringLiteral("the picture cannot be decoded: ") + reader.errorString();
        return result;
    }
    // A decoder that delivers more than its header announced is refused too.
    if (!IsWithinLimits(image.size(), &result.Refusal)) {
        result.OverLimit = !image.size().isEmpty();
        return result;
    }
    result.Image = std::move(image);
    return result;
}

TResult Decode(const QByteArray& data)
{
    if (data.isEmpty())
        return {QImage(), QStringLiteral("the picture is empty")};
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    return DecodeDevice(&buffer);
}

TResult DecodeFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {QImage(), QStringLiteral("the file cannot be opened: ") + file.errorString()};
    return DecodeDevice(&file);
}

} // namespace qm::ImageDecode
