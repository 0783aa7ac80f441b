/*
 * The picture editor window: a frame widget that paints the model's frame bitmap and drags the
 * picture, four tabs whose button groups share one area under the frame, three effect sliders, and
 * the close buttons. Every edit goes to FModel and is followed by Redraw, which repaints the frame
 * from the model. Two UI clock timers drive repeats: FHoldTimer repeats a held Position button
 * every 100 ms, and FEffectTimer applies the slider values 200 ms after their last change. The
 * window ends with a modal result, mrOk, 8, mrCancel or mrContinue; MakeResult fills FResultBitmap
 * before mrOk and mrContinue.
 */
#include "pictures/imageeditor/ImageEditorForm.h"
#include "core/AppPaths.h"
#include "core/ErrorReporter.h"
#include "core/LogFile.h"
#include "core/MainDM.h"
#include "core/files/DataFolders.h"
#include "core/images/ImageDecode.h"
#include "core/launch/ChromeBrowser.h"
#include "core/services/FileTransferService.h"
#include "core/services/InAppBrowserService.h"
#include "core/ui/DialogRoutines.h"
#include "core/ui/ExplorerForm.h"
#include "core/ui/HelpForm.h"
#include "core/ui/LayoutScaling.h"
#include "core/ui/ModalResults.h"
#include "core/ui/ScreenRoutines.h"
#include "core/ui/Theme.h"
#include "core/ui/TopBar.h"
#include "core/ui/UiClock.h"
#include "pictures/detect/EyeDetector.h"
#include "pictures/editor/AcquirePage.h"
#include "pictures/editor/EditorButton.h"
#include "pictures/editor/EffectSlider.h"
#include "pictures/editor/FramePlacement.h"
#include "pictures/guide/GuideForm.h"
#include "pictures/imageeditor/EditorPackImport.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardPaths>
#include <cmath>

namespace qm {

namespace {
const QColor kFrameStroke = QColor::fromRgba(0xFF005683);
// The fill of the tab in force; the other tabs are white.
const QColor kTabOn = QColor::fromRgba(0xFFA6CFE4);
const char* const kEditorNotValidImage = "Is not valid Image file";
const char* const kNotValidPack = "Is not valid Quillmere ZIP file";
const char* const kEditorCropNotice = "If Crop is not able to detect the face with precision. Use Zoom.";

// The folder received packs go to and that the pack picker browses.
QString PacksFolder() { return AppPaths::DataSubFolder(QLatin1String(DataFolders::Pics)); }
} // namespace

// These hooks are static and assignable: every modal run of a child window and every question in
// this file goes through them.
std::function<int(QDialog&)> TImageEditorForm::ExecModal = [](QDialog& dialog) { return dialog.exec(); };
std::function<int(QWidget*, const QString&)> TImageEditorForm::Ask = [](QWidget* over, const QString& question) {
    return ShowDialogYesNo({}, over, question, {});
};

// ---- the frame -----------------------------------------------------------------

TImageEditorFrame::TImageEditorFrame(TImageEditorForm& form, QWidget* parent) : QWidget(parent), FForm(form)
{
    setObjectName(QStringLiteral("MainImage"));
}

void TImageEditorFrame::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const qreal dpr = devicePixelRatioF();
    // The bitmap is asked for in device pixels: a 200 x 300 frame at ratio 1.5 asks for 300 x 450,
    // and setting the ratio on the image draws it back at 200 x 300 logical pixels.
    const QSize device(int(std::lround(width() * dpr)), int(std::lround(height() * dpr)));
    QImage shown = FForm.Model().FrameBitmap(device);
    shown.setDevicePixelRatio(dpr);
    p.drawImage(QPointF(0, 0), shown);
}

void TImageEditorFrame::mousePressEvent(QMouseEvent* e)
{
    // With no CanDrag, or no picture, a press starts no drag.
    if (!CanDrag || !CanDrag() || !FForm.Model().HasPicture())
        return;
    FDragging = true;
    FStart = e->position();
    // The shift at the press is kept, so Drag always gets the whole offset since the press and not
    // the step since the last move.
    FStartShiftX = FForm.Model().ShiftX();
    FStartShiftY = FForm.Model().ShiftY();
}

