/*
 * Copies the picture's RGB into mapColor once, then repaints targets from it through lookup
 * tables. preChange frees the previous effect's tables and builds those of the chosen effect, and
 * each change call rewrites every pixel of the target from mapColor through them. A stepped table
 * has 2A+1 columns whose parameters run from -S to +S for sensitivity S, and StepOf maps a slider
 * value onto a column. After preChange for another effect, the old effect's tables are empty, so
 * its change returns without painting.
 */
#include "pictures/effects/QMEffects.h"
#include "pictures/effects/RoundEven.h"

#include <QImage>
#include <algorithm>
#include <cmath>

namespace qm {
namespace {

// Sensitivities of the stepped effects.
constexpr double kBrightnessSensitivity = 0.3;
constexpr double kSaturationSensitivity = 1.0;
constexpr double kWarmthSensitivity = 0.6;
constexpr double kContrastSensitivity = 0.3;
constexpr double kHueSensitivity = 0.8;

// The weights of the grey value: 60/255, 175/255 and 20/255 to five decimals.
constexpr double kGreyRed = 0.23529;
constexpr double kGreyGreen = 0.68627;
constexpr double kGreyBlue = 0.07844;

// Formats whose scan lines are QRgb words that can be written directly; other formats are
// converted first.
bool IsDirect32(QImage::Format f)
{
    return f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 || f == QImage::Format_ARGB32_Premultiplied;
}

// Alpha is forced to 255; the callers pass channels already held to 0..255.
inline QRgb Opaque(int r, int g, int b) { return 0xFF000000u | (QRgb(r) << 16) | (QRgb(g) << 8) | QRgb(b); }

// The contrast curve of one parameter t, for a channel value j.
int ContrastEntry(int j, double t)
{
    // Below the middle the curve is 127 - (127-j)^(1-t) * 127^t, so j = 0 stays 0 and t = 0 is the
    // identity. Positive t pushes values away from 127; for example t = 0.3 maps 64 to 49.
    if (j <= 127)
        return RoundByte(127.0 - std::pow(127.0 - j, 1.0 - t) / std::pow(127.0, -t));
    return RoundByte(std::pow(double(j - 127), 1.0 - t) / std::pow(129.0, -t) + 127.0);
}

} // namespace

TQMEffects::TQMEffects(const QImage& bmp) { createColorMap(bmp); }

TQMEffects::~TQMEffects() = default;

std::vector<double> TQMEffects::StepParameters(double sensitivity, int accuracy)
{
    // Entry s is -S + s*S/A, built by repeated addition, so the middle entry may differ slightly
    // from 0. With S = 0.3 and A = 50 the entries step by 0.006.
    std::vector<double> t(size_t(2 * accuracy + 1));
    double value = -sensitivity;
    const double delta = sensitivity / accuracy;
    for (auto& entry : t) {
        entry = value;
        value += delta;
    }
    return t;
}

quint8 TQMEffects::Grey(int red, int green, int blue)
{
    // The weights add up to 1, so white (255, 255, 255) stays 255.
    return quint8(RoundByte(kGreyRed * red + kGreyGreen * green + kGreyBlue * blue));
}

int TQMEffects::StepOf(double value) const
{
    // NaN selects the middle column A.
    if (std::isnan(value))
        return Faccuracy;
    const double v = std::clamp(value, -1.0, 1.0);
    // With A = 50, value 0.5 gives step 75, -1 gives 0 and 1 gives 100.
    return int(std::clamp<long>(RoundEven(v * Faccuracy + Faccuracy), 0, 2 * Faccuracy));
}

void TQMEffects::FreeEffectTables()
{
    for (auto* t : {&mapHue, &mapContrast, &mapBrightness, &mapSaturation2, &mapWarmth, &mapSaturation1})
        std::vector<quint8>().swap(*t);
    std::vector<qint16>().swap(mapSharpen);
}

void TQMEffects::preChange(TQMEffectsType effect)
{
    // Only one effect's tables are alive at a time; the saturation table alone is 256 x 101 x 256
    // = 6,619,136 bytes.
    FreeEffectTables();
    switch (effect) {
    case BRIGHTNESS:
        createBrightnessMap();
        break;
    case SATURATION:
        createSaturationMap1();
        createSaturationMap2();
        break;
    case WARMTH:
        createWarmthMap();
        break;
    case CONTRAST:
        createContrastMap();
        break;
    case SHARPNESS:
        createSharpenMap();
        break;
    case HUE:
        createHueMap();
        break;
    // QMINTENSIFY and unknown codes build nothing, and the tables stay freed.
    default:
        break;
    }
}

void TQMEffects::createColorMap(const QImage& bmp)
{
    // A null picture leaves the size 0 x 0 and mapColor empty, so PrepareTarget refuses every
    // target.
    if (bmp.isNull())
        return;
    FWidth = bmp.width();
    FHeight = bmp.height();
    mapColor.assign(size_t(FWidth) * size_t(FHeight) * 3, 0);
    // RGB32 and ARGB32 are read as they are; other formats, premultiplied ones included, become
    // straight ARGB32, so the kept channels are unpremultiplied and alpha is dropped.
    const QImage src = (bmp.format() == QImage::Format_RGB32 || bmp.format() == QImage::Format_ARGB32)
                           ? bmp
                           : bmp.convertToFormat(QImage::Format_ARGB32);
    if (src.isNull())
        return; // the table keeps its size and holds zeros
    quint8* out = mapColor.data();
    for (int y = 0; y < FHeight; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        for (int x = 0; x < FWidth; ++x) {
            *out++ = quint8(qRed(row[x]));
            *out++ = quint8(qGreen(row[x]));
            *out++ = quint8(qBlue(row[x]));
        }
    }
}

void TQMEffects::createBrightnessMap()
{
    const int steps = 2 * Faccuracy + 1;
    const auto t = StepParameters(kBrightnessSensitivity, Faccuracy);
    mapBrightness.resize(size_t(256) * steps);
    for (int j = 0; j < 256; ++j)
        for (int s = 0; s < steps; ++s) {
            double v;
            // Positive t divides by 1-t and brightens, leaving 0 at 0: t = 0.3 maps 128 to 183.
            // Negative t stretches away from 255 with f = 1/(1+t), leaving 255 at 255: t = -0.3
            // maps 128 to 74.
            if (t[s] > 0) {
                v = j / (1.0 - t[s]);
            } else {
                const double f = 1.0 / (1.0 + t[s]);
                v = j * f + (1.0 - f) * 255.0;
            }
            mapBrightness[size_t(j) * steps + s] = quint8(RoundByte(v));
        }
}

void TQMEffects::createSaturationMap1()
{
    const int steps = 2 * Faccuracy + 1;
    const auto t = StepParameters(kSaturationSensitivity, Faccuracy);
    // Each entry moves channel j away from grey g for t > 0 and towards it for t < 0; t = -1 gives
    // g itself, and j = 200, g = 100, t = 0.5 gives 250.
    mapSaturation1.resize(size_t(256) * steps * 256);
    quint8* out = mapSaturation1.data();
    for (int j = 0; j < 256; ++j)
        for (int s = 0; s < steps; ++s)
            for (int g = 0; g < 256; ++g)
                *out++ = quint8(RoundByte(j + (j - g) * t[s]));
}

void TQMEffects::createSaturationMap2()
{
    const size_t pixels = size_t(FWidth) * size_t(FHeight);
    // One grey byte per pixel, from the kept colours and not from any repaint.
    mapSaturation2.resize(pixels);
    const quint8* c = mapColor.data();
    for (size_t i = 0; i < pixels; ++i, c += 3)
        mapSaturation2[i] = Grey(c[0], c[1], c[2]);
}

void TQMEffects::createWarmthMap()
{
    const int steps = 2 * Faccuracy + 1;
    const auto t = StepParameters(kWarmthSensitivity, Faccuracy);
    mapWarmth.resize(size_t(256) * steps * 2);
    for (int j = 0; j < 256; ++j)
        for (int s = 0; s < steps; ++s) {
            // Red is scaled by 1+t and blue by 1-t: t = 0.6 and j = 200 give red 255 (clamped from
            // 320) and blue 80.
            mapWarmth[(size_t(j) * steps + s) * 2] = quint8(RoundByte(j * (1.0 + t[s])));
            mapWarmth[(size_t(j) * steps + s) * 2 + 1] = quint8(RoundByte(j * (1.0 - t[s])));
        }
}

void TQMEffects::createContrastMap()
{
    const int steps = 2 * Faccuracy + 1;
    const auto t = StepParameters(kContrastSensitivity, Faccuracy);
    mapContrast.resize(size_t(256) * steps);
    for (int j = 0; j < 256; ++j)
        for (int s = 0; s < steps; ++s)
            mapContrast[size_t(j) * steps + s] = quint8(ContrastEntry(j, t[s]));
}

void TQMEffects::createHueMap()
{
    const int steps = 2 * Faccuracy + 1;
    const auto t = StepParameters(kHueSensitivity, Faccuracy);
    mapHue.resize(size_t(256) * steps);
    for (int j = 0; j < 256; ++j)
        for (int s = 0; s < steps; ++s) {
            // Up to 127 the value scales by 1+t; above that it moves by t times the distance to
            // 255, so 0 and 255 stay fixed for every t. With t = 0.8, 100 becomes 180 and 200
            // becomes 244.
            const double v = j <= 127 ? j + j * t[s] : j + (255 - j) * t[s];
            mapHue[size_t(j) * steps + s] = quint8(RoundByte(v));
        }
}

void TQMEffects::createSharpenMap()
{
    const int w = FWidth, h = FHeight;
    mapSharpen.assign(size_t(w) * size_t(h) * 3, 0);
    // Pictures narrower or shorter than 3 keep an all-zero table, and sharpness then repaints the
    // kept colours unchanged; border pixels are always 0 for the same reason.
    if (w < 3 || h < 3 || mapColor.empty())
        return;
    const size_t stride = size_t(w) * 3;
    for (int y = 1; y <= h - 2; ++y) {
        const quint8* up = mapColor.data() + size_t(y - 1) * stride;
        const quint8* mid = up + stride;
        const quint8* down = mid + stride;
        qint16* out = mapSharpen.data() + size_t(y) * stride;
        for (int x = 1; x <= w - 2; ++x)
            for (int c = 0; c < 3; ++c) {
                const int l = (x - 1) * 3 + c, m = x * 3 + c, r = (x + 1) * 3 + c;
                const int sum = up[l] + up[m] + up[r] + mid[l] + mid[r] + down[l] + down[m] + down[r];
                // The sum of the eight neighbours minus eight times the centre lies in
                // -2040..2040, which fits qint16.
                out[m] = qint16(sum - 8 * mid[m]);
            }
    }
}

bool TQMEffects::PrepareTarget(QImage& bmp) const
{
    if (bmp.isNull() || mapColor.empty() || bmp.width() != FWidth || bmp.height() != FHeight)
        return false;
    // The caller's image is replaced by an ARGB32 conversion, so the image written is not the one
    // passed in.
    if (!IsDirect32(bmp.format()))
        bmp = bmp.convertToFormat(QImage::Format_ARGB32);
    return !bmp.isNull();
}

void TQMEffects::PaintThroughCurve(QImage& bmp, const std::vector<quint8>& curve, int stepR, int stepG,
                                   int stepB) const
{
    const int steps = 2 * Faccuracy + 1;
    // One column per channel is copied into 256-entry tables, so the pixel loop does a single
    // lookup per channel.
    quint8 lutR[256], lutG[256], lutB[256];
    for (int j = 0; j < 256; ++j) {
        lutR[j] = curve[size_t(j) * steps + stepR];
        lutG[j] = curve[size_t(j) * steps + stepG];
        lutB[j] = curve[size_t(j) * steps + stepB];
    }
    // c walks mapColor in step with the pixels, which relies on the size check in PrepareTarget.
    const quint8* c = mapColor.data();
    for (int y = 0; y < FHeight; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(bmp.scanLine(y));
        for (int x = 0; x < FWidth; ++x, c += 3)
            row[x] = Opaque(lutR[c[0]], lutG[c[1]], lutB[c[2]]);
    }
}

void TQMEffects::change(TQMEffectsType effect, QImage& bmp, double value)
{
    switch (effect) {
    case BRIGHTNESS:
        changeBrightness(bmp, value);
        break;
    case SATURATION:
        changeSaturation(bmp, value);
        break;
    case WARMTH:
        changeWarmth(bmp, value);
        break;
    case CONTRAST:
        changeContrast(bmp, value);
        break;
    case SHARPNESS:
        changeSharpness(bmp, value);
        break;
    default:
        break;
    }
}

void TQMEffects::change(TQMEffectsType effect, QImage& bmp, double valueR, double valueG, double valueB)
{
    if (effect == HUE)
        changeHue(bmp, valueR, valueG, valueB);
}

void TQMEffects::change(TQMEffectsType effect, QImage& bmp)
{
    if (effect == QMINTENSIFY)
        Intensify(bmp);
}

void TQMEffects::changeBrightness(QImage& bmp, double value)
{
    // An empty table means the last preChange was not for brightness.
    if (mapBrightness.empty() || !PrepareTarget(bmp))
        return;
    const int s = StepOf(value);
    PaintThroughCurve(bmp, mapBrightness, s, s, s);
}

void TQMEffects::changeContrast(QImage& bmp, double value)
{
    if (mapContrast.empty() || !PrepareTarget(bmp))
        return;
    const int s = StepOf(value);
    PaintThroughCurve(bmp, mapContrast, s, s, s);
}

void TQMEffects::changeHue(QImage& bmp, double valueR, double valueG, double valueB)
{
    if (mapHue.empty() || !PrepareTarget(bmp))
        return;
    PaintThroughCurve(bmp, mapHue, StepOf(valueR), StepOf(valueG), StepOf(valueB));
}

void TQMEffects::changeSaturation(QImage& bmp, double value)
{
    if (mapSaturation1.empty() || mapSaturation2.empty() || !PrepareTarget(bmp))
        return;
    const int steps = 2 * Faccuracy + 1;
    const int s = StepOf(value);
    // The slice of this step: [channel value][grey value].
    std::vector<quint8> slice(size_t(256) * 256);
    for (int j = 0; j < 256; ++j)
        std::copy_n(mapSaturation1.data() + (size_t(j) * steps + s) * 256, 256, slice.data() + size_t(j) * 256);
    const quint8* c = mapColor.data();
    const quint8* grey = mapSaturation2.data();
    for (int y = 0; y < FHeight; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(bmp.scanLine(y));
        for (int x = 0; x < FWidth; ++x, c += 3, ++grey) {
            const size_t g = *grey;
            row[x] = Opaque(slice[size_t(c[0]) * 256 + g], slice[size_t(c[1]) * 256 + g], slice[size_t(c[2]) * 256 + g]);
        }
    }
}

void TQMEffects::changeWarmth(QImage& bmp, double value)
{
    if (mapWarmth.empty() || !PrepareTarget(bmp))
        return;
    const int steps = 2 * Faccuracy + 1;
    const int s = StepOf(value);
    quint8 lutR[256], lutB[256];
    for (int j = 0; j < 256; ++j) {
        lutR[j] = mapWarmth[(size_t(j) * steps + s) * 2];
        lutB[j] = mapWarmth[(size_t(j) * steps + s) * 2 + 1];
    }
    const quint8* c = mapColor.data();
    for (int y = 0; y < FHeight; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(bmp.scanLine(y));
        for (int x = 0; x < FWidth; ++x, c += 3)
            row[x] = Opaque(lutR[c[0]], c[1], lutB[c[2]]);
    }
}

void TQMEffects::changeSharpness(QImage& bmp, double value)
{
    if (mapSharpen.empty() || !PrepareTarget(bmp))
        return;
    const double v = std::isnan(value) ? 0.0 : std::clamp(value, -1.0, 1.0);
    // Positive values subtract the difference and sharpen, and negative ones add it and soften.
    // For a centre of 100 with neighbours of 80 (difference -160), 0.5 gives 164 and -0.5 gives
    // 84.
    const double k = v >= 0 ? -0.8 * v : -0.2 * v;
    const quint8* c = mapColor.data();
    const qint16* d = mapSharpen.data();
    for (int y = 0; y < FHeight; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(bmp.scanLine(y));
        for (int x = 0; x < FWidth; ++x, c += 3, d += 3)
            row[x] = Opaque(RoundByte(c[0] + k * d[0]), RoundByte(c[1] + k * d[1]), RoundByte(c[2] + k * d[2]));
    }
}

void TQMEffects::Intensify(QImage& bmp)
{
    // Works from the kept colours without any table, so repeated calls give the same picture.
    if (!PrepareTarget(bmp))
        return;
    // 1, 2: the brightness curve (the double nearest 10/9) and the contrast
    // curve of t = 0.06, applied one after the other.
    quint8 curve[256];
    for (int i = 0; i < 256; ++i) {
        const int b = RoundByte(i * 1.1111111111111112);
        curve[i] = quint8(ContrastEntry(b, 0.06));
    }
    // 5: each channel moves 15 % of the way towards the grey value.
    std::vector<quint8> toGrey(size_t(256) * 256);
    for (int c = 0; c < 256; ++c)
        for (int g = 0; g < 256; ++g)
            toGrey[size_t(c) * 256 + g] = quint8(RoundByte((c - g) * -0.15 + c));
    // 3, 4, 6: the curves on the kept colours, the grey of that result, and
    // the pull towards it.
    const quint8* c = mapColor.data();
    for (int y = 0; y < FHeight; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(bmp.scanLine(y));
        for (int x = 0; x < FWidth; ++x, c += 3) {
            const int r = curve[c[0]], g = curve[c[1]], b = curve[c[2]];
            const size_t grey = Grey(r, g, b);
            row[x] = Opaque(toGrey[size_t(r) * 256 + grey], toGrey[size_t(g) * 256 + grey], toGrey[size_t(b) * 256 + grey]);
        }
    }
}

} // namespace qm
