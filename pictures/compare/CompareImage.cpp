/*
 * Builds and compares picture signatures for the duplicate search. Reduce averages a picture by
 * area onto a centred region of a transparent Side x Side premultiplied square, keeping its
 * proportions. BuildWavelet turns the square's four channels into levels of averages and
 * half-differences over rows and columns. CompareWith sums weighted absolute differences of two
 * signatures, with Weights favouring the coarse levels, and stops once the threshold is passed.
 * FindDuplicate and both Compare overloads run this over arrays and report progress through
 * Checked. An image with FSkip set, or without data, never matches.
 */
#include "pictures/compare/CompareImage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace qm {
namespace {

constexpr int Side = TCompareImage::SignatureSide;
constexpr int Channels = TCompareImage::ValuesPerPixel;
constexpr int Positions = Side * Side;

// nearbyint follows the current rounding mode, which by default sends halves to the even
// neighbour, so 2.5 gives 2.
int NearestInt(double v) { return int(std::nearbyint(v)); }

// One step of the transform along a line of the signature: the first c
// values of one channel, spaced stride apart, become c / 2 averages followed
// by c / 2 half-differences.
void TransformLine(float* line, int stride, int c)
{
    // A line holds at most Side values, since c never exceeds Side. The results go to tmp first
    // because writing averages in place would overwrite pairs not yet read. For example, the pair
    // 10, 20 becomes the average 15 and the half-difference 5.
    float tmp[Side];
    const int h = c / 2;
    for (int k = 0; k < h; ++k) {
        const float a = line[(2 * k) * stride];
        const float b = line[(2 * k + 1) * stride];
        tmp[k] = (a + b) * 0.5f;
        tmp[h + k] = (b - a) * 0.5f;
    }
    for (int k = 0; k < c; ++k)
        line[k * stride] = tmp[k];
}

// The source pixels a target pixel covers along one axis: from First to
// Last, the two ends weighted by the part of them it covers.
struct TSpan {
    int First = 0;
    int Last = 0;
    float FirstWeight = 1;
    float LastWeight = 1;
    float Weight(int i) const { return i == First ? FirstWeight : i == Last ? LastWeight : 1.0f; }
};
using TSpans = std::array<TSpan, Side>;

// from source pixels onto to (at most Side) target pixels
TSpans Spans(int from, int to)
{
    TSpans spans;
    const double scale = double(from) / to;
    for (int i = 0; i < to; ++i) {
        const double x0 = i * scale;
        const double x1 = std::min((i + 1) * scale, double(from));
        TSpan& s = spans[size_t(i)];
        s.First = std::min(int(x0), from - 1);
        s.Last = std::max(s.First, std::min(int(std::ceil(x1)) - 1, from - 1));
        // When enlarging, a target can fall inside one source pixel. Both weights are then its
        // width, x1 - x0, and Weight returns that for the single index.
        if (s.First == s.Last) {
            s.FirstWeight = s.LastWeight = float(x1 - x0);
        } else {
            s.FirstWeight = float(s.First + 1 - x0);
            s.LastWeight = float(x1 - s.Last);
        }
    }
    return spans;
}

// The premultiplied pixel of one of the three 32-bit formats Reduce reads.
template <QImage::Format Format>
inline QRgb Premultiplied(QRgb p)
{
    // RGB32 gets its alpha byte forced to opaque, ARGB32 is premultiplied here, and premultiplied
    // pixels pass through unchanged.
    if constexpr (Format == QImage::Format_RGB32)
        return p | 0xff000000u;
    else if constexpr (Format == QImage::Format_ARGB32)
        return qPremultiply(p);
    else
        return p;
}

// Reduces (or enlarges) a 32-bit picture onto w x h pixels of target at
// (left, top) by averaging the area each target pixel covers, so every
// source pixel counts as much as its share. Equal sizes copy the pixels.
template <QImage::Format Format>
void AreaAverage(const QImage& source, QImage& target, int left, int top, int w, int h)
{
    const int sw = source.width();
    const int sh = source.height();
    if (sw == w && sh == h) {
        for (int y = 0; y < h; ++y) {
            const QRgb* from = reinterpret_cast<const QRgb*>(source.constScanLine(y));
            QRgb* to = reinterpret_cast<QRgb*>(target.scanLine(top + y)) + left;
            for (int x = 0; x < w; ++x)
                to[x] = Premultiplied<Format>(from[x]);
        }
        return;
    }
    const TSpans columns = Spans(sw, w);
    const TSpans rows = Spans(sh, h);
    // The area of source one target pixel covers. Each target's row and column weights multiply
    // out to this, so dividing the sums by it gives the average.
    const float area = float((double(sw) / w) * (double(sh) / h));
    // Reduce clamps w and h to Side, so four channels per target pixel always fit these buffers.
    float rowSums[Side * 4];
    float sums[Side * 4];
    for (int ty = 0; ty < h; ++ty) {
        const TSpan& rowSpan = rows[size_t(ty)];
        std::fill(sums, sums + w * 4, 0.0f);
        for (int y = rowSpan.First; y <= rowSpan.Last; ++y) {
            // the source row reduced to w pixels
            const QRgb* line = reinterpret_cast<const QRgb*>(source.constScanLine(y));
            for (int tx = 0; tx < w; ++tx) {
                const TSpan& span = columns[size_t(tx)];
                // whole pixels between the two ends, in integers
                quint32 b = 0, g = 0, r = 0, a = 0;
                // Pixels strictly between the ends are summed as integers, and the ends are added
                // with their weights. When First equals Last this loop is empty and only
                // FirstWeight counts.
                for (int x = span.First + 1; x < span.Last; ++x) {
                    const QRgb p = Premultiplied<Format>(line[x]);
                    b += qBlue(p);
                    g += qGreen(p);
                    r += qRed(p);
                    a += qAlpha(p);
                }
                float* out = rowSums + tx * 4;
                out[0] = float(b);
                out[1] = float(g);
                out[2] = float(r);
                out[3] = float(a);
                const QRgb first = Premultiplied<Format>(line[span.First]);
                out[0] += span.FirstWeight * float(qBlue(first));
                out[1] += span.FirstWeight * float(qGreen(first));
                out[2] += span.FirstWeight * float(qRed(first));
                out[3] += span.FirstWeight * float(qAlpha(first));
                if (span.Last != span.First) {
                    const QRgb last = Premultiplied<Format>(line[span.Last]);
                    out[0] += span.LastWeight * float(qBlue(last));
                    out[1] += span.LastWeight * float(qGreen(last));
                    out[2] += span.LastWeight * float(qRed(last));
                    out[3] += span.LastWeight * float(qAlpha(last));
                }
            }
            const float weight = rowSpan.Weight(y);
            for (int i = 0; i < w * 4; ++i)
                sums[i] += weight * rowSums[i];
        }
        QRgb* line = reinterpret_cast<QRgb*>(target.scanLine(top + ty)) + left;
        for (int tx = 0; tx < w; ++tx) {
            int v[4];
            for (int c = 0; c < 4; ++c)
                v[c] = std::clamp(int(std::lround(sums[tx * 4 + c] / area)), 0, 255);
            const int alpha = v[3];
            line[tx] = qRgba(std::min(v[2], alpha), std::min(v[1], alpha), std::min(v[0], alpha), alpha);
        }
    }
}

} // namespace