void TImageEditorFrame::mouseMoveEvent(QMouseEvent* e)
{
    if (!FDragging)
        return;
    FForm.Model().Drag(FStartShiftX, FStartShiftY, e->position() - FStart);
    update();
}

void TImageEditorFrame::mouseReleaseEvent(QMouseEvent*) { FDragging = false; }
// Leaving the frame ends a drag as well, so a release outside it cannot leave one going.
void TImageEditorFrame::leaveEvent(QEvent*) { FDragging = false; }

// ---- the window ----------------------------------------------------------------

TImageEditorForm::TImageEditorForm(QWidget* parent)
    : TBaseForm(parent, QStringLiteral("ImageEditorForm")), FModel(float(Get_Screenscale()))
{
    setWindowTitle(QStringLiteral("Quillmere"));
    FHoldTimer = UiClock().CreateTimer();
    // The handler reads FHoldTag at each tick, so the repeat follows the hold button pressed last.
    FHoldTimer->SetHandler([this] { PositionHoldStep(FHoldTag); });
    FEffectTimer = UiClock().CreateTimer();
    FEffectTimer->SetHandler([this] { EffectTimer(); });
    // Build must come first: SetMainMode lays out the controls it creates.
    Build();
    SetMainMode(mmAcquire);
    SetTabMode(tmAcquire);
    FinishCreate();
}

TImageEditorForm::~TImageEditorForm()
{
    // Both handlers capture this, so the timers are stopped before the window's members are
    // destroyed.
    FHoldTimer->Stop();
    FEffectTimer->Stop();
}

// Any index outside 0 to 2 gives nullptr.
TEffectSlider* TImageEditorForm::Slider(int which) const { return which >= 0 && which < 3 ? FSliders[which] : nullptr; }

TEditorButton* TImageEditorForm::AddButton(const QString& name, const QString& picture, const QString& caption,
                                           const QRect& at, int layout)
{
    auto* b = new TEditorButton(FRoot, name, picture, caption, TEditorButton::TLayout(layout));
    b->setGeometry(at);
    b->SetFill(Qt::white);
    // Each button is kept under its name, which is how Control finds it later.
    FControls.insert(name, b);
    return b;
}

