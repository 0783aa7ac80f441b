/*
 * Holds the picture being edited and where it sits in the frame's area. SetPicture shrinks and
 * fits it, and the setters and position methods change FScale, FShiftX and FShiftY, with every
 * shift clamped by SetShiftX and SetShiftY. AutoCrop and SetFace place a detected face. The effect
 * methods run a TQMEffects engine on FOriginal, keeping a backup for RevertEffect, and
 * FEngineStale records when the engine must be rebuilt. FrameBitmap and ResultBitmap both render
 * through FramePlacement::RenderFrame from the same scale and shift.
 */
#include "pictures/imageeditor/ImageEditorModel.h"
#include "pictures/detect/EyeDetector.h"
#include "pictures/editor/FramePlacement.h"
#include "pictures/effects/BitmapHelpers.h"

#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <cmath>

namespace qm {

// A screen scale of zero or less falls back to 1, because the shift limits and drag conversion
// multiply by it.
TImageEditorModel::TImageEditorModel(float screenScale) : FScreenScale(screenScale > 0 ? screenScale : 1.0f) {}
TImageEditorModel::~TImageEditorModel() = default;

QSize TImageEditorModel::FrameSize() const { return FMainMode == mmShield ? QSize(170, 250) : QSize(150, 150); }
QSize TImageEditorModel::AreaSize() const { return FrameSize() - QSize(10, 10); }

// The area size depends on the mode, so an existing picture is fitted again; its shift and scale
// are lost.
void TImageEditorModel::SetMainMode(TMainMode mode)
{
    FMainMode = mode;
    if (HasPicture())
        Fit();
}

// Only called with a picture, so the divisions below never divide by zero.
void TImageEditorModel::Fit()
{
    const QSize area = AreaSize();
    const float rw = float(area.width()) / float(FOriginal.width());
    const float rh = float(area.height()) / float(FOriginal.height());
    // For example, a 400 x 200 picture in the 140 x 140 mmAcquire area gives rw 0.35 and rh 0.7;
    // min gives 0.35, so it is shown whole at 140 x 70. In the 160 x 240 mmShield area, rw is 0.4
    // and rh is 1.2; max gives 1.2, so 480 x 240 covers the area.
    FScale = std::clamp(FMainMode == mmShield ? std::max(rw, rh) : std::min(rw, rh), MinScale, MaxScale);
    FShiftX = FShiftY = 0;
    // AutoCrop returns to this first fitting.
    FStartScale = FScale;
}

void TImageEditorModel::SetPicture(const QImage& picture, int index)
{
    FFaceFound = false;
    FOriginal = QImage();
    if (!picture.isNull() && picture.width() > 0 && picture.height() > 0) {
        // Only a picture wider and taller than MaxShorterSide is resized; any other is just
        // converted.
        FOriginal = picture.width() > MaxShorterSide && picture.height() > MaxShorterSide
            ? ResizeBitmap(picture, MaxShorterSide, MaxShorterSide, true)
            : picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        Fit();
    }
    // the index belongs to this picture: it is set after it
    FIndex = index;
    PictureChanged();
    FEffectType = 0;
    FEffectChanges = false;
    FBackUp = QImage();
}

void TImageEditorModel::PictureChanged() { FEngineStale = true; }

void TImageEditorModel::SetScale(float scale) { FScale = std::clamp(scale, MinScale, MaxScale); }

void TImageEditorModel::SetShiftX(int a)
{
    // c is half the scaled picture plus half the area, in device units. For example, width 400,
    // scale 0.35, area 140 and screen scale 1 give c = 140, and a = 500 (175 > 140) becomes
    // round(140 / 0.35) = 400.
    const double c = (FOriginal.width() * double(FScale) + AreaSize().width()) / 2 * FScreenScale;
    if (FScale * a < -c)
        a = int(std::lround(-c / FScale));
    else if (FScale * a > c)
        a = int(std::lround(c / FScale));
    FShiftX = a;
}

void TImageEditorModel::SetShiftY(int a)
{
    const double c = (FOriginal.height() * double(FScale) + AreaSize().height()) / 2 * FScreenScale;
    if (FScale * a < -c)
        a = int(std::lround(-c / FScale));
    else if (FScale * a > c)
        a = int(std::lround(c / FScale));
    FShiftY = a;
}

void TImageEditorModel::RotateLeft()
{
    if (!HasPicture())
        return;
    // The picture is turned first because the shift setters clamp against its new width and
    // height.
    FOriginal = FOriginal.transformed(QTransform().rotate(-90));
    const int x = FShiftX, y = FShiftY;
    // The shift turns with the picture, so the same part stays in view.
    SetShiftX(y);
    SetShiftY(-x);
    FFaceFound = false;
    PictureChanged();
}

void TImageEditorModel::RotateRight()
{
    if (!HasPicture())
        return;
    FOriginal = FOriginal.transformed(QTransform().rotate(90));
    const int x = FShiftX, y = FShiftY;
    SetShiftX(-y);
    SetShiftY(x);
    FFaceFound = false;
    PictureChanged();
}

void TImageEditorModel::Flip()
{
    if (!HasPicture())
        return;
    FOriginal = FOriginal.mirrored(true, false);
    // Negating the shift keeps the mirrored part in view.
    SetShiftX(-FShiftX);
    FFaceFound = false;
    PictureChanged();
}

void TImageEditorModel::Move(int direction)
{
    if (!HasPicture())
        return;
    // The step is in picture units, so it is about 5 on screen; at scale 0.5 it is 10.
    const int step = int(std::lround(5.0 / FScale));
    switch (direction) {
    case 1: SetShiftY(FShiftY - step); break;
    case 2: SetShiftX(FShiftX + step); break;
    case 3: SetShiftY(FShiftY + step); break;
    case 4: SetShiftX(FShiftX - step); break;
    default: break;
    }
}

void TImageEditorModel::Drag(int startShiftX, int startShiftY, const QPointF& way)
{
    if (!HasPicture())
        return;
    // The pointer's way is turned into picture units before it is added to the shift at the drag's
    // start.
    SetShiftX(startShiftX + int(std::lround(way.x() / FScale * FScreenScale)));
    SetShiftY(startShiftY + int(std::lround(way.y() / FScale * FScreenScale)));
}

TImageEditorModel::TAutoCropOutcome TImageEditorModel::AutoCrop(IEyeDetector& detector)
{
    if (!HasPicture())
        return acNoFace;
    std::optional<FramePlacement::TFaceTarget> target;
    // The detector runs only until a face is found. Later calls reuse the stored face, because
    // rotate, flip and SetPicture clear FFaceFound.
    if (!FFaceFound) {
        target = FramePlacement::CropTarget(detector.DetectEyes(FOriginal));
        if (target && !FramePlacement::CanFrame(FOriginal.size(), *target))
            target.reset();
        // framed, so few pixels would be enlarged into a blur
        if (target && !FramePlacement::IsSharpEnough(*target))
            return acTooSmall;
    }
    FShiftX = FShiftY = 0;
    FScale = FStartScale;
    if (target) {
        FFaceFound = true;
        FFaceX = target->X;
        FFaceY = target->Y;
        FFaceSize = target->Size;
    }
    if (!FFaceFound)
        return acNoFace;
    SetFace(FFaceX, FFaceY, FFaceSize);
    return acFramed;
}

void TImageEditorModel::SetFace(int x, int y, int size)
{
    if (size <= 0)
        return;
    FFaceFound = true;
    FFaceX = x;
    FFaceY = y;
    FFaceSize = size;
    const QSize area = AreaSize();
    // For example, a 140 x 140 area and size 70 give scale 2.
    SetScale(std::min(float(area.width()) / size, float(area.height()) / size));
    // The shift is the distance from the picture's centre to the point, without the scale applied.
    FShiftX = int(std::lround((FOriginal.width() / 2.0 - x) * FScreenScale));
    FShiftY = int(std::lround((FOriginal.height() / 2.0 - y) * FScreenScale));
}

void TImageEditorModel::ChooseEffect(int code)
{
    if (code == 0 || !HasPicture())
        return;
    // Choosing the effect again while it has applied nothing does nothing.
    if (code == FEffectType && !FEffectChanges && FEngine && !FEngineStale)
        return;
    // Otherwise the engine and the backup are kept, so switching effects without applying any
    // keeps the earlier backup.
    if (FEffectChanges || !FEngine || FEngineStale) {
        FBackUp = FOriginal.copy();
        FEngine = std::make_unique<TQMEffects>(FOriginal);
        FEngineStale = false;
    }
    FEngine->preChange(TQMEffectsType(code));
    FEffectType = code;
    FEffectChanges = false;
    // QMINTENSIFY has no slider, so it is applied as soon as it is chosen.
    if (code == QMINTENSIFY)
        ApplyEffect(0);
}

void TImageEditorModel::ApplyEffect(double middle, double top, double bottom)
{
    if (!FEngine || FEffectType == 0 || !HasPicture())
        return;
    FEffectChanges = true;
    const auto effect = TQMEffectsType(FEffectType);
    // HUE reads all three sliders, QMINTENSIFY reads none, and every other effect reads only the
    // middle one.
    if (effect == HUE)
        FEngine->change(effect, FOriginal, top, middle, bottom);
    else if (effect == QMINTENSIFY)
        FEngine->change(effect, FOriginal);
    else
        FEngine->change(effect, FOriginal, middle);
    // the picture now differs from the colours the engine keeps: the next
    // effect chosen gets a new engine, whatever happens in between
    FEngineStale = true;
}

bool TImageEditorModel::RevertEffect()
{
    if (!FEffectChanges)
        return false;
    // With no backup, the picture stays as it is, but the call still reports a revert.
    if (!FBackUp.isNull()) {
        FOriginal = FBackUp.copy();
        FEngineStale = false; // the picture is again the one the engine keeps
    }
    FEffectChanges = false;
    return true;
}

QImage TImageEditorModel::FrameBitmap(const QSize& deviceSize) const
{
    return FramePlacement::RenderFrame(FOriginal, deviceSize, FScreenScale, FShiftX, FShiftY, FScale);
}

QImage TImageEditorModel::ResultBitmap() const
{
    if (!HasPicture())
        return {};
    const QSize area = AreaSize();
    if (FMainMode == mmShield) {
        // The factor scales the 160 x 240 area to the cover: 160 × 3.571428 rounds to 571, and 240
        // × 3.571428 rounds to 857.
        const float factor = 3.571428f;
        const QSize size(int(std::lround(factor * area.width())), int(std::lround(factor * area.height())));
        // the area as shown, white included, stretched over the cover
        const QSize device(int(std::lround(area.width() * FScreenScale)), int(std::lround(area.height() * FScreenScale)));
        const QImage shown =
            FramePlacement::RenderFrame(FOriginal, device, FScreenScale, FShiftX, FShiftY, FScale, factor / FScreenScale);
        QImage result(size, QImage::Format_ARGB32);
        result.fill(Qt::transparent);
        QPainter p(&result);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRect(QPoint(0, 0), size), shown);
        return result;
    }
    // In mmAcquire the result is rendered straight at the area's size, 140 x 140.
    return FramePlacement::RenderFrame(FOriginal, area, FScreenScale, FShiftX, FShiftY, FScale / FScreenScale);
}

} // namespace qm
