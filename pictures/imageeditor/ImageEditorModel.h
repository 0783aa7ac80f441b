#pragma once
#include "pictures/effects/QMEffects.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <memory>
#include <optional>

namespace qm {

class IEyeDetector;

enum TMainMode { mmAcquire = 0, mmShield = 1 };
enum TTabMode { tmAcquire = 0, tmPosition = 1, tmEnhance = 2, tmStudio = 3 };
enum TTrackBarMode { tbmNone = 0, tbmScale = 1, tbmEffect = 2, tbmEffectRGB = 3 };

// The picture editor without its window: the picture being edited (at
// most 500 pixels on its shorter side), its place in the frame (scale and
// shift, as the face editor places its picture), rotation and flip, the
// crop on the face the eye detector finds, the effect in progress with its
// backup, and the result picture: 140 x 140 in mmAcquire, a 571 x 857 cover
// in mmShield.
class TImageEditorModel {
public:
    static constexpr int MaxShorterSide = 500;
    static constexpr float MinScale = 0.01f;
    static constexpr float MaxScale = 16.0f;

    explicit TImageEditorModel(float screenScale = 1.0f);
    ~TImageEditorModel();

    // --- mode and frame ------------------------------------------------------
    TMainMode MainMode() const { return FMainMode; }
    void SetMainMode(TMainMode mode);
    // The white frame (150 x 150 or 170 x 250) and the picture area inside
    // it, 5 in from each side (140 x 140 or 160 x 240).
    QSize FrameSize() const;
    QSize AreaSize() const;
    float ScreenScale() const { return FScreenScale; }

    // --- the picture -----------------------------------------------------------
    // The picture to edit (none empties the editor) and then the caller's
    // index for it (-1 for a new one). A picture larger than 500 on both
    // sides is reduced so that its shorter side is 500; it is then fitted:
    // inside the area in mmAcquire, covering it in mmShield.
    void SetPicture(const QImage& picture, int index = -1);
    bool HasPicture() const { return !FOriginal.isNull(); }
    const QImage& Picture() const { return FOriginal; }
    int Index() const { return FIndex; }
    void SetIndex(int index) { FIndex = index; }

    float Scale() const { return FScale; }
    float StartScale() const { return FStartScale; }
    int ShiftX() const { return FShiftX; }
    int ShiftY() const { return FShiftY; }
    void SetScale(float scale);
    // The picture may not leave the area entirely.
    void SetShiftX(int a);
    void SetShiftY(int a);

    // --- position ------------------------------------------------------------------
    void RotateLeft();
    void RotateRight();
    void Flip();
    void ZoomIn() { SetScale(FScale * 1.02f); }
    void ZoomOut() { SetScale(FScale * 100.0f / 102.0f); }
    // Arrow steps: 1 up, 2 right, 3 down, 4 left (5 / scale each).
    void Move(int direction);
    // The drag: the shift at its start plus the pointer's way in design units.
    void Drag(int startShiftX, int startShiftY, const QPointF& way);
    // Back to the first fitting, then on the face the detector finds:
    // acNoFace (the position reset) when no face could be framed;
    // acTooSmall, with nothing changed, when the face is too small in the
    // picture to be framed sharply (FramePlacement::IsSharpEnough).
    enum TAutoCropOutcome { acFramed, acNoFace, acTooSmall };
    TAutoCropOutcome AutoCrop(IEyeDetector& detector);
    bool FaceFound() const { return FFaceFound; }
    // Puts the point (x, y) of the picture in the area's centre, size
    // filling the area's smaller side.
    void SetFace(int x, int y, int size);

    // --- effects ---------------------------------------------------------------------
    int EffectType() const { return FEffectType; }
    bool EffectChanges() const { return FEffectChanges; }
    // An effect chosen (codes of TQMEffectsType; 0 none). The engine is
    // built anew on the picture whenever the picture changed since it was
    // built, and the picture kept as the backup.
    void ChooseEffect(int code);
    // One step of the effect in progress from the sliders' values.
    void ApplyEffect(double middle, double top = 0, double bottom = 0);
    // The tab changed: the effect in progress ends; its changes stay.
    void EndEffect() { FEffectChanges = false; }
    // Cancel of the effect in progress: the picture as it was when the
    // effect was chosen. False when it had changed nothing.
    bool RevertEffect();
    const QImage& BackUp() const { return FBackUp; }

    // --- drawing and the result ----------------------------------------------------------
    // The area as shown: white with the picture in its place, for a bitmap
    // of deviceSize pixels.
    QImage FrameBitmap(const QSize& deviceSize) const;
    // The picture handed back: mmShield a 571 x 857 cover of the area as
    // shown; mmAcquire the 140 x 140 area. Null without a picture.
    QImage ResultBitmap() const;

private:
    void Fit();
    void PictureChanged();

    TMainMode FMainMode = mmAcquire;
    float FScreenScale = 1.0f;
    QImage FOriginal;
    QImage FBackUp;
    int FIndex = -1;
    float FScale = 1.0f;
    float FStartScale = 1.0f;
    int FShiftX = 0;
    int FShiftY = 0;
    bool FFaceFound = false;
    int FFaceX = 0, FFaceY = 0, FFaceSize = 0;
    std::unique_ptr<TQMEffects> FEngine;
    bool FEngineStale = true; // the picture changed since the engine was built
    int FEffectType = 0;
    bool FEffectChanges = false;
};

} // namespace qm
