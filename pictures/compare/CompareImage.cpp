#include "pictures/compare/CompareImage.h"

#include <algorithm>
#include <cmath>

namespace qm {
namespace {

constexpr int Side = TCompareImage::SignatureSide;
constexpr int Channels = TCompareImage::ValuesPerPixel;
constexpr int Positions = Side * Side;

int RoundEven(double v) { return int(std::nearbyint(v)); }

// One step of the transform along a line of the signature: the first c
// values of one channel, spaced stride apart, become c / 2 averages followed
// by c / 2 half-differences.
void TransformLine(float* line, int stride, int c)
{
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

} // namespace

TCompareImage::TCompareImage(TImageObjectPtr imageObject)
    : FImageObject(std::move(imageObject))
{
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
    const QImage source = bitmap.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const double factor = std::min(double(Side) / source.width(), double(Side) / source.height());
    const int w = std::clamp(RoundEven(source.width() * factor), 1, Side);
    const int h = std::clamp(RoundEven(source.height() * factor), 1, Side);
    const QImage fitted = (w == source.width() && h == source.height())
        ? source
        : source.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (fitted.isNull())
        return {};
    QImage result(Side, Side, QImage::Format_ARGB32_Premultiplied);
    if (result.isNull())
        return {};
    result.fill(Qt::transparent);
    const int left = (Side - w) / 2;
    const int top = (Side - h) / 2;
    for (int y = 0; y < h; ++y) {
        const QRgb* from = reinterpret_cast<const QRgb*>(fitted.constScanLine(y));
        QRgb* to = reinterpret_cast<QRgb*>(result.scanLine(top + y)) + left;
        std::copy(from, from + w, to);
    }
    return result;
}

void TCompareImage::BuildWavelet(const QImage& bitmap, TSingleArray& result)
{
    result.clear();
    const QImage reduced = Reduce(bitmap);
    if (reduced.isNull())
        return;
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
    static const TSingleArray weights = [] {
        TSingleArray w;
        BuildWeights(w);
        return w;
    }();
    return weights;
}

float TCompareImage::CompareWith(const TCompareImage* other, const TSingleArray& weights, float threshold) const
{
    if (!other || other->FSkip || other->FData.size() != FData.size() || FData.empty()
        || weights.size() < size_t(Positions))
        return threshold + 1.0f;
    const float* a = FData.data();
    const float* b = other->FData.data();
    const float* w = weights.data();
    float sum = 0.0f;
    for (int position = 0; position < Positions; ++position) {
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
    if (startIndex >= count || FSkip)
        return -1;
    startIndex = std::max(startIndex, 0);
    const TSingleArray& weights = Weights();
    Checked(startIndex, count);
    for (int position = startIndex; position < count; ++position) {
        const float distance = CompareWith(compareImages[size_t(position)].get(), weights, threshold);
        Checked(position + 1, count);
        if (distance <= threshold)
            return position;
    }
    return -1;
}

float TCompareImage::Compare(const TCompareImage* compareImage, float threshold) const
{
    Checked(0, 1);
    const float distance = CompareWith(compareImage, Weights(), threshold);
    Checked(1, 1);
    return distance;
}

void TCompareImage::Compare(const TCompareImageArray& compareImages, TSingleArray& result, float threshold) const
{
    const int count = int(compareImages.size());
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
