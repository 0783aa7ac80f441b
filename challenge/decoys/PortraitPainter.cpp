/*
 * Paints a 240 by 240 portrait from a TPortraitSpec using vector shapes only. DrawPortrait fills
 * white and paints the background. Then, inside a save/restore that carries the selfie zoom and
 * tilt, it layers back hair, body, ears, face, lower facial hair, eyes, nose, mouth, moustache,
 * front hair and accessories, each over the ones before it. The selfie arm is painted last,
 * outside that transform. Shapes are placed from HeadX and HeadY, with FaceWidth and FaceHeight
 * acting as the face's half-width and half-height. Random details come from generators seeded from
 * BackgroundSeed, each mixed with a different constant, so one spec always gives the same picture.
 */
#include "challenge/decoys/PortraitPainter.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <cmath>

namespace qm {
namespace {

using S = TPortraitSpec;

// Takes the colour by value and returns the changed copy, so the spec's colours stay opaque for
// the other layers.
QColor WithAlpha(QColor c, int alpha)
{
    c.setAlpha(alpha);
    return c;
}

// Runs before the selfie transform in DrawPortrait, so the background always fills the whole
// unrotated canvas; its own generator keeps its draws apart from the hair and freckle streams.
void PaintBackground(QPainter& p, const S& s)
{
    const QRectF all(0, 0, 240, 240);
    QRandomGenerator rng(quint32(s.BackgroundSeed));
    switch (s.Background) {
    case S::bgFlat:
        p.fillRect(all, s.Background1);
        break;
    case S::bgGradient: {
        // A coin flip from the generator picks the end point: diagonal to the bottom-right corner,
        // or straight down.
        QLinearGradient g(0, 0, rng.bounded(2) ? 240 : 0, 240);
        g.setColorAt(0, s.Background1);
        g.setColorAt(1, s.Background2);
        p.fillRect(all, g);
        break;
    }
    case S::bgVignette: {
        // The centre sits a little above the middle. The farthest corners are about 184 units
        // away, inside the 190 radius, so the darkened Background2 barely reaches them.
        QRadialGradient g(120, 100, 190);
        g.setColorAt(0, s.Background1.lighter(115));
        g.setColorAt(1, s.Background2.darker(140));
        p.fillRect(all, g);
        break;
    }
    case S::bgWall: {
        p.fillRect(all, s.Background1);
        // The floor line falls between 150 and 209; the darker upright stands either at 20 to 59
        // or at 180 to 219 across and reaches down to that line.
        const double split = 150 + rng.bounded(60);
        p.fillRect(QRectF(0, split, 240, 240 - split), s.Background2);
        // a door frame or a shelf edge
        const double x = rng.bounded(2) ? 20 + rng.bounded(40) : 180 + rng.bounded(40);
        p.fillRect(QRectF(x, 0, 10, split), s.Background1.darker(118));
        break;
    }
    case S::bgBokeh: {
        QLinearGradient g(0, 0, 0, 240);
        g.setColorAt(0, s.Background1.darker(130));
        g.setColorAt(1, s.Background2.darker(150));
        p.fillRect(all, g);
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 18; ++i) {
            // Eighteen translucent discs of radius 6 to 27, their hue within 80 degrees above
            // Background1's, alpha 50 to 119, scattered anywhere on the canvas.
            const double r = 6 + rng.bounded(22);
            QColor c = QColor::fromHsv((s.Background1.hsvHue() + int(rng.bounded(80))) % 360, 60 + int(rng.bounded(120)),
                                       200 + int(rng.bounded(55)), 50 + int(rng.bounded(70)));
            p.setBrush(c);
            p.drawEllipse(QPointF(rng.bounded(240), rng.bounded(240)), r, r);
        }
        break;
    }
    case S::bgOutdoor: {
        QLinearGradient sky(0, 0, 0, 150);
        // The sky's top hue is 200 to 219, and it fades to a fixed pale blue at y 150.
        sky.setColorAt(0, QColor::fromHsv(200 + int(rng.bounded(20)), 120 + int(rng.bounded(60)), 230));
        sky.setColorAt(1, QColor(226, 238, 246));
        p.fillRect(all, sky);
        p.setPen(Qt::NoPen);
        const QColor green = QColor::fromHsv(90 + int(rng.bounded(50)), 120 + int(rng.bounded(80)), 110 + int(rng.bounded(60)));
        // Nine bushes alternate between the drawn green and a darker green. Their centres lie at y
        // 150 to 179, so the ground rectangle from 175 covers their lower halves.
        for (int i = 0; i < 9; ++i) {
            const double r = 22 + rng.bounded(26);
            p.setBrush(i % 2 ? green : green.darker(120));
            p.drawEllipse(QPointF(rng.bounded(240), 150 + rng.bounded(30)), r * 1.3, r);
        }
        p.fillRect(QRectF(0, 175, 240, 65), green.darker(135));
        break;
    }
    }
}

QPainterPath FacePath(const S& s)
{
    const double cx = s.HeadX, cy = s.HeadY, w = s.FaceWidth, h = s.FaceHeight;
    // jaw sets how far out, as a fraction of w, the curves approach the chin: square at 0.92 keeps
    // the lower face nearly full width, heart at 0.32 narrows it to a point. cheekY sets how far
    // down the full width holds.
    double jaw = 0.55, cheekY = 0.35;
    switch (s.FaceShape) {
    case S::fsRound: jaw = 0.78; cheekY = 0.5; break;
    case S::fsSquare: jaw = 0.92; cheekY = 0.55; break;
    case S::fsLong: jaw = 0.6; cheekY = 0.4; break;
    case S::fsHeart: jaw = 0.32; cheekY = 0.2; break;
    case S::fsOval: break;
    }
    // Four cubics start at the top centre, run down the right side to the chin, then come back up
    // the left side, mirroring each other around cx.
    QPainterPath path(QPointF(cx, cy - h));
    path.cubicTo(cx + w * 0.58, cy - h, cx + w, cy - h * 0.62, cx + w, cy - h * 0.05);
    path.cubicTo(cx + w, cy + h * cheekY, cx + w * jaw, cy + h * 0.96, cx, cy + h);
    path.cubicTo(cx - w * jaw, cy + h * 0.96, cx - w, cy + h * cheekY, cx - w, cy - h * 0.05);
    path.cubicTo(cx - w, cy - h * 0.62, cx - w * 0.58, cy - h, cx, cy - h);
    path.closeSubpath();
    return path;
}

// These styles need hair behind the head and shoulders; every other style gets nothing from
// PaintBackHair.
bool LongHair(S::THairStyle style)
{
    return style == S::hsLong || style == S::hsCurlyLong || style == S::hsWavy || style == S::hsBob ||
           style == S::hsAfro || style == S::hsPigtails;
}

void PaintBackHair(QPainter& p, const S& s)
{
    if (!LongHair(s.HairStyle))
        return;
    const double cx = s.HeadX, cy = s.HeadY, w = s.FaceWidth, h = s.FaceHeight;
    p.setPen(Qt::NoPen);
    p.setBrush(s.Hair.darker(115));
    if (s.HairStyle == S::hsAfro) {
        // Afro is one large ellipse, 1.55w by 1.15h, centred above the face centre.
        p.drawEllipse(QPointF(cx, cy - h * 0.2), w * 1.55, h * 1.15);
        return;
    }
    if (s.HairStyle == S::hsPigtails) {
        p.setBrush(s.Hair);
        // Pigtails keep the plain hair colour rather than the darkened back shade, since the
        // bunches stand beside the head in full view.
        p.drawEllipse(QPointF(cx - w * 1.15, cy + h * 0.1), w * 0.3, h * 0.45);
        p.drawEllipse(QPointF(cx + w * 1.15, cy + h * 0.1), w * 0.3, h * 0.45);
        return;
    }
    // A bob ends 0.7h below the face centre, above the chin at cy + h. The other long styles run
    // to 1.6h, onto the shoulders. Curlier styles spread wider: 1.35w, 1.25w or 1.15w.
    const double bottom = s.HairStyle == S::hsBob ? cy + h * 0.7 : cy + h * 1.6;
    const double spread = s.HairStyle == S::hsCurlyLong ? 1.35 : s.HairStyle == S::hsWavy ? 1.25 : 1.15;
    QPainterPath back(QPointF(cx, cy - h * 1.12));
    back.cubicTo(cx + w * 1.3, cy - h * 1.1, cx + w * spread, cy, cx + w * spread, bottom);
    back.lineTo(cx - w * spread, bottom);
    back.cubicTo(cx - w * spread, cy, cx - w * 1.3, cy - h * 1.1, cx, cy - h * 1.12);
    p.drawPath(back);
    if (s.HairStyle == S::hsCurlyLong || s.HairStyle == S::hsWavy) {
        // XOR with a constant gives this stream its own sequence while it stays fixed for the
        // spec.
        QRandomGenerator rng(quint32(s.BackgroundSeed) ^ 0x5bd1e995u);
        for (int i = 0; i < 26; ++i) {
            // Twenty-six curls alternate sides and sit anywhere from 0.4h above the centre down to
            // the hair's bottom. Their radii are 9 to 14, and every third curl is darker.
            const double y = cy - h * 0.4 + rng.bounded(bottom - (cy - h * 0.4));
            const double side = (i % 2) ? 1 : -1;
            p.setBrush(i % 3 ? s.Hair : s.Hair.darker(125));
            p.drawEllipse(QPointF(cx + side * w * (spread - 0.05), y), 9 + rng.bounded(6), 9 + rng.bounded(6));
        }
    }
}

void PaintBody(QPainter& p, const S& s)
{
    const double cx = s.HeadX, cy = s.HeadY, w = s.FaceWidth, h = s.FaceHeight;
    const bool child = s.Age == QLatin1Char('C');
    // Shoulders sit 26 units below the chin. The half shoulder width is 88 for age 'C', 112 for
    // gender 'M' and 100 otherwise.
    const double shoulderY = cy + h + 26;
    const double half = child ? 88 : (s.Gender == QLatin1Char('M') ? 112 : 100);
    // neck
    p.setPen(Qt::NoPen);
    p.setBrush(s.Skin.darker(112));
    // The neck runs from halfway down the face to 20 below the shoulder line. The face is painted
    // later, so it covers the neck's top.
    p.drawRect(QRectF(cx - w * 0.42, cy + h * 0.5, w * 0.84, shoulderY - (cy + h * 0.5) + 20));
    // shoulders
    QPainterPath body(QPointF(cx - half - 30, 260));
    body.lineTo(cx - half, shoulderY + 40);
    body.cubicTo(cx - half + 4, shoulderY + 6, cx - w * 0.9, shoulderY - 4, cx - w * 0.42, shoulderY - 8);
    body.lineTo(cx + w * 0.42, shoulderY - 8);
    body.cubicTo(cx + w * 0.9, shoulderY - 4, cx + half - 4, shoulderY + 6, cx + half, shoulderY + 40);
    body.lineTo(cx + half + 30, 260);
    body.closeSubpath();
    QLinearGradient cloth(0, shoulderY - 10, 0, 240);
    cloth.setColorAt(0, s.Clothes.lighter(112));
    cloth.setColorAt(1, s.Clothes.darker(125));
    p.setBrush(cloth);
    p.drawPath(body);
    // neckline
    p.setBrush(s.Skin.darker(112));
    switch (s.Neckline) {
    case S::nlCrew:
        // Qt measures angles in sixteenths of a degree; starting at 180 and spanning 180 draws the
        // lower half of the ellipse, a skin-coloured scoop below the neck.
        p.drawChord(QRectF(cx - w * 0.5, shoulderY - 22, w, 30), 180 * 16, 180 * 16);
        break;
    case S::nlVNeck: {
        QPainterPath v(QPointF(cx - w * 0.45, shoulderY - 9));
        v.lineTo(cx, shoulderY + 30);
        v.lineTo(cx + w * 0.45, shoulderY - 9);
        v.closeSubpath();
        p.drawPath(v);
        break;
    }
    case S::nlCollar: {
        p.drawChord(QRectF(cx - w * 0.45, shoulderY - 20, w * 0.9, 26), 180 * 16, 180 * 16);
        // On dark clothes (lightness under 120) the collar flaps are near-white; otherwise they
        // are a darker shade of the clothes.
        const QColor collar = s.Clothes.lightness() < 120 ? QColor(240, 240, 236) : s.Clothes.darker(140);
        p.setBrush(collar);
        for (double side : {-1.0, 1.0}) {
            QPainterPath c(QPointF(cx + side * w * 0.5, shoulderY - 10));
            c.lineTo(cx + side * 2, shoulderY + 10);
            c.lineTo(cx + side * w * 0.62, shoulderY + 8);
            c.closeSubpath();
            p.drawPath(c);
        }
        break;
    }
    case S::nlHoodie: {
        p.setBrush(s.Clothes.darker(118));
        p.drawEllipse(QRectF(cx - w * 0.95, shoulderY - 16, w * 1.9, 30));
        p.setBrush(s.Skin.darker(112));
        p.drawChord(QRectF(cx - w * 0.45, shoulderY - 20, w * 0.9, 24), 180 * 16, 180 * 16);
        // Two light drawstrings; the pen goes back to none so later fills draw no outline.
        p.setPen(QPen(QColor(235, 235, 235), 2));
        p.drawLine(QPointF(cx - 8, shoulderY + 6), QPointF(cx - 10, shoulderY + 36));
        p.drawLine(QPointF(cx + 8, shoulderY + 6), QPointF(cx + 10, shoulderY + 36));
        p.setPen(Qt::NoPen);
        break;
    }
    }
    // shadow under the chin
    QRadialGradient shade(cx, cy + h * 0.95, w * 0.7);
    // The chin shadow is painted before PaintFace, so the face covers most of it. Only the part
    // below the chin outline, up to 0.25h deep, shows on the neck, fading from alpha 120 to 0.
    shade.setColorAt(0, WithAlpha(s.Skin.darker(160), 120));
    shade.setColorAt(1, WithAlpha(s.Skin.darker(160), 0));
    p.setBrush(shade);
    p.drawEllipse(QPointF(cx, cy + h * 0.98), w * 0.7, h * 0.25);
}

void PaintEars(QPainter& p, const S& s)
{
    const double cx = s.HeadX, cy = s.HeadY, w = s.FaceWidth, h = s.FaceHeight;
    p.setPen(Qt::NoPen);
    for (double side : {-1.0, 1.0}) {
        // Ears sit at 0.97w, just inside the face edge at w, and are painted before the face, so
        // the face outline hides their inner halves. The inner ellipse shifts 1.5 outward.
        const QPointF c(cx + side * w * 0.97, cy + h * 0.05);
        p.setBrush(s.Skin.darker(108));
        p.drawEllipse(c, 9, 17);
        p.setBrush(s.Skin.darker(130));
        p.drawEllipse(c + QPointF(side * 1.5, 0), 4, 10);
    }
}

void PaintFace(QPainter& p, const S& s)
{
    const double cx = s.HeadX, cy = s.HeadY, w = s.FaceWidth, h = s.FaceHeight;
    const QPainterPath face = FacePath(s);
    // The gradient centre sits up and to the left of the face centre, lighting that side, and the
    // edge darkens to 118.
    QRadialGradient g(cx - w * 0.25, cy - h * 0.25, w * 1.6);
    g.setColorAt(0, s.Skin.lighter(106));
    g.setColorAt(0.6, s.Skin);
    g.setColorAt(1, s.Skin.darker(118));
    p.setPen(QPen(s.Skin.darker(135), 1.2));
    p.setBrush(g);
    p.drawPath(face);

    // Cheeks, age lines and freckles are clipped to the face outline so none spills past it;
    // restore also brings back the outline pen.
    p.save();
    p.setClipPath(face);
    p.setPen(Qt::NoPen);
    // cheeks
    const bool rosy = s.Age == QLatin1Char('C') || s.Age == QLatin1Char('T') || s.Gender == QLatin1Char('F');
    // Age 'C' or 'T', or gender 'F', gets blush at alpha 70; every other portrait gets 35.
    const int blush = rosy ? 70 : 35;
    for (double side : {-1.0, 1.0}) {
        QRadialGradient c(cx + side * w * 0.55, cy + h * 0.3, w * 0.32);
        c.setColorAt(0, QColor(220, 90, 90, blush));
        c.setColorAt(1, QColor(220, 90, 90, 0));
        p.setBrush(c);
        p.drawEllipse(QPointF(cx + side * w * 0.55, cy + h * 0.3), w * 0.32, w * 0.32);
    }
    // lines of age
    const char age = s.Age.toLatin1();
    // Ages 'A' and 'S' get forehead arcs spanning 30 to 150 degrees, 6 apart: two at alpha 90 for
    // 'A', three at alpha 150 for 'S'. Both also get curved folds from beside the nose toward the
    // mouth.
    if (age == 'A' || age == 'S') {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(WithAlpha(s.Skin.darker(150), age == 'S' ? 150 : 90), 1.3, Qt::SolidLine, Qt::RoundCap));
        const int lines = age == 'S' ? 3 : 2;
        for (int i = 0; i < lines; ++i) {
            const double y = cy - h * 0.5 + i * 6;
            p.drawArc(QRectF(cx - w * 0.45, y, w * 0.9, 10), 30 * 16, 120 * 16);
        }
        for (double side : {-1.0, 1.0}) {
            QPainterPath fold(QPointF(cx + side * w * 0.22, cy + h * 0.22));
            fold.quadTo(cx + side * w * 0.38, cy + h * 0.45, cx + side * w * 0.3, cy + h * 0.62);
            p.drawPath(fold);
            if (age == 'S')
                for (int k = 0; k < 3; ++k) {
                    // For 'S', three short lines fan out 20 units beyond each eye centre, on the
                    // outer side.
                    const double ex = cx + side * (w * s.EyeSpacing + 20);
                    p.drawLine(QPointF(ex, cy - h * 0.02 + k * 4 - 4), QPointF(ex + side * 6, cy - h * 0.02 + k * 6 - 7));
                }
        }
    }
    if (s.Freckles) {
        // A third generator stream places 26 freckles on alternating sides, 0.2w to 0.65w out from
        // centre, in a band 0.12h to 0.37h below the face centre.
        QRandomGenerator rng(quint32(s.BackgroundSeed) ^ 0x9e3779b9u);
        p.setPen(Qt::NoPen);
        p.setBrush(WithAlpha(s.Skin.darker(150), 120));
        for (int i = 0; i < 26; ++i) {
            const double side = i % 2 ? 1 : -1;
            p.drawEllipse(QPointF(cx + side * (w * 0.2 + rng.bounded(w * 0.45)), cy + h * 0.12 + rng.bounded(h * 0.25)),
                          1.1, 1.1);
        }
    }
    p.restore();
}