void TImageEditorForm::Build()
{
    using L = TEditorButton;
    FPage = BuildDesign(true);
    FRoot = new QWidget(FPage);
    FRoot->setObjectName(QStringLiteral("DesignLayout"));
    // A fixed design area of 360 x 527; eventFilter keeps it centred in the page.
    FRoot->resize(360, 527);
    FPage->installEventFilter(this);

    // the tabs
    const struct {
        const char* Name;
        const char* Picture;
        const char* Caption;
        int Tag;
    } tabs[] = {{"AcquireButton", "editor-acquire.svg", "Acquire", 1},
                {"PositionButton", "editor-position.svg", "Position", 2},
                {"EnhanceButton", "editor-enhance.svg", "Enhance", 3},
                {"StudioLayout", "editor-studio.svg", "Studio", 4}};
    for (const auto& t : tabs) {
        // Tabs sit 86 px apart by tag: tag 1 at x 12, tag 4 at x 270.
        TEditorButton* b = AddButton(QLatin1String(t.Name), QLatin1String(t.Picture), QLatin1String(t.Caption),
                                     QRect(12 + (t.Tag - 1) * 86, 41, 80, 46), L::elPictureAbove);
        const int tag = t.Tag;
        connect(b, &QAbstractButton::clicked, this, [this, tag] { TabButtonClick(tag); });
    }
    auto* mode = new QLabel(FRoot);
    mode->setObjectName(QStringLiteral("ModeLabel"));
    mode->hide();
    // The label stays hidden, but ApplyModeLayout still sets its text by main mode.
    FControls.insert(mode->objectName(), mode);

    // the frame: a white rectangle with a 4 px outline, the picture area 5 in
    FFrameRect = new QWidget(FRoot);
    FFrameRect->setObjectName(QStringLiteral("MainImageRect"));
    FFrameRect->setAttribute(Qt::WA_StyledBackground);
    FFrameRect->setStyleSheet(QStringLiteral("#MainImageRect{background:white;border:4px solid %1;}").arg(Theme::Css(kFrameStroke)));
    FFrame = new TImageEditorFrame(*this, FFrameRect);
    // CanDrag is asked at each press, so dragging works only while the Position tab is in force.
    FFrame->CanDrag = [this] { return FTabMode == tmPosition; };

    // Acquire: the sources
    const struct {
        const char* Name;
        const char* Picture;
        const char* Caption;
        int Tag;
    } sources[] = {{"AcquireCloud", "editor-device.svg", "DEVICE", 1},
                   {"AcquireClipboard", "editor-shared.svg", "SHARED", 3},
                   {"AcquireTag", "editor-internet.svg", "INTERNET", 0},
                   {"AcquireGuide", "editor-guide.svg", "GUIDE", 4},
                   {"AcquireCamera", "editor-camera.svg", "CAMERA", 5}};
    int i = 0;
    for (const auto& s : sources) {
        TEditorButton* b = AddButton(QLatin1String(s.Name), QLatin1String(s.Picture), QLatin1String(s.Caption),
                                     QRect(12 + (i % 3) * 114, 0, 110, 46), L::elPictureLeft);
        const int tag = s.Tag;
        connect(b, &QAbstractButton::clicked, this, [this, tag] {
            if (tag == 0)
                AcquireTagClick();
            else
                AquireButtonsClick(tag);
        });
        b->setProperty("row", i / 3);
        FAcquireGroup << b;
        ++i;
    }

    // Position: clicks, then the hold buttons
    const struct {
        const char* Name;
        const char* Picture;
        int Tag;
        bool Hold;
    } position[] = {{"RotateLeftButton", "editor-rotate-left.svg", 1, false},
                    {"RotateRightButton", "editor-rotate-right.svg", 3, false},
                    {"CropButton", "editor-crop.svg", 4, false},
                    {"FlipButton", "editor-flip.svg", 5, false},
                    {"ZoomInButton", "editor-zoom-in.svg", 1, true},
                    {"ZoomOutButton", "editor-zoom-out.svg", 2, true},
                    {"UpButton", "editor-arrow-up.svg", 3, true},
                    {"RightButton", "editor-arrow-right.svg", 4, true},
                    {"DownButton", "editor-arrow-down.svg", 5, true},
                    {"LeftButton", "editor-arrow-left.svg", 6, true}};
    i = 0;
    for (const auto& p : position) {
        TEditorButton* b = AddButton(QLatin1String(p.Name), QLatin1String(p.Picture), {},
                                     QRect(p.Hold ? 12 + (i - 4) * 57 : 12 + i * 86, 0, p.Hold ? 50 : 80, 46),
                                     L::elPictureOnly);
        b->setProperty("row", p.Hold ? 1 : 0);
        // Tags repeat across the two kinds: a click tag goes to PositionButtonsClick and a hold
        // tag to PositionHoldStep, so tag 1 is rotate left as a click and zoom in as a hold.
        const int tag = p.Tag;
        if (p.Hold) {
            connect(b, &QAbstractButton::pressed, this, [this, tag, b] {
                // The button is marked active even without a picture; only the repeat needs one.
                SetImageEditorActiveControl(b);
                if (!FModel.HasPicture())
                    return;
                FHoldTag = tag;
                // A press makes no step at once; the first step comes after 100 ms.
                FHoldTimer->Start(100);
            });
            // Releasing or leaving the button ends the repeat.
            connect(b, &QAbstractButton::released, this, [this] { FHoldTimer->Stop(); });
            connect(b, &TEditorButton::PointerLeft, this, [this] { FHoldTimer->Stop(); });
        } else {
            connect(b, &QAbstractButton::clicked, this, [this, tag, b] {
                SetImageEditorActiveControl(b);
                PositionButtonsClick(tag);
            });
        }
        FPositionGroup << b;
        ++i;
    }

    // Enhance: the effects
    const struct {
        const char* Name;
        const char* Picture;
        const char* Caption;
        int Code;
    } effects[] = {{"SharpenButton", "editor-sharpen.svg", "SHARPNESS", SHARPNESS},
                   {"BrightButton", "editor-brightness.svg", "BRIGHTNESS", BRIGHTNESS},
                   {"IntensifyButton", "editor-intensify.svg", "INTENSIFY", QMINTENSIFY},
                   {"ContrastButton", "editor-contrast.svg", "CONTRAST", CONTRAST},
                   {"SaturationButton", "editor-saturation.svg", "SATURATION", SATURATION},
                   {"HueButton", "editor-hue.svg", "HUE", HUE}};
    i = 0;
    for (const auto& e : effects) {
        TEditorButton* b = AddButton(QLatin1String(e.Name), QLatin1String(e.Picture), QLatin1String(e.Caption),
                                     QRect(12 + (i % 3) * 114, 0, 110, 46), L::elPictureLeft);
        b->setProperty("row", i / 3);
        const int code = e.Code;
        connect(b, &QAbstractButton::clicked, this, [this, code, b] {
            SetImageEditorActiveControl(b);
            SetEffectType(code);
        });
        FEnhanceGroup << b;
        ++i;
    }

    // the sliders: top red, middle green (or the effect's), bottom blue
    FSliderLayout = new QWidget(FRoot);
    FSliderLayout->setObjectName(QStringLiteral("TrackBarLayout"));
    const char* names[] = {"TrackBarTop", "TrackBarMiddle", "TrackBarBottom"};
    const int tags[] = {2, 1, 3};
    for (int s = 0; s < 3; ++s) {
        FSliders[s] = new TEffectSlider(FSliderLayout, QLatin1String(names[s]), tags[s]);
        FSliders[s]->setGeometry(30, s * 36, 300, 34);
        // Every change of any slider goes through TrackBarChange, which restarts the effect timer.
        connect(FSliders[s], &QSlider::valueChanged, this, [this] { TrackBarChange(); });
    }
    FSliderLayout->hide();

    // Cancel and Save
    TEditorButton* cancel = AddButton(QStringLiteral("CancelButton"), {}, QStringLiteral("Cancel"), QRect(96, 488, 71, 28),
                                      L::elCaptionOnly);
    // The close routes share one tag switch: the top-bar back is 1, the title picture 2 and Cancel
    // 3.
    connect(cancel, &QAbstractButton::clicked, this, [this] { CloseButtonsClick(3); });
    TEditorButton* save = AddButton(QStringLiteral("SaveBtn"), {}, QStringLiteral("Save"), QRect(193, 488, 71, 28),
                                    L::elCaptionOnly);
    connect(save, &QAbstractButton::clicked, this, [this] { SaveBtnClick(); });

    TTopBar* bar = TopBar();
    connect(bar->NavLeft(), &TClickArea::Clicked, this, [this] { CloseButtonsClick(1); });
    connect(bar->TitleImage(), &TClickArea::Clicked, this, [this] { CloseButtonsClick(2); });
    bar->NavRigth()->hide();
    FRoot->show();
}

