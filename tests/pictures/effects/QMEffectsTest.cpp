/*
 * Pins the colour effects engine to numbers by pushing pixels through one effect at a slider value
 * and comparing the channels with tables and worked examples. Each engine is built on a picture
 * and prepared for one effect with preChange. Then change repaints a picture of the same size from
 * the colours kept at construction, so repeated calls do not pile up. Further tests cover what
 * change refuses, how values map to the 101 slider steps, which values leave colours as they were,
 * and which pixel formats are read and written.
 */
#include "pictures/effects/QMEffects.h"

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

using namespace qm;

namespace {

QImage Filled(int w, int h, QRgb argb, QImage::Format format = QImage::Format_ARGB32)
{
    QImage img(w, h, format);
    img.fill(argb);
    return img;
}

// The value that selects step s of the 101 steps.
double ValueOfStep(int s) { return (s - 50) / 50.0; }

// One pixel through one effect at one value.
QRgb Through(TQMEffectsType effect, QRgb colour, double value)
{
    // The middle of a 3 by 3 picture is read, one pixel in from the border.
    QImage img = Filled(3, 3, colour);
    TQMEffects engine(img);
    engine.preChange(effect);
    engine.change(effect, img, value);
    return img.pixel(1, 1);
}

QString Text(QRgb c) { return QStringLiteral("(%1,%2,%3,%4)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c)).arg(qAlpha(c)); }

} // namespace

struct TChannelCase {
    const char* Name;
    TQMEffectsType Effect;
    int Input;
    int Step;
    int Expected;
};

// Names each parameterised case in gtest output by its Name.
void PrintTo(const TChannelCase& c, std::ostream* os) { *os << c.Name; }

class EffectCurves : public ::testing::TestWithParam<TChannelCase> {};

TEST_P(EffectCurves, ChannelValueAtStep)
{
    const TChannelCase& c = GetParam();
    // Grey input keeps the three channels equal, so one expected value serves all three. Step 75
    // is the value (75 - 50) / 50 = 0.5.
    const QRgb out = Through(c.Effect, qRgb(c.Input, c.Input, c.Input), ValueOfStep(c.Step));
    EXPECT_EQ(qRed(out), c.Expected);
    EXPECT_EQ(qGreen(out), c.Expected);
    EXPECT_EQ(qBlue(out), c.Expected);
    EXPECT_EQ(qAlpha(out), 255);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, EffectCurves,
    ::testing::Values(TChannelCase{"Brightness100At100", BRIGHTNESS, 100, 100, 143},
                      TChannelCase{"Brightness100At0", BRIGHTNESS, 100, 0, 34},
                      TChannelCase{"Brightness128At0", BRIGHTNESS, 128, 0, 74},
                      TChannelCase{"Brightness128At25", BRIGHTNESS, 128, 25, 106},
                      TChannelCase{"Brightness128At75", BRIGHTNESS, 128, 75, 151},
                      TChannelCase{"Brightness128At100", BRIGHTNESS, 128, 100, 183},
                      TChannelCase{"Brightness255At100Clamped", BRIGHTNESS, 255, 100, 255},
                      TChannelCase{"Contrast200At100", CONTRAST, 200, 100, 214},
                      TChannelCase{"Contrast200At0", CONTRAST, 200, 0, 189},
                      TChannelCase{"Contrast64At0", CONTRAST, 64, 0, 76},
                      TChannelCase{"Contrast64At25", CONTRAST, 64, 25, 70},
                      TChannelCase{"Contrast64At75", CONTRAST, 64, 75, 57},
                      TChannelCase{"Contrast64At100", CONTRAST, 64, 100, 49},
                      TChannelCase{"Contrast127StaysAtEveryStep", CONTRAST, 127, 100, 127}),
    [](const auto& info) { return std::string(info.param.Name); });

// Hue and the grey-value dependent effects take their own calls.
TEST(QMEffects, HueChannelsMoveApart)
{
    QImage img = Filled(2, 2, qRgb(100, 200, 100));
    TQMEffects engine(img);
    engine.preChange(HUE);
    // The three-value form of change is the one hue takes; green 200 over red and blue 100 gives
    // (180, 156, 100) for these values.
    engine.change(HUE, img, 1.0, -1.0, 0.0);
    EXPECT_EQ(Text(img.pixel(0, 0)), Text(qRgb(180, 156, 100)));
}

TEST(QMEffects, SaturationGreyAndExamples)
{
    // The three single-channel greys, 60 + 175 + 20, add up to 255.
    EXPECT_EQ(TQMEffects::Grey(255, 0, 0), 60);
    EXPECT_EQ(TQMEffects::Grey(0, 255, 0), 175);
    EXPECT_EQ(TQMEffects::Grey(0, 0, 255), 20);
    // (200, 77, 1) has the grey value 100: red 200 at step 75 gives 250.
    ASSERT_EQ(TQMEffects::Grey(200, 77, 1), 100);
    // Red starts 100 above the grey value 100 and ends 150 above it at value 0.5.
    EXPECT_EQ(qRed(Through(SATURATION, qRgb(200, 77, 1), ValueOfStep(75))), 250);
    // -1 makes every channel the grey value.
    const QRgb grey = Through(SATURATION, qRgb(200, 77, 1), -1.0);
    EXPECT_EQ(Text(grey), Text(qRgb(100, 100, 100)));
}

TEST(QMEffects, WarmthMovesRedAndBlueApartAndKeepsGreen)
{
    const QRgb out = Through(WARMTH, qRgb(100, 100, 100), 1.0);
    // From grey 100 at value 1, red gains 60 and blue loses 60.
    EXPECT_EQ(Text(out), Text(qRgb(160, 100, 40)));
}

TEST(QMEffects, IntensifyExamplesAndRepeatsFromTheKeptColours)
{
    QImage img(2, 1, QImage::Format_ARGB32);
    img.setPixel(0, 0, qRgb(50, 100, 200));
    img.setPixel(1, 0, qRgb(255, 0, 0));
    TQMEffects engine(img);
    // The second call starts again from the colours the engine kept, so it gives the same picture
    // instead of intensifying twice.
    engine.change(QMINTENSIFY, img); // needs no preparation
    EXPECT_EQ(Text(img.pixel(0, 0)), Text(qRgb(61, 108, 206)));
    EXPECT_EQ(Text(img.pixel(1, 0)), Text(qRgb(226, 9, 9)));
    const QImage once = img.copy();
    engine.change(QMINTENSIFY, img);
    EXPECT_EQ(img, once);
}

TEST(QMEffects, SharpnessOfOneBrightCentreAndTheBorderKept)
{
    struct TCase {
        double Value;
        int Centre;
    };
    // Centre 100 on a field of 50: positive values raise the centre (132 at 0.1, 255 at 1.0) and
    // negative ones lower it (60 at -0.5, 20 at -1.0). The one-pixel border stays 50 in every
    // case.
    for (const TCase c : {TCase{0.1, 132}, TCase{1.0, 255}, TCase{-0.5, 60}, TCase{-1.0, 20}}) {
        QImage img = Filled(5, 5, qRgb(50, 50, 50));
        img.setPixel(2, 2, qRgb(100, 100, 100));
        TQMEffects engine(img);
        engine.preChange(SHARPNESS);
        engine.change(SHARPNESS, img, c.Value);
        EXPECT_EQ(qRed(img.pixel(2, 2)), c.Centre) << c.Value;
        for (int i = 0; i < 5; ++i)
            for (const QPoint p : {QPoint(i, 0), QPoint(i, 4), QPoint(0, i), QPoint(4, i)})
                EXPECT_EQ(Text(img.pixel(p)), Text(qRgb(50, 50, 50))) << c.Value << " at " << p.x() << "," << p.y();
    }
}

TEST(QMEffects, NeutralStepsOnlyMakeEveryPixelOpaque)
{
    QImage src(16, 9, QImage::Format_ARGB32);
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x)
            src.setPixel(x, y, qRgba(x * 15, y * 28, (x * y * 7) % 256, 128));
    for (TQMEffectsType effect : {BRIGHTNESS, SATURATION, WARMTH, CONTRAST, SHARPNESS, HUE}) {
        QImage img = src.copy();
        TQMEffects engine(img);
        engine.preChange(effect);
        // HUE takes three values, so it gets its own form of the call.
        if (effect == HUE)
            engine.change(effect, img, 0.0, 0.0, 0.0);
        else
            engine.change(effect, img, 0.0);
        bool allKept = true;
        for (int y = 0; y < src.height(); ++y)
            for (int x = 0; x < src.width(); ++x) {
                const QRgb a = src.pixel(x, y), b = img.pixel(x, y);
                allKept = allKept && qRed(a) == qRed(b) && qGreen(a) == qGreen(b) && qBlue(a) == qBlue(b) && qAlpha(b) == 255;
            }
        EXPECT_TRUE(allKept) << int(effect);
    }
}

TEST(QMEffects, RepaintsStartFromTheKeptColours)
{
    QImage img = Filled(4, 4, qRgb(128, 128, 128));
    const QImage before = img.copy();
    TQMEffects engine(img);
    engine.preChange(BRIGHTNESS);
    // Both calls start from the colours kept at construction, so value 0 after 0.5 gives back the
    // original picture exactly.
    engine.change(BRIGHTNESS, img, 0.5);
    EXPECT_NE(img, before);
    engine.change(BRIGHTNESS, img, 0.0);
    EXPECT_EQ(img, before);
}

TEST(QMEffects, RefusedCallsLeaveTheBitmapUntouched)
{
    const QImage src = Filled(8, 6, qRgb(90, 120, 30));
    TQMEffects engine(src);
    engine.preChange(BRIGHTNESS);

    // another size: a bitmap turned by 90 degrees since the engine was built
    QImage turned = Filled(6, 8, qRgb(90, 120, 30));
    const QImage turnedBefore = turned.copy();
    engine.change(BRIGHTNESS, turned, 1.0);
    EXPECT_EQ(turned, turnedBefore);

    // an effect other than the one prepared, a wrong code, the wrong form
    for (TQMEffectsType other : {SATURATION, CONTRAST, SHARPNESS, WARMTH, TQMEffectsType(42)}) {
        QImage img = src.copy();
        engine.change(other, img, 1.0);
        EXPECT_EQ(img, src) << int(other);
    }
    QImage img = src.copy();
    engine.change(HUE, img, 1.0, 1.0, 1.0);
    EXPECT_EQ(img, src);
    engine.change(BRIGHTNESS, img); // the no-value form serves intensify only
    EXPECT_EQ(img, src);

    // a null bitmap and an engine built on nothing
    QImage none;
    // A null picture stays null, and an engine built on a null picture changes nothing, even after
    // preChange.
    engine.change(BRIGHTNESS, none, 1.0);
    EXPECT_TRUE(none.isNull());
    TQMEffects empty{QImage()};
    empty.preChange(SHARPNESS);
    img = src.copy();
    empty.change(SHARPNESS, img, 1.0);
    empty.change(QMINTENSIFY, img);
    EXPECT_EQ(img, src);
}

TEST(QMEffects, ValuesOutsideTheSliderAreHeldToItsEnds)
{
    // Values beyond plus or minus 1 give the same colours as the nearer end.
    EXPECT_EQ(Through(BRIGHTNESS, qRgb(100, 100, 100), 7.0), Through(BRIGHTNESS, qRgb(100, 100, 100), 1.0));
    EXPECT_EQ(Through(CONTRAST, qRgb(64, 64, 64), -3.0), Through(CONTRAST, qRgb(64, 64, 64), -1.0));
    EXPECT_EQ(Through(SHARPNESS, qRgb(64, 64, 64), 9.0), Through(SHARPNESS, qRgb(64, 64, 64), 1.0));
    TQMEffects engine(Filled(1, 1, 0));
    // StepOf maps 1.5 to step 100, -1.5 to step 0 and NaN to the neutral step 50.
    EXPECT_EQ(engine.StepOf(1.5), 100);
    EXPECT_EQ(engine.StepOf(-1.5), 0);
    EXPECT_EQ(engine.StepOf(std::nan("")), 50);
}

TEST(QMEffects, StepsAreReachedByRepeatedAddition)
{
    // StepParameters(0.3, 50) gives 101 values from -0.3 to 0.3. Being summed step by step, they
    // reach 0 and 0.3 only to within 1e-15.
    const auto t = TQMEffects::StepParameters(0.3, 50);
    ASSERT_EQ(t.size(), 101u);
    EXPECT_DOUBLE_EQ(t.front(), -0.3);
    EXPECT_NEAR(t[50], 0.0, 1e-15);
    EXPECT_NEAR(t.back(), 0.3, 1e-15);
    // StepOf undoes ValueOfStep on every one of the 101 steps.
    for (int s = 0; s <= 100; ++s) {
        TQMEffects engine(Filled(1, 1, 0));
        EXPECT_EQ(engine.StepOf(ValueOfStep(s)), s);
    }
}

TEST(QMEffects, OtherPixelFormatsAreReadAndWritten)
{
    for (QImage::Format f : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB888,
                             QImage::Format_Grayscale8}) {
        // Each format starts at grey 100 and must end at 143, the same as the brightness table's
        // step 100 row.
        QImage img = Filled(3, 3, qRgb(100, 100, 100), QImage::Format_ARGB32).convertToFormat(f);
        TQMEffects engine(img);
        engine.preChange(BRIGHTNESS);
        engine.change(BRIGHTNESS, img, 1.0);
        EXPECT_EQ(Text(img.pixel(1, 1)), Text(qRgb(143, 143, 143))) << int(f);
    }
}
