/*
 * Holds the picture being edited for a face and its place in the frame (a shift in picture pixels
 * and a scale), and changes them through dragging, press-and-hold steps, quarter turns, mirroring,
 * a crop on the eyes and colour effects. Each change that can be taken back is first written to
 * FHistory, and UndoImageTransformationFromHistory pops those steps one at a time: effects record
 * the whole picture, the other steps only the placement or the kind of turn. Two timers from the
 * UI clock drive the held buttons and the delayed effect repaint, and FlushPendingEffect runs
 * before the sub-tab, the effect or the stored face changes. Save renders the frame at least 240
 * pixels across into the face, and the window learns of changes only through the FrameChanged,
 * LabelChanged and SubTabChanged signals.
 */
#include "pictures/editor/AcquireEditor.h"
#include "pictures/editor/PictureFile.h"
#include "challenge/library/ImageObject.h"
#include "core/LogFile.h"
#include "core/ui/UiClock.h"
#include "pictures/detect/EyeDetector.h"
#include "pictures/effects/BitmapHelpers.h"
#include "pictures/effects/RoundEven.h"

#include <QTransform>
#include <algorithm>

namespace qm {

namespace {
// A stored face is 240 x 240; the frame is rendered at least that large for
// the save, so the face is not enlarged from the screen's smaller frame.
constexpr int kStoredSide = TImageObject::PictureSide;
// Holds the rule that a square of the smallest sharp size is enlarged exactly twice to reach the
// stored side, so with kStoredSide at 240 that size is 120 picture pixels, the figure the
// too-small log line reports.
static_assert(FramePlacement::kMinSharpCropSize * 2 == kStoredSide, "a cropped face is enlarged at most twice");

// True for every effect enumerator from BRIGHTNESS through SHARPNESS in the enum's declared order,
// so the check depends on that order; these effects use the one FValueG slider and show a
// percentage label.
bool IsSliderEffect(TQMEffectsType effect) { return effect >= BRIGHTNESS && effect <= SHARPNESS; }
} // namespace

// A screen scale of zero or below falls back to 1, so the divisions by FScreenScale in MouseDown
// and the device size stay finite. The effect timer's handler is set once here, while the hold
// timer's handler is replaced at each HoldStart.
TAcquireEditor::TAcquireEditor(QSizeF frame, float screenScale, QObject* parent)
    : QObject(parent), FFrame(frame), FScreenScale(screenScale > 0 ? screenScale : 1.0f),
      CustomTimer(UiClock().CreateTimer()), EffectTimer(UiClock().CreateTimer())
{
    EffectTimer->SetHandler([this] { EffectTimerTimer(); });
}

TAcquireEditor::~TAcquireEditor() = default;

// --- sources

bool TAcquireEditor::AddImageFromLibraryActionDidFinishTaking(const QImage& bitmap)
{
    // A null picture leaves the editor untouched, its kept original included.
    if (bitmap.isNull())
        return false;
    // The untouched copy is kept apart from FFullImage, which turns, mirrors and effects change in
    // place.
    FEditedImageOriginal = CopyBitmap(bitmap);
    AssingFullImage(bitmap);
    return true;
}

bool TAcquireEditor::ImportImageFile(const QString& fileName)
{
    // An unreadable file yields a null image, which the call refuses, so the editor stays as it
    // was.
    return AddImageFromLibraryActionDidFinishTaking(ReadPictureFile(fileName));
}

bool TAcquireEditor::AfterGallery(const QString& fileName, int orient)
{
    const QImage picture = ReadPictureFile(fileName);
    if (picture.isNull())
        return false;
    // orient goes to PrepareSharedPicture, which reduces and turns the picture before it is
    // framed.
    return AddImageFromLibraryActionDidFinishTaking(FramePlacement::PrepareSharedPicture(picture, orient));
}

// --- the picture and its place

void TAcquireEditor::AssingFullImage(const QImage& bitmap)
{
    // The shift goes back to 0 and the scale to the one that fits this picture into the frame; the
    // history is left as it is.
    FFullImage = bitmap.isNull() ? QImage() : CopyBitmap(bitmap);
    FShiftX = 0;
    FShiftY = 0;
    FScale = FramePlacement::FitScale(FFrame, FFullImage.size());
    // FScaleZero keeps the fitting scale of the current picture, apart from later zooming.
    FScaleZero = FScale;
    Redraw();
    ShowScale();
}

void TAcquireEditor::ClearPicture()
{
    // The held button and any waiting effect are stopped first, so neither timer can act on the
    // emptied frame; the effect engine is dropped and the history kept.
    HoldStop();
    StopEffectTimer();
    FPressed = false;
    FFullImage = QImage();
    QMEffects.reset();
    Redraw();
}

void TAcquireEditor::SetPlacement(int shiftX, int shiftY, float scale)
{
    FShiftX = shiftX;
    FShiftY = shiftY;
    // A scale below kMinScale is raised to it; the shift is taken as given.
    FScale = std::max(scale, FramePlacement::kMinScale);
    Redraw();
    ShowScale();
}

QSize TAcquireEditor::FrameDeviceSize() const
{
    // Each side is the design size times the screen scale, rounded: a 140 frame at screen scale
    // 1.5 gives 210 device pixels.
    return QSize(int(RoundEven(FFrame.width() * FScreenScale)), int(RoundEven(FFrame.height() * FScreenScale)));
}

QImage TAcquireEditor::FrameBitmap() const
{
    // Renders at the device size with the current placement; Save makes the same call with an
    // enlarging factor.
    return FramePlacement::RenderFrame(FFullImage, FrameDeviceSize(), FScreenScale, FShiftX, FShiftY, FScale);
}

QString TAcquireEditor::ScalePercentText() const { return FramePlacement::ScalePercentText(FScale); }

void TAcquireEditor::Redraw() { emit FrameChanged(); }

void TAcquireEditor::ShowScale() { emit LabelChanged(ScalePercentText()); }

// Records only the placement, with no turn, flip or enhance, so undoing it restores shift and
// scale.
void TAcquireEditor::RecordPlacement()
{
    FHistory.SaveImageTransformationToHistory(
        ImageTransformation(FShiftX, FShiftY, FScale, false, false, false, false));
}

// --- sub-tabs

void TAcquireEditor::SetCurrentAcquireSubTab(TCurrentAcquireSubTab tab)
{
    // The slider's last move is not lost, and no delayed repaint can reach
    // a picture that another sub-tab has turned since.
    FlushPendingEffect();
    // These steps run even when the tab is unchanged, so choosing the same tab again still ends a
    // hold or a drag.
    HoldStop();
    FPressed = false;
    // No signal is sent for the same tab.
    if (FSubTab == tab)
        return;
    FSubTab = tab;
    emit SubTabChanged(tab);
}

// --- dragging

void TAcquireEditor::MouseDown(QPointF at)
{
    // A drag starts only on the Position sub-tab with a picture, and takes one placement record at
    // the press.
    if (!HasPicture() || FSubTab != casPosition)
        return;
    FPressed = true;
    RecordPlacement();
    // FTmpX/FTmpY keep the point where the picture's origin sits in design units, so MouseMove can
    // derive the shift from the pointer alone. Example: shift 20, scale 0.5, screen scale 2, press
    // at x = 50 gives 50 − 20 × 0.5 / 2 = 45.
    FTmpX = int(RoundEven(at.x() - FShiftX * FScale / FScreenScale));
    FTmpY = int(RoundEven(at.y() - FShiftY * FScale / FScreenScale));
}

void TAcquireEditor::MouseMove(QPointF at)
{
    // The zero-scale guard keeps the division below finite.
    if (!FPressed || !HasPicture() || FScale == 0)
        return;
    // The inverse of MouseDown: with the example above, the pointer at x = 60 gives 2 × (60 − 45)
    // / 0.5 = 60, and the pointer back at 50 gives the original 20.
    FShiftX = int(RoundEven(FScreenScale * (at.x() - FTmpX) / FScale));
    FShiftY = int(RoundEven(FScreenScale * (at.y() - FTmpY) / FScale));
    Redraw();
}

void TAcquireEditor::MouseUp() { FPressed = false; }

// --- press and hold

void TAcquireEditor::HoldStart(THoldAction action)
{
    if (!HasPicture())
        return;
    // A hold still running is stopped before its handler is replaced.
    CustomTimer->Stop();
    FHoldAction = action;
    // Moves record at the press, but a zoom records at its first step, so a press released before
    // the first 100 ms adds nothing to the history.
    if (action == haZoomIn || action == haZoomOut)
        FZoomRecordPending = true; // one record per press, at its first step
    else
        RecordPlacement();
    CustomTimer->SetHandler([this] { HoldStep(FHoldAction); });
    // The first step comes one interval after the press, not at it.
    CustomTimer->Start(kHoldIntervalMs);
}

void TAcquireEditor::HoldStop() { CustomTimer->Stop(); }

bool TAcquireEditor::IsHolding() const { return CustomTimer->IsActive(); }

void TAcquireEditor::HoldStep(THoldAction action)
{
    // A picture cleared while the button is held ends the hold.
    if (!HasPicture()) {
        HoldStop();
        return;
    }
    switch (action) {
    case haUp:
        // Each step is 5 device pixels of the frame turned into picture pixels: at scale 0.5 the
        // shift changes by 10.
        FShiftY = int(RoundEven(FShiftY - 5 / FScale));
        break;
    case haDown:
        FShiftY = int(RoundEven(FShiftY + 5 / FScale));
        break;
    case haLeft:
        FShiftX = int(RoundEven(FShiftX - 5 / FScale));
        break;
    case haRight:
        FShiftX = int(RoundEven(FShiftX + 5 / FScale));
        break;
    case haZoomIn:
    case haZoomOut:
        // The placement before the first zoom step is recorded once per press.
        if (FZoomRecordPending) {
            FZoomRecordPending = false;
            RecordPlacement();
        }
        if (action == haZoomIn) {
            // Each step adds 2 %: a scale of 1.0 becomes 1.02.
            FScale = FScale * 1.02f;
        } else {
            // Zooming out divides by 1.02, so 1.0 becomes about 0.9804, and it stops at kMinScale.
            FScale = FScale * 100 / 102;
            if (FScale <= FramePlacement::kMinScale)
                FScale = FramePlacement::kMinScale;
        }
        ShowScale();
        break;
    }
    Redraw();
}

// --- rotate and flip

void TAcquireEditor::RotateLeft(bool userCaused) { Turn(true, userCaused); }

void TAcquireEditor::RotateRight(bool userCaused) { Turn(false, userCaused); }

void TAcquireEditor::Turn(bool left, bool userCaused)
{
    if (!HasPicture())
        return;
    // the framed part stays framed: the shift turns with the picture
    const int x = FShiftX, y = FShiftY;
    // A quarter turn maps the shift the way it turns the picture. To the left, (x, y) becomes (y,
    // −x), so (10, 3) gives (3, −10); to the right the same shift gives (−3, 10).
    FShiftX = left ? y : -y;
    FShiftY = left ? -x : x;
    // QTransform turns clockwise for positive angles on screen, so −90 is the left turn.
    FFullImage = FFullImage.transformed(QTransform().rotate(left ? -90 : 90));
    // Undo replays the opposite turn with userCaused false, so that turn is not recorded again.
    if (userCaused)
        FHistory.SaveImageTransformationToHistory(ImageTransformation(FShiftX, FShiftY, FScale, left, !left, false, false));
    Redraw();
}

void TAcquireEditor::Flip(bool userCaused)
{
    if (!HasPicture())
        return;
    // Mirroring left to right negates only the horizontal shift; doing it twice restores both the
    // picture and the shift, which is how undo takes it back.
    FShiftX = -FShiftX;
    FFullImage = FFullImage.mirrored(true, false);
    if (userCaused)
        FHistory.SaveImageTransformationToHistory(ImageTransformation(FShiftX, FShiftY, FScale, false, false, true, false));
    Redraw();
}

// --- crop on the eyes

TAcquireEditor::TCropOutcome TAcquireEditor::CropOnEyes(IEyeDetector& detector)
{
    if (!HasPicture())
        return coNoPicture;
    // Detection runs on the whole picture as it is now turned.
    const TEyeDetection found = detector.DetectEyes(FFullImage);
    const auto target = FramePlacement::CropTarget(found);
    // An empty target means that neither two eyes nor a face box gave a square.
    if (!target) {
        LogFileAdd(QStringLiteral("TAcquireEditor.CropOnEyes: no face found"));
        return coNoFace;
    }
    // The frame stays inside the picture: the square moves off an edge, or
    // is made smaller; padding with the frame's white would be stored into
    // the face.
    const auto fitted = FramePlacement::FitInside(FFullImage.size(), *target, FramePlacement::MinCropSize(*target));
    if (!fitted) {
        LogFileAdd(QStringLiteral("TAcquireEditor.CropOnEyes: the picture is too small around the face"));
        return coNotFramed;
    }
    // A square of fewer pixels than half a stored face would fill the frame
    // with a blur that Save then stores.
    if (!FramePlacement::IsSharpEnough(*fitted)) {
        LogFileAdd(QStringLiteral("TAcquireEditor.CropOnEyes: the face is too small in the picture (%1 px across its "
                                  "square, %2 needed)")
                       .arg(fitted->Size)
                       .arg(FramePlacement::kMinSharpCropSize));
        return coTooSmall;
    }
    // CanFrame is checked again on the fitted square; a false result changes nothing.
    if (!FramePlacement::CanFrame(FFullImage.size(), *fitted))
        return coNotFramed;
    // The crop's placement is computed and compared with the current one first, so a crop that
    // would show nearly the same frame is reported and adds no history step.
    const FramePlacement::TPlacement now{FShiftX, FShiftY, FScale};
    const FramePlacement::TPlacement framed = FramePlacement::PlaceSquare(
        FFrame, FrameDeviceSize(), FScreenScale, FFullImage.size(), fitted->X, fitted->Y, fitted->Size);
    if (FramePlacement::ShowsAlike(FrameDeviceSize(), FScreenScale, FFullImage.size(), now, framed))
        return coUnchanged;
    if (!PositioningImageOnFace(fitted->X, fitted->Y, fitted->Size))
        return coNotFramed;
    // coEyes when two eyes placed the square, coFaceBox when only the face's box did.
    return FramePlacement::HasTwoEyes(found) ? coEyes : coFaceBox;
}

bool TAcquireEditor::PositioningImageOnFace(int faceX, int faceY, int size)
{
    // A refused square returns before anything is recorded.
    if (!HasPicture() || !FramePlacement::CanFrame(FFullImage.size(), {faceX, faceY, size}))
        return false;
    // The placement before the crop is recorded, so one undo returns to it.
    RecordPlacement();
    const FramePlacement::TPlacement place = FramePlacement::PlaceSquare(
        FFrame, FrameDeviceSize(), FScreenScale, FFullImage.size(), faceX, faceY, size);
    FScale = place.Scale;
    FShiftX = place.ShiftX;
    FShiftY = place.ShiftY;
    ShowScale();
    Redraw();
    return true;
}

// --- effects

bool TAcquireEditor::CheckQMEffects(TQMEffectsType effect)
{
    if (!HasPicture())
        return false;
    // A change still waiting for its delay is applied with the old effect before the engine is
    // replaced.
    FlushPendingEffect();
    if (FSubTab != casTrackBarEnhance)
        SetCurrentAcquireSubTab(casTrackBarEnhance);
    FCurrentEffect = effect;
    FValueG = FValueR = FValueB = 0;
    FEffectRecorded = false;
    // INTENSIFY records its own step in EnhanceSmooth, so only the other effects record, at their
    // first delayed change.
    FBeforeTrackingStarts = effect != QMINTENSIFY;
    if (IsSliderEffect(effect))
        emit LabelChanged(EffectPercentText());
    QMEffects.reset();
    // The new engine is built on the picture as it is now, earlier effects included.
    QMEffects = std::make_unique<TQMEffects>(FFullImage);
    QMEffects->preChange(effect);
    return true;
}

void TAcquireEditor::SetEffectValue(int channel, double value)
{
    // Ignored without an engine, for INTENSIFY, which has no slider, and when no effect is chosen.
    if (!QMEffects || FCurrentEffect == QMINTENSIFY || FCurrentEffect == 0)
        return;
    // Values are held between −1 and 1; channel 2 is red, 3 is blue and any other channel green.
    const double v = std::clamp(value, -1.0, 1.0);
    if (channel == 2)
        FValueR = v;
    else if (channel == 3)
        FValueB = v;
    else
        FValueG = v;
    // Restarting the timer on every move means only the last value within 200 ms is painted.
    EffectTimer->Stop();
    EffectTimer->Start(kEffectDelayMs);
    if (IsSliderEffect(FCurrentEffect))
        emit LabelChanged(EffectPercentText());
}

double TAcquireEditor::EffectValue(int channel) const
{
    // Uses the same channel mapping as SetEffectValue: any channel other than 2 or 3 reads green.
    return channel == 2 ? FValueR : (channel == 3 ? FValueB : FValueG);
}

bool TAcquireEditor::IsEffectPending() const { return EffectTimer->IsActive(); }

QString TAcquireEditor::EffectPercentText() const
{
    // The green value as a percentage: 0.25 shows "25%".
    return QString::number(RoundEven(FValueG * 100)) + QLatin1Char('%');
}

void TAcquireEditor::EffectTimerTimer()
{
    EffectTimer->Stop();
    if (!QMEffects || !HasPicture() || QMEffects->Width() != FFullImage.width() ||
        QMEffects->Height() != FFullImage.height())
        return; // the picture is not the one the engine was built on
    // The first delayed change of a chosen effect stores the picture before it changes, with the
    // placement, as one enhance step.
    if (FBeforeTrackingStarts) {
        FBeforeTrackingStarts = false;
        FHistory.SaveImageTransformationToHistory(
            ImageTransformation(FShiftX, FShiftY, FScale, false, false, false, true), &FFullImage);
        FEffectRecorded = true;
    }
    // Slider effects take the green value and HUE takes all three; for any other effect the frame
    // is only repainted.
    if (IsSliderEffect(FCurrentEffect))
        QMEffects->change(FCurrentEffect, FFullImage, FValueG);
    else if (FCurrentEffect == HUE)
        QMEffects->change(HUE, FFullImage, FValueR, FValueG, FValueB);
    Redraw();
}

bool TAcquireEditor::EnhanceSmooth()
{
    if (!HasPicture())
        return false;
    // A waiting slider change is applied first, so it lands before this step's record.
    FlushPendingEffect();
    // Recorded here because CheckQMEffects sets no record for INTENSIFY; FEffectRecorded is set
    // after that call, which clears it.
    FHistory.SaveImageTransformationToHistory(ImageTransformation(FShiftX, FShiftY, FScale, false, false, false, true),
                                              &FFullImage);
    CheckQMEffects(QMINTENSIFY);
    FEffectRecorded = true;
    QMEffects->change(QMINTENSIFY, FFullImage);
    Redraw();
    return true;
}

void TAcquireEditor::StopEffectTimer() { EffectTimer->Stop(); }

// Runs the delayed work at once; nothing happens when no change is waiting.
void TAcquireEditor::FlushPendingEffect()
{
    if (EffectTimer->IsActive())
        EffectTimerTimer();
}

// --- history

void TAcquireEditor::UndoImageTransformationFromHistory()
{
    const auto step = FHistory.Pop();
    // An empty history leaves everything as it is.
    if (!step)
        return;
    const TImageTransformation& t = step->Step;
    // Enhance steps put the stored picture back; turn and flip steps replay the opposite with
    // userCaused false, so nothing is recorded; plain steps restore shift and scale.
    if (t.Enhance) {
        FFullImage = step->Picture;
        Redraw();
    } else if (t.Flip) {
        Flip(false);
    } else if (t.RotationLeft) {
        RotateRight(false);
    } else if (t.RotationRight) {
        RotateLeft(false);
    } else {
        FShiftX = t.ShiftX;
        FShiftY = t.ShiftY;
        FScale = t.Scale;
        ShowScale();
        Redraw();
    }
}

void TAcquireEditor::ClearTransformationHistory() { FHistory.ClearTransformationHistory(); }

// --- cancel and save

TAcquireEditor::TCancelOutcome TAcquireEditor::Cancel()
{
    HoldStop();
    switch (FSubTab) {
    case casTrackBarEnhance: {
        // Only what the chosen effect recorded is taken back; a change still
        // waiting for its delay is dropped.
        StopEffectTimer();
        // Only a step that this choice of effect recorded is taken back, so Cancel in the slider
        // mode never undoes an earlier action.
        const bool takeBack = FEffectRecorded;
        FEffectRecorded = false;
        FBeforeTrackingStarts = false;
        if (takeBack)
            UndoImageTransformationFromHistory();
        SetCurrentAcquireSubTab(casEnhance);
        return ccBackToEnhance;
    }
    case casPosition:
    case casEnhance:
    case casTrackBarPosition:
        // Each Cancel here takes back one step; with an empty history the editor stays unchanged.
        UndoImageTransformationFromHistory();
        return ccStepTakenBack;
    case casAcquire:
    case casStudio:
        break;
    }
    // From Acquire and Studio, Cancel empties the editor, and the page then leaves it.
    Reset();
    return ccEditorEmptied;
}

TAcquireEditor::TSaveOutcome TAcquireEditor::Save(TImageObject& face)
{
    FlushPendingEffect();
    HoldStop();
    if (!HasPicture())
        return soNothingToSave;
    const QSize device = FrameDeviceSize();
    // A device frame narrower than 240 is rendered larger: 140 wide at screen scale 1 gives a
    // factor of 240 / 140 ≈ 1.71, while at screen scale 2 the frame is 280 wide and the factor is
    // 1.
    const double factor = device.width() < kStoredSide ? double(kStoredSide) / device.width() : 1.0;
    const QImage frame =
        FramePlacement::RenderFrame(FFullImage, device, FScreenScale, FShiftX, FShiftY, FScale, factor);
    // The face's current picture is kept so that a failed store can put it back.
    const QImage previous = face.Image();
    face.LoadFromBitmap(frame);
    if (!face.StoreToDB(false)) {
        // The store has told the user; the face keeps its picture and the
        // editor its work, so the user can try again.
        face.SetImage(previous);
        LogFileAdd(QStringLiteral("TAcquireEditor.Save: the face was not stored"));
        return soFailed;
    }
    // Only a stored face empties the history and the frame.
    ClearTransformationHistory();
    ClearPicture();
    FCurrentEffect = TQMEffectsType(0);
    return soStored;
}

void TAcquireEditor::Reset()
{
    // Unlike Save, this also clears both effect flags, so no later Cancel takes back an effect
    // step.
    ClearTransformationHistory();
    ClearPicture();
    FCurrentEffect = TQMEffectsType(0);
    FEffectRecorded = false;
    FBeforeTrackingStarts = false;
}

} // namespace qm