bool TImageEditorForm::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == FPage && e->type() == QEvent::Resize)
        FRoot->move((FPage->width() - FRoot->width()) / 2, std::max(0, (FPage->height() - FRoot->height()) / 2));
    return TBaseForm::eventFilter(watched, e);
}

void TImageEditorForm::ApplyModeLayout()
{
    const bool shield = FModel.MainMode() == mmShield;
    const QSize frame = FModel.FrameSize();
    // In shield mode the tabs move up to y 0, from 41; the frame always starts 54 below them.
    const int tabsY = shield ? 0 : 41;
    const int frameY = tabsY + 54;
    for (const char* name : {"AcquireButton", "PositionButton", "EnhanceButton", "StudioLayout"}) {
        QWidget* b = Control(QLatin1String(name));
        b->move(b->x(), tabsY);
    }
    FFrameRect->setGeometry(shield ? 95 : 105, frameY, frame.width(), frame.height());
    // The picture widget sits 5 px inside the outlined rectangle, so it is 10 px smaller each way.
    FFrame->setGeometry(5, 5, frame.width() - 10, frame.height() - 10);
    // Example: outside shield mode with a frame 300 high, frameY is 95 and groupsY 409, so row 1
    // buttons go to y 461.
    const int groupsY = frameY + frame.height() + 14;
    for (const QList<QWidget*>* group : {&FAcquireGroup, &FPositionGroup, &FEnhanceGroup})
        for (QWidget* w : *group)
            w->move(w->x(), groupsY + w->property("row").toInt() * 52);
    FSliderLayout->setGeometry(0, groupsY, 360, 108);
    static_cast<QLabel*>(Control(QStringLiteral("ModeLabel")))
        ->setText(shield ? QStringLiteral("Shield Editor") : QStringLiteral("FaceFrame"));
}