void PaintFacialHair(QPainter& p, const S& s, bool afterMouth)
{
    const double cx = s.HeadX, cy = s.HeadY, w = s.FaceWidth, h = s.FaceHeight;
    // Same mouth height as PaintMouth, so the beard's cut-out and the moustache line up with the
    // lips.
    const double mouthY = cy + h * 0.55;
    p.setPen(Qt::NoPen);
    if (!afterMouth && (s.FacialHair == S::fhStubble || s.FacialHair == S::fhBeard)) {
        p.save();
        p.setClipPath(FacePath(s));
        // The beard region runs from the cheeks down to 1.3h, with its upper edge dipping to 12
        // units above the mouth. Clipping to the face keeps it inside the outline. Stubble uses
        // alpha 70, a beard 235.
        QPainterPath beard(QPointF(cx - w, cy + h * 0.1));
        beard.cubicTo(cx - w * 0.7, cy + h * 0.45, cx - w * 0.4, mouthY - 12, cx, mouthY - 12);
        beard.cubicTo(cx + w * 0.4, mouthY - 12, cx + w * 0.7, cy + h * 0.45, cx + w, cy + h * 0.1);
        beard.lineTo(cx + w, cy + h * 1.3);
        beard.lineTo(cx - w, cy + h * 1.3);
        beard.closeSubpath();
        p.setBrush(WithAlpha(s.Hair.darker(110), s.FacialHair == S::fhStubble ? 70 : 235));
        p.drawPath(beard);
        p.restore();
        if (s.FacialHair == S::fhBeard) {
            p.setBrush(s.Hair.darker(110));
            // The beard's chin ellipse is drawn after restore, so it overhangs the jaw outline
            // unclipped.
            p.drawEllipse(QPointF(cx, cy + h * 0.98), w * 0.55, h * 0.18);
        }
    }
    if (afterMouth && (s.FacialHair == S::fhMoustache || s.FacialHair == S::fhBeard || s.FacialHair == S::fhGoatee)) {
        p.setBrush(s.Hair.darker(105));
        // Three cubics form the moustache: up from the left end to a dip at the centre, out to the
        // right end, then back along the lip line.
        QPainterPath m(QPointF(cx - s.MouthWidth * 0.62, mouthY + 1));
        m.cubicTo(cx - s.MouthWidth * 0.5, mouthY - 12, cx - 4, mouthY - 10, cx, mouthY - 7);
        m.cubicTo(cx + 4, mouthY - 10, cx + s.MouthWidth * 0.5, mouthY - 12, cx + s.MouthWidth * 0.62, mouthY + 1);
        m.cubicTo(cx + s.MouthWidth * 0.4, mouthY - 4, cx, mouthY - 4, cx - s.MouthWidth * 0.62, mouthY + 1);
        p.drawPath(m);
        if (s.FacialHair == S::fhGoatee) {
            QPainterPath goat(QPointF(cx - 9, mouthY + 9));
            // The goatee runs from just under the lower lip to 1.04h below the face centre,
            // slightly past the chin.
            goat.quadTo(cx, mouthY + 6, cx + 9, mouthY + 9);
            goat.quadTo(cx + 8, cy + h * 1.02, cx, cy + h * 1.04);
            goat.quadTo(cx - 8, cy + h * 1.02, cx - 9, mouthY + 9);
            p.drawPath(goat);
        }
    }
}

