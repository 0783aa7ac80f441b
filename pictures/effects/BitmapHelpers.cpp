/*
 * Sizes, scales and copies pictures. ResizedSize picks one factor from the width and height
 * ratios, ResizeBitmap scales to that size in premultiplied ARGB32, and CopyBitmap makes a
 * detached copy.
 */
#include "pictures/effects/BitmapHelpers.h"
#include "pictures/effects/RoundEven.h"

#include <QPainter>
#include <cmath>

namespace qm {

QSize ResizedSize(const QSize& source, int width, int height, bool maximum)
{
    if (source.isEmpty())
        return {};
    // Source 200 x 100 into 140 x 140 gives ratios 0.7 and 1.4: fitting takes 0.7 (140 x 70) and
    // covering takes 1.4 (280 x 140).
    const long double rw = static_cast<long double>(width) / source.width();
    const long double rh = static_cast<long double>(height) / source.height();
    long double factor;
    if (std::isnan(rw) || std::isnan(rh))
        factor = maximum ? (std::isnan(rw) ? rh : rw) : rw;
    else
        factor = maximum ? std::max(rw, rh) : std::min(rw, rh);
    const long w = RoundEven(double(source.width() * factor));
    const long h = RoundEven(double(source.height() * factor));
    // A zero, negative or tiny target would round a side to 0, so each side is held to at least 1.
    return {int(std::max(1L, w)), int(std::max(1L, h))};
}

QImage ResizeBitmap(const QImage& bitmap, int width, int height, bool maximum)
{
    if (bitmap.isNull() || bitmap.width() <= 0 || bitmap.height() <= 0)
        return {};
    const QSize size = ResizedSize(bitmap.size(), width, height, maximum);
    // Same size: only the format conversion, so the result is premultiplied ARGB32 on either path.
    if (size == bitmap.size())
        return bitmap.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Qt's smooth scaling averages the covered source pixels when it reduces,
    // so fine detail does not alias.
    QImage result = bitmap.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                        .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (result.format() != QImage::Format_ARGB32_Premultiplied)
        result = result.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return result;
}

QImage CopyBitmap(const QImage& bitmap)
{
    if (bitmap.isNull())
        return {};
    QImage copy = bitmap.copy();
    copy.detach();
    return copy;
}

} // namespace qm