void TImageEditorForm::SetMainMode(TMainMode mode)
{
    // The model's mode is set first because ApplyModeLayout reads its frame size.
    FModel.SetMainMode(mode);
    ApplyModeLayout();
    Redraw();
}

void TImageEditorForm::SetOriginalBitmap(const QImage& picture, int index)
{
    // A pending effect is dropped so old slider values are never applied to the new picture.
    FEffectTimer->Stop();
    FModel.SetPicture(picture, index);
    Redraw();
}

void TImageEditorForm::Redraw() { FFrame->update(); }

void TImageEditorForm::SetImageEditorActiveControl(QWidget* control)
{
    // Only editor buttons carry the active line; a null or other control is still kept as the
    // active one.
    if (auto* previous = qobject_cast<TEditorButton*>(FActiveControl))
        previous->SetActiveLine(false);
    FActiveControl = control;
    if (auto* now = qobject_cast<TEditorButton*>(control))
        now->SetActiveLine(true);
}

// ---- tabs ----------------------------------------------------------------------

void TImageEditorForm::TabButtonClick(int tag)
{
    // Tags 1 to 4 map to tab modes 0 to 3, the same order SetTabMode uses for the tab fills.
    if (tag >= 1 && tag <= 4)
        SetTabMode(TTabMode(tag - 1));
}

void TImageEditorForm::SetTabMode(TTabMode mode)
{
    // FTabMode is set before SetTrackBarMode, which reads it to decide whether the Enhance buttons
    // come back.
    FTabMode = mode;
    FEffectTimer->Stop();
    FHoldTimer->Stop();
    SetTrackBarMode(tbmNone);
    FModel.EndEffect();
    for (QWidget* w : FAcquireGroup)
        w->setVisible(mode == tmAcquire);
    for (QWidget* w : FPositionGroup)
        w->setVisible(mode == tmPosition);
    for (QWidget* w : FEnhanceGroup)
        w->setVisible(mode == tmEnhance);
    const char* names[] = {"AcquireButton", "PositionButton", "EnhanceButton", "StudioLayout"};
    for (int i = 0; i < 4; ++i)
        static_cast<TEditorButton*>(Control(QLatin1String(names[i])))->SetFill(i == int(mode) ? kTabOn : QColor(Qt::white));
    // The Studio tab opens no page: it takes the result and closes the window with mrContinue.
    if (mode == tmStudio) {
        MakeResult();
        done(mrContinue);
    }
}

void TImageEditorForm::MakeResult() { FResultBitmap = FModel.ResultBitmap(); }