TCompareImage::TCompareImage(TImageObjectPtr imageObject)
    : FImageObject(std::move(imageObject))
{
    // Without an image object FData stays empty, so this image never matches any other.
    if (FImageObject)
        BuildWavelet(FImageObject->Image(), FData);
}

TCompareImage::TCompareImage(TImageObjectPtr imageObject, const QImage& bitmap)
    : FImageObject(std::move(imageObject))
{
    if (FImageObject)
        BuildWavelet(bitmap, FData);
}

QImage TCompareImage::Reduce(const QImage& bitmap)
{
    if (bitmap.isNull())
        return {};
    const QImage::Format format = bitmap.format();
    // Only the three 32-bit formats AreaAverage reads are used directly. Any other format is
    // converted to premultiplied ARGB32.
    const QImage source = format == QImage::Format_ARGB32_Premultiplied || format == QImage::Format_RGB32
            || format == QImage::Format_ARGB32
        ? bitmap
        : bitmap.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The longer side is fitted to Side. A 640 x 480 picture gives a factor of 0.05, so 32 x 24
    // placed at left 0 and top 4 with transparent bands. The clamp keeps at least one pixel on a
    // very thin picture.
    const double factor = std::min(double(Side) / source.width(), double(Side) / source.height());
    const int w = std::clamp(NearestInt(source.width() * factor), 1, Side);
    const int h = std::clamp(NearestInt(source.height() * factor), 1, Side);
    QImage result(Side, Side, QImage::Format_ARGB32_Premultiplied);
    // A failed conversion or allocation gives a null picture, and BuildWavelet then leaves an
    // empty signature.
    if (source.isNull() || result.isNull())
        return {};
    result.fill(Qt::transparent);
    const int left = (Side - w) / 2;
    const int top = (Side - h) / 2;
    switch (source.format()) {
    case QImage::Format_RGB32: AreaAverage<QImage::Format_RGB32>(source, result, left, top, w, h); break;
    case QImage::Format_ARGB32: AreaAverage<QImage::Format_ARGB32>(source, result, left, top, w, h); break;
    default: AreaAverage<QImage::Format_ARGB32_Premultiplied>(source, result, left, top, w, h); break;
    }
    return result;
}

