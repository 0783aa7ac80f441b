#pragma once
#include <QImage>
#include <QString>

class QByteArray;
class QIODevice;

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
    bool Ok() const { return !Image.isNull(); }
};

// Whether a picture of this size may be decoded; when not, and reason is
// given, it says why.
bool IsWithinLimits(const QSize& size, QString* reason = nullptr);

TResult Decode(const QByteArray& data);
TResult DecodeFile(const QString& path);
// Reads from the device's current position (opened for reading).
TResult DecodeDevice(QIODevice* device);

} // namespace ImageDecode
} // namespace qm
