#pragma once
#include "pictures/editor/AcquireSubTab.h"
#include "pictures/editor/FramePlacement.h"
#include "pictures/editor/ImageHistory.h"
#include "pictures/effects/QMEffects.h"

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <memory>

namespace qm {

class IEyeDetector;
class IUiTimer;
class TImageObject;

// The face editor without its window: the picture being edited, its place
// in the 140 x 140 frame (shift and scale), moving, zooming, rotating,
// flipping, the crop on the eyes, the colour effects, the undo history,
// cancelling and saving. The page of the faces window shows FrameBitmap()
// and forwards the user's actions; timers come from the UI clock, so tests
// drive the press-and-hold steps and the effect delay by hand.
class TAcquireEditor : public QObject {
    Q_OBJECT
public:
    static constexpr int kHoldIntervalMs = 100;
    static constexpr int kEffectDelayMs = 200;

    // frame: the frame's size in design units; screenScale: device pixels
    // per design unit.
    explicit TAcquireEditor(QSizeF frame = QSizeF(140, 140), float screenScale = 1.0f, QObject* parent = nullptr);
    ~TAcquireEditor() override;

    // --- sources
    // A picture from a source: kept as it came (EditedImageOriginal) and
    // brought into the frame. A null picture changes nothing (false).
    bool AddImageFromLibraryActionDidFinishTaking(const QImage& bitmap);
    // A picture file; false (the editor as it was) when it cannot be read.
    bool ImportImageFile(const QString& fileName);
    // A picture handed over by another program, reduced and turned first
    // (FramePlacement::PrepareSharedPicture).
    bool AfterGallery(const QString& fileName, int orient);
    const QImage& EditedImageOriginal() const { return FEditedImageOriginal; }

    // --- the picture and its place
    bool HasPicture() const { return !FFullImage.isNull(); }
    const QImage& FullImage() const { return FFullImage; }
    // Brings a picture into the frame, fitted inside it and centred. The
    // history is kept.
    void AssingFullImage(const QImage& bitmap);
    // Empties the frame (the placeholder shows).
    void ClearPicture();
    int ShiftX() const { return FShiftX; }
    int ShiftY() const { return FShiftY; }
    float Scale() const { return FScale; }
    float ScaleZero() const { return FScaleZero; }
    void SetPlacement(int shiftX, int shiftY, float scale);
    float ScreenScale() const { return FScreenScale; }
    QSizeF FrameSize() const { return FFrame; }
    // The frame's bitmap in device pixels: Round(frame x screen scale).
    QSize FrameDeviceSize() const;
    // Exactly what the frame shows: opaque white with the picture placed.
    QImage FrameBitmap() const;
    // The percentage label: Round(Scale x 100) followed by "%".
    QString ScalePercentText() const;

    // --- sub-tabs
    TCurrentAcquireSubTab SubTab() const { return FSubTab; }
    // A pending effect change is applied first, and a held button released.
    void SetCurrentAcquireSubTab(TCurrentAcquireSubTab tab);

    // --- dragging (frame coordinates in design units); only in casPosition
    void MouseDown(QPointF at);
    void MouseMove(QPointF at);
    void MouseUp();
    bool IsDragging() const { return FPressed; }

    // --- press and hold: a step 100 ms after the press, then every 100 ms
    enum THoldAction { haUp, haDown, haLeft, haRight, haZoomIn, haZoomOut };
    void HoldStart(THoldAction action);
    void HoldStop();
    bool IsHolding() const;
    void HoldStep(THoldAction action);

    // --- rotate and flip; userCaused records the step for undo
    void RotateLeft(bool userCaused = true);
    void RotateRight(bool userCaused = true);
    void Flip(bool userCaused = true);

    // --- crop on the eyes
    // coNotFramed: the picture is too small around the face for its square;
    // coTooSmall: the face is too small in the picture for a sharp face;
    // coUnchanged: the face is framed as the crop would frame it. In these
    // and in coNoFace nothing changes and nothing is recorded.
    enum TCropOutcome { coNoPicture, coNoFace, coEyes, coFaceBox, coNotFramed, coTooSmall, coUnchanged };
    TCropOutcome CropOnEyes(IEyeDetector& detector);
    // Frames the square of size picture pixels centred on (faceX, faceY),
    // moved as far as needed to lie inside the picture (the frame never
    // shows its white around the picture); false (nothing changed) for a
    // point outside the picture or a size not between 0 and the picture's
    // shorter side.
    bool PositioningImageOnFace(int faceX, int faceY, int size);

    // --- effects
    // Builds a new engine on the current picture for the effect and enters
    // casTrackBarEnhance with the sliders at 0 (false without a picture).
    bool CheckQMEffects(TQMEffectsType effect);
    TQMEffectsType CurrentEffect() const { return FCurrentEffect; }
    // A slider moved (channel: 1 green, the one slider of the other
    // effects; 2 red; 3 blue). The effect follows 200 ms after the last move.
    void SetEffectValue(int channel, double value);
    double EffectValue(int channel) const;
    bool IsEffectPending() const;
    // The delayed work: records the picture once per chosen effect, then
    // repaints it from the engine.
    void EffectTimerTimer();
    // Intensifies the current picture once more (one undo step).
    bool EnhanceSmooth();
    // The label in the effect modes: Round(value x 100) followed by "%".
    QString EffectPercentText() const;

    // --- history
    TImageHistory& History() { return FHistory; }
    void UndoImageTransformationFromHistory();
    void ClearTransformationHistory();

    // --- cancel and save
    enum TCancelOutcome { ccStepTakenBack, ccBackToEnhance, ccEditorEmptied };
    TCancelOutcome Cancel();
    enum TSaveOutcome { soNothingToSave, soStored, soFailed };
    // Stores what the frame shows into face (its centred square as the
    // 240 x 240 picture) and writes its row. On success the frame and the
    // history are emptied; on failure the picture, its place, the history
    // and the face's previous picture stay.
    TSaveOutcome Save(TImageObject& face);
    // "Main Menu": history and frame emptied, nothing saved.
    void Reset();

signals:
    // The frame must be repainted (picture, place or emptiness changed).
    void FrameChanged();
    // The percentage label changed.
    void LabelChanged(const QString& text);
    void SubTabChanged(TCurrentAcquireSubTab tab);

private:
    void Redraw();
    void Turn(bool left, bool userCaused);
    void RecordPlacement();
    void ShowScale();
    void StopEffectTimer();
    void FlushPendingEffect();

    QSizeF FFrame;
    float FScreenScale;
    QImage FFullImage;
    QImage FEditedImageOriginal;
    int FShiftX = 0;
    int FShiftY = 0;
    float FScale = 1.0f;
    float FScaleZero = 1.0f;
    int FTmpX = 0;
    int FTmpY = 0;
    bool FPressed = false;
    bool FZoomRecordPending = false;
    THoldAction FHoldAction = haUp;
    TCurrentAcquireSubTab FSubTab = casAcquire;
    TImageHistory FHistory;

    std::unique_ptr<TQMEffects> QMEffects;
    TQMEffectsType FCurrentEffect = TQMEffectsType(0);
    bool FBeforeTrackingStarts = false; // the next effect change records first
    bool FEffectRecorded = false;       // the chosen effect has taken an undo step
    double FValueG = 0;                 // AcquireTrackBar
    double FValueR = 0;                 // AcquireTrackBar1
    double FValueB = 0;                 // AcquireTrackBar2

    std::unique_ptr<IUiTimer> CustomTimer;
    std::unique_ptr<IUiTimer> EffectTimer;
};

} // namespace qm
