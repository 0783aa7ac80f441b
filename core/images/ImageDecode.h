#pragma once
#include <QImage>
#include <QString>

class QByteArray;
class QIODevice;
class QImageReader;

namespace qm {

// Bounded decoding of pictures that come from storage or from outside (the
// picture library, the user's faces, face packs, files the user picks).
// The header is read first; a picture larger than the limits below is
// refused before any pixel memory is taken, and so is anything that cannot
// be decoded. The refusal says why, in words fit for the daily log.
namespace ImageDecode {

inline constexpr qint64 MaxPixels = 32LL * 1000 * 1000; // 32 megapixels
inline constexpr int MaxSide = 16384;                   // pixels, either side

struct TResult {
    QImage Image;    // null when refused
    QString Refusal; // empty when decoded
    // Refused for its size alone (a picture of more pixels than the limits
    // allow, or a reader's own bound): the refusal names the limit.
    bool OverLimit = false;
    bool Ok() const { return !Image.isNull(); }
};

// Whether a picture of this size may be decoded; when not, and reason is
// given, it says why.
bool IsWithinLimits(const QSize& size, QString* reason = nullptr);

// The format the first bytes name, for the formats met in practice (PNG,
// JPEG, GIF, BMP); empty for anything else. The device's position is kept.
QByteArray SniffFormat(QIODevice* device);
// Sets the reader (its device given) to decide the format from the content.
// A format that SniffFormat knows is named to the reader: Qt's own
// detection otherwise loads every image plugin (the SVG one brings the SVG
// library) to ask each whether it knows the data, and a start decodes
// pictures before it shows its first window.
void DecideFormatFromContent(QImageReader& reader);

TResult Decode(const QByteArray& data);
TResult DecodeFile(const QString& path);
// Reads from the device's current position (opened for reading).
TResult DecodeDevice(QIODevice* device);

} // namespace ImageDecode
} // namespace qm