void TImageEditorForm::CloseButtonsClick(int tag)
{
    switch (tag) {
    case 1:
        // Tag 1 keeps the result and closes with mrOk; tag 2 closes with 8 and makes no result.
        MakeResult();
        FModel.EndEffect();
        done(mrOk);
        return;
    case 2:
        FModel.EndEffect();
        done(8);
        return;
    case 3:
        break;
    default: return;
    }
    // Outside Enhance, Cancel closes the window with mrCancel.
    if (FTabMode != tmEnhance) {
        FModel.EndEffect();
        done(mrCancel);
        return;
    }
    // In Enhance, Cancel steps back: open sliders are closed and the effect is reverted; with
    // sliders closed it reverts any changes and closes only when there were none.
    if (FTrackBarMode != tbmNone) {
        SetTrackBarMode(tbmNone);
    } else if (!FModel.EffectChanges()) {
        done(mrCancel);
        return;
    }
    FEffectTimer->Stop();
    if (FModel.RevertEffect())
        Redraw();
}

void TImageEditorForm::SaveBtnClick()
{
    MakeResult();
    // Save is the Studio tab, so it also ends with mrContinue.
    SetTabMode(tmStudio);
}

void TImageEditorForm::OpenAlbum()
{
    // Reached after a pack became covers; closing with mrContinue and a result leads on from the
    // editor.
    MakeResult();
    done(mrContinue);
}

// ---- Acquire -------------------------------------------------------------------

void TImageEditorForm::HideForChild()
{
    // The visibility is kept so a window already hidden is not shown again by ShowAfterChild.
    FWasVisible = isVisible();
    if (FWasVisible)
        hide();
}

void TImageEditorForm::ShowAfterChild()
{
    if (FWasVisible)
        show();
}

void TImageEditorForm::AquireButtonsClick(int tag)
{
    // Tags 1, 3 and 4 name their buttons; every other tag marks the camera button.
    SetImageEditorActiveControl(Control(tag == 1   ? QStringLiteral("AcquireCloud")
                                        : tag == 3 ? QStringLiteral("AcquireClipboard")
                                        : tag == 4 ? QStringLiteral("AcquireGuide")
                                                   : QStringLiteral("AcquireCamera")));
    switch (tag) {
    case 1: { // a picture file
        HideForChild();
        TAcquirePage::RunFilePicker(atImageImport, QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
                                    [this](TExplorerForm* sender) { ImportImage(sender); }, ExecModal);
        ShowAfterChild();
        break;
    }
    case 3: { // a pack received from another device, or one of this computer
        QDir().mkpath(PacksFolder());
        HideForChild();
        const TReceivedFile received = FileTransfer().ReceiveFile(QStringLiteral("qmf"), PacksFolder() + QLatin1Char('/'));
        // mrYes means a pack arrived and is imported; mrContinue opens the picker on this
        // computer's packs instead.
        if (received.ModalResult == mrYes) {
            ImportZipFile(received.FilePath);
        } else if (received.ModalResult == mrContinue) {
            TAcquirePage::RunFilePicker(
                atZipImport, PacksFolder(),
                [this](TExplorerForm* sender) {
                    // the picker closes once the pack was taken (Yes)
                    if (sender && ImportZipFile(sender->SelectedFile()))
                        sender->SetNeedClose(true);
                },
                ExecModal);
        }
        ShowAfterChild();
        break;
    }
    case 4: { // the picture guide
        HideForChild();
        TGuideForm guide;
        // The guide's result is ignored; it only shows advice.
        ExecModal(guide);
        ShowAfterChild();
        break;
    }
    default: break; // the desktop offers no camera capture
    }
}

void TImageEditorForm::AcquireTagClick()
{
    SetImageEditorActiveControl(Control(QStringLiteral("AcquireTag")));
    TBrowserValues values;
    values.Url = TAcquirePage::FaceSearchAddress().trimmed();
    values.AutoLogin = false;
    values.IsLoginMain = false;
    values.LoginType = ltDefault;
    values.BrowseWithoutScript = true;
    // When the browser plugin opens the address the editor stays up with a hint; otherwise the
    // in-app browser is shown modally with the editor hidden.
    if (ChromePluginExists() && OpenUrlFromChrome(values.Url)) {
        ShowBaseHint(QStringLiteral("Save a picture there, then tap DEVICE"));
        return;
    }
    IInAppBrowserService& browser = InAppBrowser();
    browser.Prepare(values);
    HideForChild();
    browser.ShowModal(this);
    ShowAfterChild();
}