void TCompareImage::BuildWavelet(const QImage& bitmap, TSingleArray& result)
{
    result.clear();
    const QImage reduced = Reduce(bitmap);
    if (reduced.isNull())
        return;
    // Position (row * Side + col) * Channels holds blue, green, red and alpha in that order.
    result.assign(SignatureLength, 0.0f);
    float* data = result.data();
    for (int row = 0; row < Side; ++row) {
        const QRgb* pixels = reinterpret_cast<const QRgb*>(reduced.constScanLine(row));
        for (int col = 0; col < Side; ++col) {
            float* v = data + (row * Side + col) * Channels;
            v[0] = float(qBlue(pixels[col]));
            v[1] = float(qGreen(pixels[col]));
            v[2] = float(qRed(pixels[col]));
            v[3] = float(qAlpha(pixels[col]));
        }
    }
    // Five levels; every level works on all 32 rows and all 32 columns,
    // over the first c entries of each.
    for (int c = Side; c >= 2; c /= 2) {
        for (int channel = 0; channel < Channels; ++channel) {
            for (int row = 0; row < Side; ++row)
                TransformLine(data + row * Side * Channels + channel, Channels, c);
            for (int col = 0; col < Side; ++col)
                TransformLine(data + col * Channels + channel, Side * Channels, c);
        }
    }
}

// Position 0, the overall average, gets weight 1. The band of positions inside the 2s square but
// outside the s square gets 0.0625 for s = 1 and 0.015625 for s = 2, each finer band a quarter of
// the one before. All four channels of a position share its weight.
void TCompareImage::BuildWeights(TSingleArray& result)
{
    result.assign(SignatureLength, 0.0f);
    result[0] = 1.0f;
    float weight = 0.0625f;
    for (int s = 1; s < Side; s *= 2) {
        for (int row = 0; row < 2 * s; ++row)
            for (int col = 0; col < 2 * s; ++col)
                if (row >= s || col >= s)
                    result[size_t(row * Side + col)] = weight;
        weight *= 0.25f;
    }
}

const TSingleArray& TCompareImage::Weights()
{
    // Built once on first use. The standard guarantees a single initialisation even when workers
    // call this at the same time.
    static const TSingleArray weights = [] {
        TSingleArray w;
        BuildWeights(w);
        return w;
    }();
    return weights;
}

float TCompareImage::CompareWith(const TCompareImage* other, const TSingleArray& weights, float threshold) const
{
    // Any unusable pair gives threshold + 1, which is just over the threshold, so callers read it
    // as no match.
    if (!other || other->FSkip || other->FData.size() != FData.size() || FData.empty()
        || weights.size() < size_t(Positions))
        return threshold + 1.0f;
    const float* a = FData.data();
    const float* b = other->FData.data();
    const float* w = weights.data();
    float sum = 0.0f;
    for (int position = 0; position < Positions; ++position) {
        // The test comes before each position, so a sum that passes the threshold can end somewhat
        // above it. The value is exact only when it stays at or under the threshold.
        if (sum > threshold)
            break;
        const float* x = a + position * Channels;
        const float* y = b + position * Channels;
        const float weight = w[position];
        sum += std::fabs(x[0] - y[0]) * weight;
        sum += std::fabs(x[1] - y[1]) * weight;
        sum += std::fabs(x[2] - y[2]) * weight;
        sum += std::fabs(x[3] - y[3]) * weight;
    }
    return sum;
}

int TCompareImage::FindDuplicate(const TCompareImageArray& compareImages, float threshold, int startIndex) const
{
    const int count = int(compareImages.size());
    // A skipped image finds nothing, and a negative start is treated as 0. Progress is reported
    // from the start and after each comparison.
    if (startIndex >= count || FSkip)
        return -1;
    startIndex = std::max(startIndex, 0);
    const TSingleArray& weights = Weights();
    Checked(startIndex, count);
    for (int position = startIndex; position < count; ++position) {
        const float distance = CompareWith(compareImages[size_t(position)].get(), weights, threshold);
        Checked(position + 1, count);
        // The first match is returned, so a caller can go on searching from position + 1.
        if (distance <= threshold)
            return position;
    }
    return -1;
}

float TCompareImage::Compare(const TCompareImage* compareImage, float threshold) const
{
    // A single comparison is reported as one step of progress, from 0 of 1 to 1 of 1.
    Checked(0, 1);
    const float distance = CompareWith(compareImage, Weights(), threshold);
    Checked(1, 1);
    return distance;
}

void TCompareImage::Compare(const TCompareImageArray& compareImages, TSingleArray& result, float threshold) const
{
    const int count = int(compareImages.size());
    // The result has one entry per image, matching the input indexes, whether or not anything is
    // compared.
    result.assign(size_t(count), 0.0f);
    if (FSkip)
        return;
    const TSingleArray& weights = Weights();
    Checked(0, count);
    for (int position = 0; position < count; ++position) {
        result[size_t(position)] = CompareWith(compareImages[size_t(position)].get(), weights, threshold);
        Checked(position + 1, count);
    }
}

} // namespace qm