void PaintEyes(QPainter& p, const S& s)
{
    const double cx = s.HeadX, cy = s.HeadY, w = s.FaceWidth, h = s.FaceHeight;
    const bool child = s.Age == QLatin1Char('C');
    // Children's eyes sit slightly below the face centre, others 0.06h above it. PaintAccessories
    // repeats this formula so the glasses frame the eyes, and the two must change together.
    const double eyeY = cy - h * (child ? -0.02 : 0.06);
    const double ew = 12.5 * s.EyeSize, eh = 6.5 * s.EyeSize;
    for (double side : {-1.0, 1.0}) {
        const QPointF c(cx + side * w * s.EyeSpacing, eyeY);
        QPainterPath eye(c - QPointF(ew, 0));
        // Two cubics make an almond 2·ew wide; the upper arch rises 1.5·eh, the lower dips 1.2·eh.
        eye.cubicTo(c + QPointF(-ew * 0.5, -eh * 1.5), c + QPointF(ew * 0.5, -eh * 1.5), c + QPointF(ew, 0));
        eye.cubicTo(c + QPointF(ew * 0.5, eh * 1.2), c + QPointF(-ew * 0.5, eh * 1.2), c - QPointF(ew, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(250, 250, 248));
        p.drawPath(eye);
        p.save();
        // The iris, pupil and highlight are clipped to the almond, so a large iris is cut by the
        // lids instead of poking out.
        p.setClipPath(eye);
        const double r = 6.0 * s.EyeSize;
        QRadialGradient iris(c, r);
        iris.setColorAt(0, s.Eyes.lighter(130));
        iris.setColorAt(0.8, s.Eyes);
        iris.setColorAt(1, s.Eyes.darker(160));
        p.setBrush(iris);
        p.drawEllipse(c, r, r);
        p.setBrush(QColor(12, 10, 10));
        p.drawEllipse(c, r * 0.45, r * 0.45);
        p.setBrush(QColor(255, 255, 255, 230));
        p.drawEllipse(c + QPointF(-r * 0.35, -r * 0.35), r * 0.22, r * 0.22);
        p.restore();
        // upper lid and lashes
        QPainterPath lid(c - QPointF(ew, 0));
        lid.cubicTo(c + QPointF(-ew * 0.5, -eh * 1.5), c + QPointF(ew * 0.5, -eh * 1.5), c + QPointF(ew, 0));
        // Gender 'F' outside age 'C' gets a thicker lid stroke and one flick at the outer corner,
        // where side times ew points away from the nose.
        const bool lashes = s.Gender == QLatin1Char('F') && !child;
        p.setPen(QPen(QColor(30, 22, 20), lashes ? 2.6 : 1.6, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawPath(lid);
        if (lashes)
            p.drawLine(c + QPointF(side * ew, 0), c + QPointF(side * (ew + 3), -3));
        // crease
        p.setPen(QPen(WithAlpha(s.Skin.darker(140), 120), 1.0));
        p.drawArc(QRectF(c.x() - ew, c.y() - eh * 1.9, ew * 2, eh * 1.6), 20 * 16, 140 * 16);
        // brow
        const QColor browColor = s.Hair.lightness() > 170 ? s.Hair.darker(150) : s.Hair.darker(110);
        p.setPen(QPen(browColor, s.BrowThickness, Qt::SolidLine, Qt::RoundCap));
        const double by = eyeY - 14 * s.EyeSize - (child ? 1 : 0);
        QPainterPath brow(QPointF(c.x() - side * ew * 1.05, by + 3));
        // Brows run from just inside the eye to past its outer corner. A positive BrowTilt lowers
        // the outer end, since y grows downward, and lifts the middle by half as much.
        brow.quadTo(c.x() + side * ew * 0.1, by - 4 - s.BrowTilt * 0.5, c.x() + side * ew * 1.15, by + 1 + s.BrowTilt);
        p.drawPath(brow);
    }
}

void PaintNose(QPainter& p, const S& s)
{
    const double cx = s.HeadX, cy = s.HeadY, h = s.FaceHeight;
    // The nose spans from just above the face centre to 0.3h below it, with a half-width of 9
    // times NoseWidth.
    const double top = cy - h * 0.02, bottom = cy + h * 0.3;
    const double nw = 9 * s.NoseWidth;
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(WithAlpha(s.Skin.darker(150), 150), 1.5, Qt::SolidLine, Qt::RoundCap));
    // One bridge stroke runs down the left side into the left nostril. Then come a curved base,
    // two nostril dots and a light spot above the tip.
    QPainterPath bridge(QPointF(cx - 3, top));
    bridge.quadTo(cx - 5, (top + bottom) / 2, cx - nw * 0.55, bottom - 3);
    p.drawPath(bridge);
    QPainterPath base(QPointF(cx - nw, bottom - 2));
    base.quadTo(cx - nw * 0.6, bottom + 4, cx, bottom + 2);
    base.quadTo(cx + nw * 0.6, bottom + 4, cx + nw, bottom - 2);
    p.drawPath(base);
    p.setPen(Qt::NoPen);
    p.setBrush(WithAlpha(s.Skin.darker(180), 140));
    p.drawEllipse(QPointF(cx - nw * 0.45, bottom), 2.4, 1.5);
    p.drawEllipse(QPointF(cx + nw * 0.45, bottom), 2.4, 1.5);
    p.setBrush(WithAlpha(s.Skin.lighter(125), 110));
    p.drawEllipse(QPointF(cx + 1, bottom - 6), 3, 4);
}

void PaintMouth(QPainter& p, const S& s)
{
    const double cx = s.HeadX, cy = s.HeadY, h = s.FaceHeight;
    // A positive Smile lifts both corners by 0.4·Smile and deepens the lip line by 0.5·Smile. With
    // OpenSmile the corners lift 0.3·Smile and the opening drops 1.8·Smile.
    const double y = cy + h * 0.55, half = s.MouthWidth / 2, smile = s.Smile;
    p.setPen(Qt::NoPen);
    if (s.OpenSmile) {
        QPainterPath open(QPointF(cx - half, y - smile * 0.3));
        open.cubicTo(cx - half * 0.4, y + 2, cx + half * 0.4, y + 2, cx + half, y - smile * 0.3);
        open.cubicTo(cx + half * 0.5, y + smile * 1.8, cx - half * 0.5, y + smile * 1.8, cx - half, y - smile * 0.3);
        p.setBrush(QColor(90, 30, 30));
        p.drawPath(open);
        p.save();
        p.setClipPath(open);
        p.setBrush(QColor(248, 246, 238));
        // The teeth band runs from 6 above to 1.5 below the mouth line; clipped to the opening,
        // only its upper part shows.
        p.drawRect(QRectF(cx - half, y - 6, half * 2, 7.5));
        p.restore();
        p.setPen(QPen(s.Lips, 2.4, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawPath(open);
        // The open mouth ends here, so it never gets the closed lips drawn over it.
        return;
    }
    QPainterPath upper(QPointF(cx - half, y - smile * 0.4));
    upper.cubicTo(cx - half * 0.5, y - 6, cx - 3, y - 5, cx, y - 3.5);
    upper.cubicTo(cx + 3, y - 5, cx + half * 0.5, y - 6, cx + half, y - smile * 0.4);
    upper.cubicTo(cx + half * 0.4, y + smile * 0.5, cx - half * 0.4, y + smile * 0.5, cx - half, y - smile * 0.4);
    p.setBrush(s.Lips.darker(108));
    p.drawPath(upper);
    QPainterPath lower(QPointF(cx - half, y - smile * 0.4));
    lower.cubicTo(cx - half * 0.4, y + smile * 0.5, cx + half * 0.4, y + smile * 0.5, cx + half, y - smile * 0.4);
    lower.cubicTo(cx + half * 0.5, y + 7 + smile * 0.6, cx - half * 0.5, y + 7 + smile * 0.6, cx - half, y - smile * 0.4);
    p.setBrush(s.Lips);
    p.drawPath(lower);
    p.setPen(QPen(s.Lips.darker(150), 1.1, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // The dividing line repeats the curve where the two lips meet, drawn as a darker stroke.
    QPainterPath line(QPointF(cx - half, y - smile * 0.4));
    line.cubicTo(cx - half * 0.4, y + smile * 0.5, cx + half * 0.4, y + smile * 0.5, cx + half, y - smile * 0.4);
    p.drawPath(line);
}

QPainterPath HairCap(const S& s, double hairline)
{
    const double cx = s.HeadX, cy = s.HeadY, w = s.FaceWidth, h = s.FaceHeight;
    QPainterPath dome;
    // The cap is a dome ellipse cut off below y = cy − h·hairline, so a larger hairline raises the
    // cap's lower edge: 0.62 stops it 0.62h above the face centre.
    dome.addEllipse(QPointF(cx, cy - h * 0.3), w * 1.1, h * 0.86);
    QPainterPath above;
    above.addRect(QRectF(0, 0, 240, cy - h * hairline));
    QPainterPath cap = dome.intersected(above);
    // sideburns down to the ears
    QPainterPath sides;
    sides.addRect(QRectF(cx - w * 1.08, cy - h * 0.6, w * 0.16, h * 0.55));
    sides.addRect(QRectF(cx + w * 0.92, cy - h * 0.6, w * 0.16, h * 0.55));
    // The sideburn strips are intersected with the dome so they follow the head's outline down
    // toward the ears.
    return cap.united(sides.intersected(dome));
}

void PaintFrontHair(QPainter& p, const S& s)
{
    const double cx = s.HeadX, cy = s.HeadY, w = s.FaceWidth, h = s.FaceHeight;
    // PartLeft sets side to −1; the parting, strand origins, sweeps and ponytail all mirror on it.
    const double side = s.PartLeft ? -1 : 1;
    p.setPen(Qt::NoPen);
    QRandomGenerator rng(quint32(s.BackgroundSeed) ^ 0x2545f491u);
    // The strands lambda draws count fine darker curves from near the parting down toward 0.3h
    // above the centre, clipped to the hair shape; it leaves the pen at none for the fills that
    // follow.
    auto strands = [&](const QPainterPath& clip, int count) {
        p.save();
        p.setClipPath(clip);
        p.setPen(QPen(WithAlpha(s.Hair.darker(135), 120), 1.2));
        for (int i = 0; i < count; ++i) {
            const double x = cx - w * 1.1 + rng.bounded(w * 2.2);
            QPainterPath st(QPointF(cx + side * w * 0.25, cy - h * 1.05));
            st.quadTo(x, cy - h * 0.9, x + side * -6, cy - h * 0.3);
            p.drawPath(st);
        }
        p.restore();
        p.setPen(Qt::NoPen);
    };
    auto curls = [&](const QPainterPath& area, int count, double r) {
        const QRectF box = area.boundingRect();
        for (int i = 0; i < count; ++i) {
            const QPointF at(box.left() + rng.bounded(box.width()), box.top() + rng.bounded(box.height()));
            // Points are drawn inside the bounding box and skipped when outside the shape, so
            // fewer curls than count may appear.
            if (!area.contains(at))
                continue;
            p.setBrush(i % 3 ? s.Hair.lighter(112) : s.Hair.darker(125));
            p.drawEllipse(at, r, r);
        }
    };

    switch (s.HairStyle) {
    case S::hsBald:
        // Bald heads get a soft shine on the crown and two short side patches at ear level, then
        // return early.
        p.setBrush(WithAlpha(s.Skin.lighter(120), 90));
        p.drawEllipse(QPointF(cx - w * 0.2, cy - h * 0.75), w * 0.3, h * 0.12);
        p.setBrush(s.Hair);
        p.drawRect(QRectF(cx - w * 1.06, cy - h * 0.35, w * 0.14, h * 0.3));
        p.drawRect(QRectF(cx + w * 0.92, cy - h * 0.35, w * 0.14, h * 0.3));
        return;
    case S::hsBuzz: {
        const QPainterPath cap = HairCap(s, 0.62);
        p.setBrush(WithAlpha(s.Hair, 210));
        p.drawPath(cap);
        return;
    }
    case S::hsReceding: {
        QPainterPath cap = HairCap(s, 0.55);
        QPainterPath crown;
        crown.addEllipse(QPointF(cx, cy - h * 0.9), w * 0.55, h * 0.3);
        p.setBrush(s.Hair);
        // The crown ellipse cut from the cap leaves bare skin on top and hair around it.
        p.drawPath(cap.subtracted(crown));
        return;
    }
    case S::hsAfro:
    case S::hsCurlyShort: {
        const bool afro = s.HairStyle == S::hsAfro;
        QPainterPath cap = HairCap(s, afro ? 0.6 : 0.58);
        if (!afro) {
            QPainterPath puff;
            puff.addEllipse(QPointF(cx, cy - h * 0.72), w * 1.08, h * 0.42);
            // Short curly hair adds a rounded puff over the crown, and the random curls then
            // spread over cap and puff.
            cap = cap.united(puff);
        }
        p.setBrush(s.Hair);
        p.drawPath(cap);
        curls(cap, afro ? 140 : 90, afro ? 5.5 : 4.5);
        return;
    }
    case S::hsShort:
    case S::hsSidePart: {
        QPainterPath cap = HairCap(s, 0.6);
        QPainterPath fringe(QPointF(cx - w * 1.02, cy - h * 0.45));
        // The fringe's lower edge bends toward the parting side through its third control point.
        // hsSidePart raises its first control point from 0.55h to 0.75h above centre, and gets a
        // parting stroke afterwards.
        fringe.cubicTo(cx - w * 0.5, cy - h * (s.HairStyle == S::hsSidePart ? 0.75 : 0.55), cx + side * w * 0.3,
                       cy - h * 0.7, cx + w * 1.02, cy - h * 0.45);
        fringe.lineTo(cx + w * 1.02, cy - h * 0.8);
        fringe.lineTo(cx - w * 1.02, cy - h * 0.8);
        fringe.closeSubpath();
        QPainterPath dome;
        dome.addEllipse(QPointF(cx, cy - h * 0.3), w * 1.1, h * 0.86);
        cap = cap.united(fringe.intersected(dome));
        p.setBrush(s.Hair);
        p.drawPath(cap);
        strands(cap, 14);
        if (s.HairStyle == S::hsSidePart) {
            p.setPen(QPen(s.Hair.darker(150), 1.6));
            p.drawLine(QPointF(cx + side * w * 0.35, cy - h * 1.12), QPointF(cx + side * w * 0.45, cy - h * 0.8));
            p.setPen(Qt::NoPen);
        }
        return;
    }
    default:
        break;
    }

    // the longer styles: a cap with a parting and locks framing the face
    QPainterPath cap = HairCap(s, 0.62);
    QPainterPath fringe(QPointF(cx + side * w * 0.2, cy - h * 1.0));
    fringe.cubicTo(cx - side * w * 0.6, cy - h * 0.85, cx - side * w * 0.95, cy - h * 0.55, cx - side * w * 1.08,
                   cy - h * 0.1);
    fringe.lineTo(cx - side * w * 1.2, cy - h * 1.2);
    fringe.closeSubpath();
    QPainterPath other(QPointF(cx + side * w * 0.2, cy - h * 1.0));
    other.cubicTo(cx + side * w * 0.6, cy - h * 0.9, cx + side * w * 0.98, cy - h * 0.6, cx + side * w * 1.08, cy - h * 0.2);
    other.lineTo(cx + side * w * 1.2, cy - h * 1.2);
    other.closeSubpath();
    QPainterPath bigDome;
    bigDome.addEllipse(QPointF(cx, cy - h * 0.3), w * 1.13, h * 0.9);
    cap = cap.united(fringe.intersected(bigDome)).united(other.intersected(bigDome));
    if (s.HairStyle == S::hsLong || s.HairStyle == S::hsWavy || s.HairStyle == S::hsCurlyLong) {
        // locks falling past the cheeks
        for (double sd : {-1.0, 1.0}) {
            // Each lock is a strip from 0.86–0.95w out to 1.2w, hanging from 0.5h above the centre
            // to 1.25h below it, past the chin.
            QPainterPath lock(QPointF(cx + sd * w * 0.92, cy - h * 0.5));
            lock.cubicTo(cx + sd * w * 0.86, cy + h * 0.2, cx + sd * w * 0.95, cy + h * 0.7, cx + sd * w * 0.9, cy + h * 1.25);
            lock.lineTo(cx + sd * w * 1.2, cy + h * 1.25);
            lock.lineTo(cx + sd * w * 1.15, cy - h * 0.5);
            lock.closeSubpath();
            cap = cap.united(lock);
        }
    }
    if (s.HairStyle == S::hsBob) {
        for (double sd : {-1.0, 1.0}) {
            // Bob locks follow the same plan but end 0.7h below the centre, level with the back
            // hair's bottom.
            QPainterPath lock(QPointF(cx + sd * w * 0.9, cy - h * 0.5));
            lock.cubicTo(cx + sd * w * 0.85, cy + h * 0.2, cx + sd * w * 0.9, cy + h * 0.5, cx + sd * w * 0.8, cy + h * 0.7);
            lock.lineTo(cx + sd * w * 1.2, cy + h * 0.7);
            lock.lineTo(cx + sd * w * 1.15, cy - h * 0.5);
            lock.closeSubpath();
            cap = cap.united(lock);
        }
    }
    p.setBrush(s.Hair);
    p.drawPath(cap);
    if (s.HairStyle == S::hsCurlyLong)
        curls(cap, 120, 4.5);
    else
        strands(cap, 22);
    if (s.HairStyle == S::hsBun) {
        p.setBrush(s.Hair);
        p.drawEllipse(QPointF(cx, cy - h * 1.12), w * 0.42, h * 0.26);
        p.setPen(QPen(s.Hair.darker(140), 1.3));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(cx, cy - h * 1.12), w * 0.25, h * 0.14);
        p.setPen(Qt::NoPen);
    }
    if (s.HairStyle == S::hsPonytail) {
        // The ponytail hangs on the side away from the parting and is drawn after the cap, so it
        // overlaps the head's edge.
        QPainterPath tail(QPointF(cx + side * -w * 0.7, cy - h * 0.8));
        tail.cubicTo(cx - side * w * 1.5, cy - h * 0.8, cx - side * w * 1.5, cy + h * 0.4, cx - side * w * 1.2, cy + h * 0.8);
        tail.cubicTo(cx - side * w * 1.25, cy + h * 0.2, cx - side * w * 1.1, cy - h * 0.3, cx - side * w * 0.9, cy - h * 0.55);
        tail.closeSubpath();
        p.setBrush(s.Hair.darker(108));
        p.drawPath(tail);
    }
    if (s.HairStyle == S::hsPigtails) {
        // The hair ties take the clothes' hue with a fixed saturation and value, so they match the
        // outfit.
        p.setBrush(QColor::fromHsv(s.Clothes.hsvHue(), 180, 220));
        p.drawEllipse(QPointF(cx - w * 1.08, cy - h * 0.3), 5, 5);
        p.drawEllipse(QPointF(cx + w * 1.08, cy - h * 0.3), 5, 5);
    }
}

void PaintAccessories(QPainter& p, const S& s)
{
    const double cx = s.HeadX, cy = s.HeadY, w = s.FaceWidth, h = s.FaceHeight;
    if (s.Earrings) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(222, 186, 70));
        for (double side : {-1.0, 1.0})
            p.drawEllipse(QPointF(cx + side * w * 0.98, cy + h * 0.3), 3.2, 3.2);
    }
    if (s.Glasses) {
        const bool child = s.Age == QLatin1Char('C');
        // The lens rectangles are 32 by 24 times EyeSize around each eye centre. The bridge joins
        // their inner edges and the arms run from the outer edges to the face edge at 0.98w.
        const double eyeY = cy - h * (child ? -0.02 : 0.06);
        const double rw = 16 * s.EyeSize, rh = 12 * s.EyeSize;
        p.setPen(QPen(s.GlassesFrame, 2.4));
        p.setBrush(QColor(200, 220, 240, 40));
        for (double side : {-1.0, 1.0})
            p.drawRoundedRect(QRectF(cx + side * w * s.EyeSpacing - rw, eyeY - rh, rw * 2, rh * 2), 6, 6);
        p.drawLine(QPointF(cx - w * s.EyeSpacing + rw, eyeY - 2), QPointF(cx + w * s.EyeSpacing - rw, eyeY - 2));
        p.drawLine(QPointF(cx - w * s.EyeSpacing - rw, eyeY - 4), QPointF(cx - w * 0.98, eyeY - 6));
        p.drawLine(QPointF(cx + w * s.EyeSpacing + rw, eyeY - 4), QPointF(cx + w * 0.98, eyeY - 6));
    }
}

} // namespace

QImage DrawPortrait(const TPortraitSpec& s)
{
    // The image is opaque RGB32 and filled white first, so any edge the background leaves stays
    // white.
    QImage image(240, 240, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    PaintBackground(p, s);
    p.save();
    if (s.Selfie) {
        // closer and tilted, turning about the chin so the head stays in view
        const QPointF pivot(s.HeadX, s.HeadY + s.FaceHeight);
        // Moving the pivot to the origin, rotating by Tilt degrees, scaling by Zoom and moving
        // back keeps the chin point fixed while the rest turns and grows around it.
        p.translate(pivot);
        p.rotate(s.Tilt);
        p.scale(s.Zoom, s.Zoom);
        p.translate(-pivot);
    }
    PaintBackHair(p, s);
    PaintBody(p, s);
    PaintEars(p, s);
    PaintFace(p, s);
    PaintFacialHair(p, s, false);
    PaintEyes(p, s);
    PaintNose(p, s);
    PaintMouth(p, s);
    PaintFacialHair(p, s, true);
    PaintFrontHair(p, s);
    PaintAccessories(p, s);
    // Restoring ends the selfie transform, so the arm below is neither rotated nor zoomed.
    p.restore();
    if (s.Selfie) {
        // the arm holding the camera
        p.setPen(Qt::NoPen);
        // A negative Tilt puts the arm on the right edge (x 240), otherwise on the left. It rises
        // from y 178 at the edge and widens to 46 units at the bottom.
        const double side = s.Tilt < 0 ? 1 : -1;
        const double x = side > 0 ? 240 : 0;
        QPainterPath arm(QPointF(x, 178));
        arm.quadTo(x - side * 34, 200, x - side * 46, 240);
        arm.lineTo(x, 240);
        arm.closeSubpath();
        p.setBrush(s.Clothes.darker(110));
        p.drawPath(arm);
    }
    p.end();
    return image;
}

} // namespace qm