void TImageEditorForm::ImportImage(TExplorerForm* picker)
{
    if (!picker)
        return;
    const QString file = picker->SelectedFile();
    // The question is asked only in the Acquire main mode; in other modes the file is imported at
    // once.
    if (FModel.MainMode() == mmAcquire && Ask(picker, TAcquirePage::ImportQuestion(file, ImportsToPersonal)) != mrYes)
        return;
    ImportImageFile(file);
    // The picker closes even when the file could not be decoded, since ImportImageFile's result is
    // not checked here.
    picker->SetNeedClose(true);
}

bool TImageEditorForm::ImportImageFile(const QString& path)
{
    const ImageDecode::TResult decoded = ImageDecode::DecodeFile(path);
    if (!decoded.Ok()) {
        LogFileAdd(QStringLiteral("TImageEditorForm.ImportImageFile: ") + decoded.Refusal);
        ShowPlainMessage(QLatin1String(kEditorNotValidImage));
        // A failed decode empties the picture rather than leaving the old one.
        SetOriginalBitmap(QImage());
        return false;
    }
    // The new picture keeps the model's current index.
    SetOriginalBitmap(decoded.Image, FModel.Index());
    return true;
}

bool TImageEditorForm::ImportZipFile(const QString& path)
{
    // An empty path returns false without asking, which leaves the pack picker open.
    if (path.isEmpty())
        return false;
    // the file name, then on its own line what happens to it
    if (Ask(this, QFileInfo(path).fileName() + QStringLiteral("\n will be imported")) != mrYes)
        return false;
    // The path is kept only once the user agreed.
    FZipPath = path;
    // The pack's covers go into the user database.
    const TEditorPackImport read = UnzipZipFile(TMainDM::RequireUserDB(), path);
    // A pack or picture of ours beyond a limit of the reader says which limit.
    switch (read.Kind) {
    case TEditorPackImport::epkNotValid:
        ShowPlainMessage(read.LimitRefusal.isEmpty()
                             ? QLatin1String(kNotValidPack)
                             : QStringLiteral("No picture of this pack was read: %1.").arg(read.LimitRefusal));
        break;
    case TEditorPackImport::epkOnePicture:
        if (read.Picture.isNull()) {
            ShowPlainMessage(read.LimitRefusal.isEmpty()
                                 ? QLatin1String(kEditorNotValidImage)
                                 : QStringLiteral("The picture of this pack was not read: %1.").arg(read.LimitRefusal));
            SetOriginalBitmap(QImage());
        } else {
            SetOriginalBitmap(read.Picture, FModel.Index());
        }
        break;
    case TEditorPackImport::epkCovers:
        if (read.OverLimit > 0) {
            QString text = (read.OverLimit == 1 ? QStringLiteral("1 picture of the pack was left out: ")
                                                : QStringLiteral("%1 pictures of the pack were left out: ").arg(read.OverLimit))
                + read.LimitRefusal + QLatin1Char('.');
            // Refused counts the over-limit pictures too: 5 refused with 2 over a limit leaves 3
            // other entries.
            const int others = read.Refused - read.OverLimit;
            if (others == 1)
                text += QStringLiteral(" 1 other entry is not a valid image file.");
            else if (others > 1)
                text += QStringLiteral(" %1 other entries are not valid image files.").arg(others);
            ShowPlainMessage(text);
        } else if (read.Refused > 0) {
            ShowPlainMessage(read.Refused == 1 ? QLatin1String(kEditorNotValidImage)
                                               : QStringLiteral("%1 entries of the pack are not valid image files").arg(read.Refused));
        }
        // The album opens, and the editor closes, only when at least one cover was added.
        if (read.Covers > 0)
            OpenAlbum();
        break;
    }
    // True whenever the user agreed, whatever the pack held, so the picker closes.
    return true;
}

// ---- Position ------------------------------------------------------------------

