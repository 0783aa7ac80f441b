/*
 * Turns a tag of up to four letters and a random generator into the values of one decoy portrait.
 * PlanPortrait sets the tag letters first. It then draws the background, head, hair, features,
 * clothes and selfie framing in a fixed order, using the helpers above it for skin, hair colour,
 * eye colour and hair style. Those helpers read letters already set in the spec. Every value comes
 * from the one generator, so a seeded generator repeats a portrait only while the order and number
 * of draws stay unchanged. An entry listed twice in a Pick list is twice as likely.
 */
#include "challenge/decoys/PortraitSpec.h"

#include <QRandomGenerator>
#include <initializer_list>
#include <vector>

namespace qm {
namespace {

// generateDouble lies in [0, 1), so the result lies in [lo, hi); for lo 50 and hi 58, a draw of
// 0.5 gives 54.
double Uniform(QRandomGenerator& rng, double lo, double hi) { return lo + (hi - lo) * rng.generateDouble(); }

template <typename T>
T Pick(QRandomGenerator& rng, std::initializer_list<T> items)
{
    // bounded(n) gives 0..n-1, so every position is equally likely; this is why blond, listed
    // twice in HairFor, comes up twice as often.
    return *(items.begin() + rng.bounded(int(items.size())));
}

QColor Jitter(QRandomGenerator& rng, const QColor& c, int amount)
{
    // Each channel moves by an offset from -amount to +amount inclusive (bounded(2*amount+1) gives
    // 0..2*amount) and is clamped to 0..255; with amount 6, red 252 lands anywhere in 246..255.
    // The result is opaque whatever c's alpha was.
    auto j = [&](int v) { return qBound(0, v + int(rng.bounded(2 * amount + 1)) - amount, 255); };
    return QColor(j(c.red()), j(c.green()), j(c.blue()));
}

QColor SkinFor(QChar ethnicity, QRandomGenerator& rng)
{
    std::vector<QColor> tones;
    switch (ethnicity.toLatin1()) {
    case 'W': tones = {{246, 220, 200}, {240, 205, 180}, {232, 193, 164}, {226, 184, 152}, {238, 210, 190}}; break;
    case 'H': tones = {{222, 178, 138}, {210, 162, 120}, {198, 150, 108}, {228, 188, 150}, {186, 138, 98}}; break;
    case 'B': tones = {{150, 98, 64}, {124, 78, 50}, {104, 64, 42}, {86, 54, 36}, {168, 114, 78}}; break;
    case 'A': tones = {{240, 208, 172}, {232, 196, 158}, {222, 184, 146}, {212, 170, 130}, {244, 216, 186}}; break;
    default: tones = {{192, 136, 96}, {178, 122, 84}, {164, 112, 76}, {204, 150, 108}, {150, 100, 68}}; break;
    }
    // Five base tones for each of 'W', 'H', 'B' and 'A', with any other letter taking the default
    // row; one tone is picked evenly and then jittered by up to 6 per channel.
    return Jitter(rng, tones[size_t(rng.bounded(int(tones.size())))], 6);
}

QColor HairFor(QChar ethnicity, QChar age, QRandomGenerator& rng)
{
    // bounded(10) < 8 holds for 8 of 10 values, so age 'S' gets a grey 80% of the time and age 'A'
    // a greying colour 30% of the time; the number is drawn only for those ages.
    if (age == QLatin1Char('S') && rng.bounded(10) < 8)
        return Jitter(rng, Pick<QColor>(rng, {{200, 200, 200}, {228, 226, 220}, {160, 158, 156}, {186, 180, 172}}), 8);
    if (age == QLatin1Char('A') && rng.bounded(10) < 3)
        return Jitter(rng, QColor(120, 112, 106), 10); // greying
    const QColor black(28, 24, 24), darkBrown(58, 38, 28), brown(96, 64, 40), lightBrown(140, 100, 62),
        blond(214, 178, 112), red(156, 70, 36), auburn(112, 48, 30);
    switch (ethnicity.toLatin1()) {
    case 'W': return Jitter(rng, Pick<QColor>(rng, {darkBrown, brown, lightBrown, blond, blond, red, auburn, black}), 10);
    case 'H': return Jitter(rng, Pick<QColor>(rng, {black, darkBrown, darkBrown, brown, lightBrown}), 8);
    case 'B': return Jitter(rng, Pick<QColor>(rng, {black, black, darkBrown, QColor(40, 30, 28)}), 6);
    case 'A': return Jitter(rng, Pick<QColor>(rng, {black, black, darkBrown, brown}), 6);
    default: return Jitter(rng, Pick<QColor>(rng, {black, darkBrown, darkBrown, brown}), 8);
    }
}

QColor EyesFor(QChar ethnicity, QRandomGenerator& rng)
{
    const QColor darkBrown(62, 38, 22), brown(102, 64, 34), hazel(128, 100, 48), green(84, 118, 70),
        blue(74, 120, 170), grey(110, 124, 136);
    // Only 'W' and 'H' can get lighter eyes; every other letter gets dark brown two times in
    // three. No jitter is applied, so iris colours repeat exactly.
    if (ethnicity == QLatin1Char('W'))
        return Pick<QColor>(rng, {brown, hazel, green, blue, blue, grey, darkBrown});
    if (ethnicity == QLatin1Char('H'))
        return Pick<QColor>(rng, {darkBrown, brown, brown, hazel, green});
    return Pick<QColor>(rng, {darkBrown, darkBrown, brown});
}

// Reads Gender, Age and Ethnicity from s, so these must be set before the call. hsBald and
// hsReceding are reachable only for 'M' at age 'A' or 'S', and hsPigtails only for a non-'M' at
// age 'C'.
TPortraitSpec::THairStyle HairStyleFor(const TPortraitSpec& s, QRandomGenerator& rng)
{
    using H = TPortraitSpec::THairStyle;
    const bool male = s.Gender == QLatin1Char('M');
    const bool child = s.Age == QLatin1Char('C');
    const bool older = s.Age == QLatin1Char('A') || s.Age == QLatin1Char('S');
    const bool curlyBias = s.Ethnicity == QLatin1Char('B');
    if (male) {
        if (child)
            return curlyBias ? Pick<H>(rng, {H::hsCurlyShort, H::hsBuzz, H::hsAfro, H::hsShort})
                             : Pick<H>(rng, {H::hsShort, H::hsSidePart, H::hsCurlyShort, H::hsShort});
        if (older && rng.bounded(10) < 3)
            return Pick<H>(rng, {H::hsBald, H::hsReceding});
        if (curlyBias)
            return Pick<H>(rng, {H::hsBuzz, H::hsCurlyShort, H::hsAfro, H::hsShort, H::hsBuzz});
        return Pick<H>(rng, {H::hsShort, H::hsSidePart, H::hsBuzz, H::hsCurlyShort, H::hsSidePart, H::hsShort,
                             H::hsLong});
    }
    if (child)
        return Pick<H>(rng, {H::hsPigtails, H::hsLong, H::hsBob, H::hsPonytail, curlyBias ? H::hsAfro : H::hsWavy});
    if (curlyBias)
        return Pick<H>(rng, {H::hsAfro, H::hsCurlyLong, H::hsBun, H::hsLong, H::hsBob, H::hsCurlyLong});
    // Reached only when the gender is not 'M' and the ethnicity is not 'B'.
    if (s.Age == QLatin1Char('S'))
        return Pick<H>(rng, {H::hsBob, H::hsShort, H::hsBun, H::hsWavy, H::hsCurlyShort});
    return Pick<H>(rng, {H::hsLong, H::hsBob, H::hsPonytail, H::hsBun, H::hsWavy, H::hsCurlyLong, H::hsLong});
}

} // namespace

TPortraitSpec PlanPortrait(const QString& tag, QRandomGenerator& rng)
{
    TPortraitSpec s;
    // leftJustified pads with '-' and does not cut a longer tag, so t[0..3] always exist; "BF"
    // becomes "BF--", giving 'B', 'F', age 'E' and no selfie, and an empty tag gives 'W', 'M',
    // 'E'.
    const QString t = tag.leftJustified(4, QLatin1Char('-'));
    s.Ethnicity = t[0] == QLatin1Char('-') ? QLatin1Char('W') : t[0];
    s.Gender = t[1] == QLatin1Char('-') ? QLatin1Char('M') : t[1];
    s.Age = t[2] == QLatin1Char('-') ? QLatin1Char('E') : t[2];
    s.Selfie = t[3] == QLatin1Char('Y');
    const bool male = s.Gender == QLatin1Char('M');
    const char age = s.Age.toLatin1();

    // Background.
    using B = TPortraitSpec::TBackground;
    s.Background = s.Selfie ? Pick<B>(rng, {B::bgOutdoor, B::bgBokeh, B::bgWall, B::bgOutdoor})
                            : Pick<B>(rng, {B::bgFlat, B::bgGradient, B::bgVignette, B::bgWall, B::bgBokeh});
    const int hue = int(rng.bounded(360));
    s.Background1 = QColor::fromHsv(hue, int(Uniform(rng, 20, 120)), int(Uniform(rng, 150, 240)));
    // The hue is offset by 20..139 degrees and wrapped with % 360 to stay in the range fromHsv
    // accepts; for example, 300 + 100 gives 40. Its value range starts lower (90 against 150).
    s.Background2 = QColor::fromHsv((hue + int(Uniform(rng, 20, 140))) % 360, int(Uniform(rng, 20, 110)),
                                    int(Uniform(rng, 90, 220)));
    // DrawPortrait receives only the spec, so any variation it needs beyond these fields has to
    // come from a stored number like this one, which is below 2^30.
    s.BackgroundSeed = int(rng.bounded(1 << 30));

    // Head.
    s.Skin = SkinFor(s.Ethnicity, rng);
    using F = TPortraitSpec::TFaceShape;
    s.FaceShape = Pick<F>(rng, {F::fsOval, F::fsRound, F::fsSquare, F::fsLong, F::fsHeart});
    // Half sizes whose offsets add up: fsRound at age 'C' with a gender other than 'M', from a
    // base of 54 x 70, gives 54+4+2-2 = 58 wide and 70-5-8-2 = 55 high.
    double w = Uniform(rng, 50, 58), h = Uniform(rng, 66, 74);
    switch (s.FaceShape) {
    case F::fsRound: w += 4; h -= 5; break;
    case F::fsSquare: w += 3; break;
    case F::fsLong: w -= 4; h += 5; break;
    default: break;
    }
    if (age == 'C') { w += 2; h -= 8; }
    if (age == 'T') { h -= 3; }
    if (!male) { w -= 2; h -= 2; }
    s.FaceWidth = w;
    s.FaceHeight = h;
    // Jitters by up to 8 px around 120, the middle of the 240-px picture; age 'C' sits 6 px lower.
    s.HeadX = 120 + Uniform(rng, -8, 8);
    s.HeadY = (age == 'C' ? 112 : 106) + Uniform(rng, -6, 6);

    // Hair.
    s.Hair = HairFor(s.Ethnicity, s.Age, rng);
    // Must follow the letters, because HairStyleFor reads them; it draws from the same generator,
    // so moving it changes every later value.
    s.HairStyle = HairStyleFor(s, rng);
    s.PartLeft = rng.bounded(2) == 0;

    // Features.
    s.Eyes = EyesFor(s.Ethnicity, rng);
    s.EyeSpacing = Uniform(rng, 0.38, 0.46);
    // Age scales the eyes, with 'C' 18% larger and 'T' 8% larger, and then a further ±10% applies.
    s.EyeSize = (age == 'C' ? 1.18 : age == 'T' ? 1.08 : 1.0) * Uniform(rng, 0.9, 1.1);
    s.BrowThickness = (male ? Uniform(rng, 3.5, 5.5) : Uniform(rng, 2.4, 3.6)) * (age == 'C' ? 0.8 : 1.0);
    s.BrowTilt = Uniform(rng, -3, 4);
    s.NoseWidth = Uniform(rng, 0.85, 1.25) * (age == 'C' ? 0.8 : 1.0);
    s.MouthWidth = Uniform(rng, 22, 32) * (age == 'C' ? 0.85 : 1.0);
    s.Smile = Uniform(rng, -1, 9);
    // Smile exceeds 5 in 40% of draws, and only then is there a one-in-three chance of an open
    // mouth, about 13% of portraits in all.
    s.OpenSmile = s.Smile > 5 && rng.bounded(3) == 0;
    // darker(f) divides the brightness by f/100, here by 1.18..1.35. The hue then becomes 0..11
    // and the saturation rises by 40, capped at 255.
    QColor lips = s.Skin.darker(int(Uniform(rng, 118, 135)));
    lips.setHsv(int(Uniform(rng, 0, 12)), qMin(255, lips.hsvSaturation() + 40), lips.value());
    // A gender other than 'M' at age 'E' or 'A' gets a fixed lipstick colour one time in three,
    // which replaces the skin-based colour entirely.
    if (!male && (age == 'E' || age == 'A') && rng.bounded(3) == 0)
        lips = Pick<QColor>(rng, {{176, 40, 60}, {196, 84, 100}, {150, 50, 60}, {200, 100, 110}});
    s.Lips = lips;

    using FH = TPortraitSpec::TFacialHair;
    // A 40% chance for 'M' at 'E', 'A' or 'S', or 20% stubble at 'T'; in every other case
    // FacialHair keeps its default fhNone.
    if (male && (age == 'E' || age == 'A' || age == 'S') && rng.bounded(10) < 4)
        s.FacialHair = Pick<FH>(rng, {FH::fhStubble, FH::fhMoustache, FH::fhBeard, FH::fhGoatee, FH::fhBeard});
    else if (male && age == 'T' && rng.bounded(5) == 0)
        s.FacialHair = FH::fhStubble;

    // Clothes and accessories.
    s.Clothes = QColor::fromHsv(int(rng.bounded(360)), int(Uniform(rng, 40, 200)), int(Uniform(rng, 50, 220)));
    using N = TPortraitSpec::TNeckline;
    s.Neckline = Pick<N>(rng, {N::nlCrew, N::nlVNeck, N::nlCollar, N::nlHoodie});
    // Percent per age: 45 for 'S', 30 for 'A', 8 for 'C' and 15 for any other letter; bounded(100)
    // < chance hits exactly that many of 100 values.
    const int glassesChance = age == 'S' ? 45 : age == 'A' ? 30 : age == 'C' ? 8 : 15;
    s.Glasses = int(rng.bounded(100)) < glassesChance;
    // Drawn even without glasses, so the draws after it do not depend on whether glasses came up.
    s.GlassesFrame = Pick<QColor>(rng, {{20, 20, 20}, {90, 50, 30}, {170, 140, 70}, {60, 60, 90}, {140, 30, 40}});
    s.Earrings = !male && age != 'C' && rng.bounded(3) == 0;
    // The short-circuit means no number is drawn for letters other than 'W' and 'H'.
    s.Freckles = (s.Ethnicity == QLatin1Char('W') || s.Ethnicity == QLatin1Char('H')) && rng.bounded(6) == 0;

    // Selfies tilt by -9..9 degrees, zoom by 8..16% and move 10 px down; other portraits keep Tilt
    // 0 and Zoom 1.0 from the struct.
    if (s.Selfie) {
        s.Tilt = Uniform(rng, -9, 9);
        s.Zoom = Uniform(rng, 1.08, 1.16);
        s.HeadY += 10;
    }
    return s;
}

} // namespace qm