void TImageEditorForm::PositionButtonsClick(int tag)
{
    // Without a picture no Position click does anything.
    if (!FModel.HasPicture())
        return;
    switch (tag) {
    case 1: FModel.RotateLeft(); break;
    case 3: FModel.RotateRight(); break;
    // AutoCrop redraws on its own, so it returns before the common Redraw.
    case 4: AutoCrop(); return;
    case 5: FModel.Flip(); break;
    default: return;
    }
    Redraw();
}

void TImageEditorForm::PositionHoldStep(int tag)
{
    // The repeat stops itself when the picture is gone.
    if (!FModel.HasPicture()) {
        FHoldTimer->Stop();
        return;
    }
    switch (tag) {
    case 1: FModel.ZoomIn(); break;
    case 2: FModel.ZoomOut(); break;
    // Directions 1 to 4 follow the Up, Right, Down and Left buttons (tags 3 to 6).
    case 3: FModel.Move(1); break;
    case 4: FModel.Move(2); break;
    case 5: FModel.Move(3); break;
    case 6: FModel.Move(4); break;
    default: break;
    }
    Redraw();
}

void TImageEditorForm::AutoCrop()
{
    IEyeDetector& detector = EyeDetector();
    // A non-empty text means cropping cannot run; it is shown and nothing changes.
    if (const QString unavailable = CropUnavailableText(detector); !unavailable.isEmpty()) {
        ShowWarningMessage(unavailable);
        return;
    }
    switch (FModel.AutoCrop(detector)) {
    // Framed and no-face results redraw; too small only shows its message.
    case TImageEditorModel::acFramed: Redraw(); break;
    case TImageEditorModel::acNoFace:
        Redraw();
        ShowToastOrMessage(QLatin1String(kEditorCropNotice));
        break;
    case TImageEditorModel::acTooSmall: ShowToastOrMessage(FramePlacement::FaceTooSmallText()); break;
    }
}

// ---- Enhance -------------------------------------------------------------------

void TImageEditorForm::SetTrackBarMode(TTrackBarMode mode)
{
    FTrackBarMode = mode;
    // Signals are blocked so resetting the sliders to 0 does not restart the effect timer.
    for (TEffectSlider* s : FSliders)
        s->blockSignals(true);
    if (mode == tbmNone) {
        FSliderLayout->hide();
    } else {
        FEffectTimer->Stop();
        // Hue shows all three sliders; every other slider effect shows only the middle one.
        const bool rgb = mode == tbmEffectRGB;
        for (int s = 0; s < 3; ++s) {
            FSliders[s]->SetValue(0);
            FSliders[s]->SetHueMode(rgb);
            FSliders[s]->setVisible(s == 1 || rgb);
        }
        FSliderLayout->show();
        FSliderLayout->raise();
        // The open sliders take the place of the Enhance buttons.
        for (QWidget* w : FEnhanceGroup)
            w->hide();
    }
    for (TEffectSlider* s : FSliders)
        s->blockSignals(false);
    // The buttons come back only on the Enhance tab, after the signals are restored.
    if (mode == tbmNone && FTabMode == tmEnhance)
        for (QWidget* w : FEnhanceGroup)
            w->show();
}

void TImageEditorForm::SetEffectType(int code)
{
    if (code == 0 || !FModel.HasPicture())
        return;
    // Intensify has no slider, so it opens none; Hue gets three and every other code one.
    SetTrackBarMode(code == HUE ? tbmEffectRGB : code == QMINTENSIFY ? tbmNone : tbmEffect);
    FModel.ChooseEffect(code);
    Redraw();
}

void TImageEditorForm::TrackBarChange()
{
    if (!FModel.HasPicture() || FTabMode != tmEnhance)
        return;
    FEffectTimer->Stop();
    // Restarting on each change applies only once, 200 ms after the last move of a slider.
    FEffectTimer->Start(200);
}

void TImageEditorForm::EffectTimer()
{
    // Stopping first makes the timer fire once per restart.
    FEffectTimer->Stop();
    // The middle slider's value goes first, then the top and the bottom ones.
    FModel.ApplyEffect(FSliders[1]->Value(), FSliders[0]->Value(), FSliders[2]->Value());
    Redraw();
}

} // namespace qm
