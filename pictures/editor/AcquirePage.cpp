/*
 * Builds the face editor page as fixed-position widgets over a TAcquireEditor, forwards the user's
 * clicks, presses and slider moves to it, and repaints when it emits FrameChanged, LabelChanged or
 * SubTabChanged. The controls shown depend on the sub-tab: source buttons in Acquire, moving,
 * zooming, turning and cropping in Position, effect buttons and their sliders in Enhance, and a
 * note in Studio. ApplySubTab switches these and highlights the bottom button. Window-level work
 * such as hints, saving, the shared pack, the guide and leaving the editor goes to the
 * IAcquirePageHost, and each named control is kept in FControls for lookup through Control.
 */
#include "pictures/editor/AcquirePage.h"
#include "pictures/editor/FramePlacement.h"
#include "core/ui/DialogForm.h"
#include "core/AppSettings.h"
#include "core/LogFile.h"
#include "core/images/ImageDecode.h"
#include "core/launch/ChromeBrowser.h"
#include "core/services/InAppBrowserService.h"
#include "core/ui/BaseForm.h"
#include "core/ui/DialogRoutines.h"
#include "core/ui/ExplorerForm.h"
#include "core/ui/LayoutScaling.h"
#include "core/ui/ModalResults.h"
#include "core/ui/QMRectangle.h"
#include "core/ui/ScreenRoutines.h"
#include "core/ui/Theme.h"
#include "core/ui/UiClock.h"
#include "core/ui/UiPictures.h"
#include "core/ErrorReporter.h"
#include "pictures/detect/EyeDetector.h"
#include "pictures/editor/EditorButton.h"
#include "pictures/editor/EffectSlider.h"
#include "pictures/editor/FrameView.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>
#include <utility>

namespace qm {

namespace {

const QColor kSubTabFill(0xA6, 0xCF, 0xE4); // the current sub-page's button (#FFA6CFE4)
const QColor kEffectChosen(0xA6, 0xCF, 0xE4);

// Menu entry texts; the system shows them as they stand.
const char* const kMainMenu = "Main Menu";
// Each source's entry text also serves as that source button's tooltip, so the menu and the button
// describe the same action.
const char* const kDeviceEntry = "DEVICE - phone, tablet or PC gallery";
const char* const kCameraEntry = "CAMERA - phone or tablet";
const char* const kSharedEntry = "SHARED - from another user's Device";
const char* const kInternetEntry = "INTERNET - from Google Images or web search";
const char* const kClipboardEntry = "CLIPBOARD - from device clipboard";
const char* const kGuideEntry = "GUIDE -  Hints for Finding Familiar Faces";
const char* const kArrowsEntry = "ARROWS - move face in frame";
const char* const kZoomEntry = "ZOOM - increase/decrease the face size";
const char* const kRotateEntry = "ROTATE - turn the face left or right";
const char* const kFlipEntry = "FLIP - reverse the face";
const char* const kCropEntry = "CROP - auto find face in photo";

// Shown after a crop that framed only the face's box, not the eyes.
const char* const kCropNotice = "If Crop is not able to detect the face with precision. Use Zoom.";
// CROP's words are a sentence or two: they stay long enough to be read.
constexpr int kCropHintHoldMs = 4000;
// Shown when an imported or handed-over file cannot be read as a picture.
const char* const kNotValidImage = "Is not valid Image file";

// Used when the setting under FaceSearchAddressKey holds no value.
constexpr const char* kDefaultFaceSearch = "https://www.google.com/imghp";

} // namespace

// Static and replaceable; the default runs the dialog's own modal loop and returns its result
// code.
std::function<int(QDialog& dialog)> TAcquirePage::ExecModal = [](QDialog& dialog) { return dialog.exec(); };

QString TAcquirePage::FaceSearchAddress()
{
    // Read on every call, so a changed setting applies to the next search.
    return AppSettings::Value(QLatin1String(FaceSearchAddressKey), QLatin1String(kDefaultFaceSearch)).toString();
}

// The editor's frame is 140 by 140 design units at the screen's scale, matching the 140-pixel view
// that Build places. Build runs before the connections and ApplySubTab because they use the
// widgets it creates.
TAcquirePage::TAcquirePage(IAcquirePageHost& host, QWidget* parent)
    : QWidget(parent), FHost(host), FEditor(QSizeF(140, 140), Get_Screenscale()), FCustomTimer(UiClock().CreateTimer())
{
    FCustomTimer->SetHandler([this] { AfterGalleryTimer(); });
    setObjectName(QStringLiteral("AcquirePage"));
    resize(kWidth, kHeight);
    // AskImport is a member that can be replaced; by default it asks yes or no over the given
    // widget and returns true only for Yes.
    AskImport = [](QWidget* over, const QString& question) {
        // a long file name is shortened in the middle, whole in the tooltip
        const auto dialog = [question] {
            auto* d = new TDialogForm;
            d->TextLabel()->setText(question);
            d->ShortenLongWords = true;
            return d;
        };
        return ShowDialogYesNo(dialog, over, QString(), {}) == mrYes;
    };
    Build();
    connect(&FEditor, &TAcquireEditor::FrameChanged, this, &TAcquirePage::ShowFrame);
    connect(&FEditor, &TAcquireEditor::LabelChanged, this, &TAcquirePage::ShowLabel);
    connect(&FEditor, &TAcquireEditor::SubTabChanged, this, &TAcquirePage::ApplySubTab);
    ApplySubTab(FEditor.SubTab());
    ShowFrame();
}

TAcquirePage::~TAcquirePage() = default;

// ---- building ------------------------------------------------------------------

TEditorButton* TAcquirePage::AddButton(const QString& name, const QString& picture, const QString& caption,
                                       const QRect& at, int layout, qreal lineStart, qreal lineEnd)
{
    // Each button is registered under its name, so Control(name) finds it later.
    auto* b = new TEditorButton(this, name, picture, caption, TEditorButton::TLayout(layout));
    b->setGeometry(at);
    b->SetLineInsets(lineStart, lineEnd);
    FControls.insert(name, b);
    return b;
}

// Builds a hidden white panel with one button per entry. Entries and actions are matched by index,
// so actions must hold at least as many items as entries. A click on any entry first closes both
// menus and then runs its action, and an empty action only closes them. The first entry is bold.
QWidget* TAcquirePage::BuildMenu(const QString& name, const QStringList& entries,
                                 const std::vector<std::function<void()>>& actions)
{
    auto* menu = new QWidget(this);
    menu->setObjectName(name);
    menu->setAttribute(Qt::WA_StyledBackground);
    menu->setStyleSheet(QStringLiteral("#%1{background:white;border:1px solid %2;border-radius:6px;}"
                                       "QPushButton{text-align:left;padding-left:12px;border:none;color:%3;"
                                       "background:transparent;}"
                                       "QPushButton:hover{background:%4;}")
                            .arg(name, Theme::Css(Theme::CardLine), Theme::Css(Theme::Ink), Theme::Css(kSubTabFill)));
    auto* column = new QVBoxLayout(menu);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(0);
    for (int i = 0; i < entries.size(); ++i) {
        auto* entry = new QPushButton(entries[i], menu);
        entry->setObjectName(name + QStringLiteral("Entry%1").arg(i));
        entry->setFont(Theme::DesignFont(12, i == 0));
        entry->setFixedHeight(30);
        entry->setCursor(Qt::PointingHandCursor);
        entry->setFocusPolicy(Qt::NoFocus);
        const auto action = actions[size_t(i)];
        connect(entry, &QPushButton::clicked, this, [this, action] {
            HideMenus();
            if (action)
                action();
        });
        column->addWidget(entry);
    }
    // The height fits the entries, 8 for the margins plus 30 each, so seven entries give 218.
    menu->setGeometry(8, 38, 318, 8 + 30 * int(entries.size()));
    menu->hide();
    return menu;
}

void TAcquirePage::Build()
{
    using L = TEditorButton;
    // the frame: a white rectangle with a 4 px border, the picture 5 px inside
    FFrameBox = new QWidget(this);
    FFrameBox->setObjectName(QStringLiteral("Rectangle5"));
    FFrameBox->setAccessibleName(QStringLiteral("FaceFrame"));
    FFrameBox->setAttribute(Qt::WA_StyledBackground);
    FFrameBox->setStyleSheet(QStringLiteral("#Rectangle5{background:white;border:4px solid %1;}").arg(Theme::Css(Theme::Outline)));
    // A 150 box with a 4 px border; the 140 view and the placeholder sit 5 px in, just inside the
    // border.
    FFrameBox->setGeometry(105, 40, 150, 150);
    FFrame = new TFrameView(FEditor, FFrameBox);
    FFrame->setGeometry(5, 5, 140, 140);
    FEmptyImage = new QLabel(FFrameBox);
    FEmptyImage->setObjectName(QStringLiteral("EmptyImage"));
    FEmptyImage->setGeometry(5, 5, 140, 140);
    FEmptyImage->setAlignment(Qt::AlignCenter);
    FEmptyImage->setPixmap(UiPicture(QStringLiteral("editor-empty-face.svg"), QSize(96, 96)));
    FEmptyImage->setAttribute(Qt::WA_TransparentForMouseEvents); // the frame below takes the mouse
    FControls.insert(QStringLiteral("Rectangle5"), FFrameBox);
    FControls.insert(QStringLiteral("AcquireImage"), FFrame);
    FControls.insert(QStringLiteral("EmptyImage"), FEmptyImage);

    // Shows the scale on Acquire and the effect percentage in the slider mode.
    FLabelScalePercents = new QLabel(this);
    FLabelScalePercents->setObjectName(QStringLiteral("LabelScalePercents"));
    FLabelScalePercents->setFont(Theme::DesignFont(13, true));
    FLabelScalePercents->setStyleSheet(QStringLiteral("color:%1;").arg(Theme::Css(Theme::Ink)));
    FLabelScalePercents->setAlignment(Qt::AlignCenter);
    FLabelScalePercents->setGeometry(130, 194, 100, 20);
    FControls.insert(QStringLiteral("LabelScalePercents"), FLabelScalePercents);

    // --- sources
    const int col[] = {12, 125, 238};
    struct TSource {
        const char* Name;
        const char* Picture;
        const char* Caption;
        const char* Entry;
        qreal LineEnd;
        void (TAcquirePage::*Click)();
    };
    // Six sources fill two rows of three: item i goes to column col[i % 3] and row i / 3, so the
    // fifth (i = 4) sits at x 125, y 278.
    const TSource sources[] = {
        {"AcquireCloud", "editor-device.svg", "DEVICE", kDeviceEntry, 8, &TAcquirePage::AcquireCloudClick},
        {"AcquireCamera", "editor-camera.svg", "CAMERA", kCameraEntry, 6, &TAcquirePage::AcquireCameraClick},
        {"AcquireClipboard", "editor-shared.svg", "SHARED", kSharedEntry, 39, &TAcquirePage::AcquireClipboardClick},
        {"AcquireTag", "editor-internet.svg", "INTERNET", kInternetEntry, 8, &TAcquirePage::AcquireTagClick},
        {"AcquireClipboard2", "editor-clipboard.svg", "CLIPBOARD", kClipboardEntry, 8, &TAcquirePage::AcquireClipboard2Click},
        {"AcquireGuide", "editor-guide.svg", "GUIDE", kGuideEntry, 12, &TAcquirePage::AcquireGuideClick},
    };
    for (int i = 0; i < 6; ++i) {
        const TSource& s = sources[i];
        TEditorButton* b = AddButton(QLatin1String(s.Name), QLatin1String(s.Picture), QLatin1String(s.Caption),
                                     QRect(col[i % 3], 226 + (i / 3) * 52, 110, 46), L::elPictureLeft, 37, s.LineEnd);
        b->SetFill(Qt::white);
        b->setToolTip(QLatin1String(s.Entry));
        const auto click = s.Click;
        // The member pointer is copied into the lambda so each button calls its own source
        // handler.
        connect(b, &QAbstractButton::clicked, this, [this, click] { (this->*click)(); });
        FSources << b;
    }
    auto* sourcesNote = new QLabel(QStringLiteral("Bring a picture of the face into the frame"), this);
    sourcesNote->setObjectName(QStringLiteral("AcquireNote"));
    sourcesNote->setFont(Theme::DesignFont(12));
    sourcesNote->setStyleSheet(QStringLiteral("color:%1;").arg(Theme::Css(Theme::Muted)));
    sourcesNote->setAlignment(Qt::AlignCenter);
    sourcesNote->setGeometry(12, 340, 336, 40);
    sourcesNote->setWordWrap(true);
    // The note shows and hides with the sources; RunSource still clicks only buttons.
    FSources << sourcesNote;

    // --- studio: the face as it is stored
    auto* studioNote = new QLabel(
        QStringLiteral("Studio saves the face as the frame shows it.\nAcquire, Position and Enhance change it first."), this);
    studioNote->setObjectName(QStringLiteral("StudioNote"));
    studioNote->setFont(Theme::DesignFont(12));
    studioNote->setStyleSheet(QStringLiteral("color:%1;").arg(Theme::Css(Theme::Muted)));
    studioNote->setAlignment(Qt::AlignCenter);
    studioNote->setWordWrap(true);
    studioNote->setGeometry(12, 250, 336, 60);
    FControls.insert(studioNote->objectName(), studioNote);

    // --- position
    auto hold = [this](const char* name, const char* picture, const QRect& at, TAcquireEditor::THoldAction action) {
        TEditorButton* b = AddButton(QLatin1String(name), QLatin1String(picture), {}, at, L::elPictureOnly);
        b->SetFill(Qt::white);
        HoldButton(b, action);
        FPositionControls << b;
        return b;
    };
    hold("PositionZoomOut", "editor-zoom-out.svg", QRect(12, 226, 42, 46), TAcquireEditor::haZoomOut);
    TEditorButton* zoomText = AddButton(QStringLiteral("PositionZoomText"), {}, QStringLiteral("ZOOM"),
                                        QRect(56, 226, 72, 46), L::elCaptionOnly, 12, 12);
    zoomText->setCursor(Qt::ArrowCursor); // a caption: it names the buttons beside it
    FPositionControls << zoomText;
    hold("PositionZoomIn", "editor-zoom-in.svg", QRect(130, 226, 42, 46), TAcquireEditor::haZoomIn);
    TEditorButton* rotateLeft = AddButton(QStringLiteral("PositionRotateLeft"), QStringLiteral("editor-rotate-left.svg"),
                                          {}, QRect(188, 226, 42, 46), L::elPictureOnly);
    rotateLeft->SetFill(Qt::white);
    connect(rotateLeft, &QAbstractButton::clicked, this, &TAcquirePage::PositionRotateLeftClick);
    TEditorButton* rotateText = AddButton(QStringLiteral("PositionRotateText"), {}, QStringLiteral("ROTATE"),
                                          QRect(232, 226, 72, 46), L::elCaptionOnly, 12, 12);
    rotateText->setCursor(Qt::ArrowCursor);
    TEditorButton* rotateRight = AddButton(QStringLiteral("PositionRotateRight"),
                                           QStringLiteral("editor-rotate-right.svg"), {}, QRect(306, 226, 42, 46),
                                           L::elPictureOnly);
    rotateRight->SetFill(Qt::white);
    connect(rotateRight, &QAbstractButton::clicked, this, &TAcquirePage::PositionRotateRightClick);
    // The ROTATE caption is also the control that both turn clicks mark as active.
    FPositionControls << rotateLeft << rotateText << rotateRight;
    hold("PositionTopBtn", "editor-arrow-up.svg", QRect(68, 282, 44, 40), TAcquireEditor::haUp);
    hold("PositionLeftBtn", "editor-arrow-left.svg", QRect(22, 324, 44, 40), TAcquireEditor::haLeft);
    hold("PositionRightBtn", "editor-arrow-right.svg", QRect(114, 324, 44, 40), TAcquireEditor::haRight);
    hold("PositionBottomBtn", "editor-arrow-down.svg", QRect(68, 366, 44, 40), TAcquireEditor::haDown);
    TEditorButton* flip = AddButton(QStringLiteral("PositionFlip"), QStringLiteral("editor-flip.svg"), {},
                                    QRect(68, 324, 44, 40), L::elPictureOnly);
    flip->SetFill(Qt::white);
    flip->setToolTip(QLatin1String(kFlipEntry));
    connect(flip, &QAbstractButton::clicked, this, &TAcquirePage::PositionFlipClick);
    TEditorButton* crop = AddButton(QStringLiteral("PositionCrop"), QStringLiteral("editor-crop.svg"),
                                    QStringLiteral("CROP"), QRect(188, 290, 160, 46), L::elPictureLeft, 44, 16);
    crop->SetFill(Qt::white);
    crop->setToolTip(QLatin1String(kCropEntry));
    connect(crop, &QAbstractButton::clicked, this, &TAcquirePage::PositionCropClick);
    // A second FLIP button with a caption, wired to the same handler as the picture-only one.
    TEditorButton* scale = AddButton(QStringLiteral("PositionScale"), QStringLiteral("editor-flip.svg"),
                                     QStringLiteral("FLIP"), QRect(188, 344, 160, 46), L::elPictureLeft, 45, 16);
    scale->SetFill(Qt::white);
    scale->setToolTip(QLatin1String(kFlipEntry));
    connect(scale, &QAbstractButton::clicked, this, &TAcquirePage::PositionFlipClick);
    FPositionControls << flip << crop << scale;

    // --- enhance
    struct TEffect {
        const char* Name;
        const char* Picture;
        const char* Caption;
        qreal LineStart;
        qreal LineEnd;
        TQMEffectsType Effect;
    };
    // The order fixes FEffectButtons' indices: CheckQMEffects maps BRIGHTNESS to SHARPNESS onto 0
    // to 4 and EnhanceSmoothClick takes index 5, so a new order must be matched in both.
    const TEffect effects[] = {
        {"EnhanceBright", "editor-brightness.svg", "BRIGHTNESS", 37, 2, BRIGHTNESS},
        {"EnhanceContrast", "editor-contrast.svg", "CONTRAST", 37, 12, CONTRAST},
        {"EnhanceHue", "editor-hue.svg", "HUE", 36, 52, HUE},
        {"EnhanceSaturation", "editor-saturation.svg", "SATURATION", 37, 4, SATURATION},
        {"EnhanceSharpen", "editor-sharpen.svg", "SHARPNESS", 37, 18, SHARPNESS},
        {"EnhanceSmooth", "editor-intensify.svg", "INTENSIFY", 37, 18, QMINTENSIFY},
    };
    for (int i = 0; i < 6; ++i) {
        const TEffect& e = effects[i];
        TEditorButton* b = AddButton(QLatin1String(e.Name), QLatin1String(e.Picture), QLatin1String(e.Caption),
                                     QRect(col[i % 3], 226 + (i / 3) * 50, 110, 44), L::elPictureLeft, e.LineStart,
                                     e.LineEnd);
        b->SetFill(Qt::white);
        const TQMEffectsType effect = e.Effect;
        // INTENSIFY has no slider and uses its own handler.
        if (effect == QMINTENSIFY)
            connect(b, &QAbstractButton::clicked, this, &TAcquirePage::EnhanceSmoothClick);
        else
            connect(b, &QAbstractButton::clicked, this, [this, effect] { CheckQMEffects(effect); });
        FEffectButtons << b;
    }

    // --- the effect sliders: one for the stepped effects and sharpness,
    // one per channel for hue (green first)
    FTrackBar = new TEffectSlider(this, QStringLiteral("AcquireTrackBar"), 1);
    FTrackBar1 = new TEffectSlider(this, QStringLiteral("AcquireTrackBar1"), 2);
    FTrackBar2 = new TEffectSlider(this, QStringLiteral("AcquireTrackBar2"), 3);
    for (TEffectSlider* s : {FTrackBar, FTrackBar1, FTrackBar2}) {
        s->setGeometry(58, 334, 244, 44);
        const int tag = s->Tag();
        // Every value change, whether by the user or by setValue, goes through OnSliderChanged,
        // which ignores it while the sliders are detached.
        connect(s, &QSlider::valueChanged, this, [this, tag] { OnSliderChanged(tag); });
        FControls.insert(s->objectName(), s);
        s->hide();
    }
    FTrackBtnLayout = new QWidget(this);
    FTrackBtnLayout->setObjectName(QStringLiteral("AcquireTrackBtnLayout"));
    FTrackBtnLayout->setGeometry(12, 334, 336, 44);
    // Minus and plus step the first slider by one; its valueChanged then reaches the editor like a
    // drag.
    auto nudge = [this](const char* name, const QString& caption, QRect at, int by) {
        auto* b = new TEditorButton(FTrackBtnLayout, QLatin1String(name), {}, caption, L::elCaptionOnly);
        b->setFont(Theme::DesignFont(18, true));
        b->SetFill(Qt::white);
        b->setGeometry(at);
        connect(b, &QAbstractButton::clicked, this, [this, by] { FTrackBar->setValue(FTrackBar->value() + by); });
        FControls.insert(b->objectName(), b);
    };
    nudge("AcquireTrackMinus", QString(QChar(0x2212)), QRect(0, 4, 40, 36), -1);
    nudge("AcquireTrackPlus", QStringLiteral("+"), QRect(296, 4, 40, 36), 1);
    FTrackBtnLayout->hide();
    for (TEffectSlider* s : {FTrackBar, FTrackBar1, FTrackBar2})
        s->raise(); // over the layout of the nudge buttons around them
    FTrackHueBtnLayout = new QWidget(this);
    FTrackHueBtnLayout->setObjectName(QStringLiteral("AcquireTrackHueBtnLayout"));
    FTrackHueBtnLayout->setGeometry(90, 382, 180, 36);
    struct TChannel {
        const char* Name;
        const char* Colour;
        int Tag;
    };
    // Shown red, green and blue from the left, but the tags follow the sliders, so green is 1.
    const TChannel channels[] = {{"HueRedImage", "#FF0000", 2}, {"HueGreenImage", "#008000", 1}, {"HueBlueImage", "#0000FF", 3}};
    for (int i = 0; i < 3; ++i) {
        auto* b = new QPushButton(FTrackHueBtnLayout);
        b->setObjectName(QLatin1String(channels[i].Name));
        b->setGeometry(12 + i * 60, 4, 28, 28);
        b->setCursor(Qt::PointingHandCursor);
        b->setFocusPolicy(Qt::NoFocus);
        b->setCheckable(true);
        b->setStyleSheet(QStringLiteral("QPushButton{background:%1;border:3px solid white;border-radius:14px;}"
                                        "QPushButton:checked{border:3px solid %2;}")
                             .arg(QLatin1String(channels[i].Colour), Theme::Css(Theme::Outline)));
        const int tag = channels[i].Tag;
        connect(b, &QPushButton::clicked, this, [this, tag] { HueChannelClick(tag); });
        FControls.insert(b->objectName(), b);
    }
    FTrackHueBtnLayout->hide();
    FControls.insert(FTrackBtnLayout->objectName(), FTrackBtnLayout);
    FControls.insert(FTrackHueBtnLayout->objectName(), FTrackHueBtnLayout);

    // --- the sub-page buttons
    struct TBottom {
        const char* Name;
        const char* Picture;
        const char* Caption;
        TCurrentAcquireSubTab Tab;
    };
    // The order must match the order array in ApplySubTab, which highlights by index.
    const TBottom bottoms[] = {
        {"StudioBtn", "editor-studio.svg", "Studio", casStudio},
        {"AcquireBtn", "editor-acquire.svg", "Acquire", casAcquire},
        {"PositionBtn", "editor-position.svg", "Position", casPosition},
        {"EnhanceBtn", "editor-enhance.svg", "Enhance", casEnhance},
    };
    for (int i = 0; i < 4; ++i) {
        const TBottom& b = bottoms[i];
        TEditorButton* button = AddButton(QLatin1String(b.Name), QLatin1String(b.Picture), QLatin1String(b.Caption),
                                          QRect(12 + i * 86, 424, 80, 48), L::elPictureAbove);
        button->SetFill(Qt::white);
        const TCurrentAcquireSubTab tab = b.Tab;
        // Studio saves through the host and does more than switch tabs.
        if (tab == casStudio) {
            button->setToolTip(QStringLiteral("Save the face and stay with your faces"));
            connect(button, &QAbstractButton::clicked, this, &TAcquirePage::StudioLayoutClick);
        } else {
            connect(button, &QAbstractButton::clicked, this, [this, tab] {
                // Leaving for another tab clears the chosen effect's fill and detaches the sliders
                // before the editor switches.
                ClearQMEffectsButton();
                ClearTrackBars();
                SetCurrentAcquireSubTab(tab);
            });
        }
        FBottomButtons << button;
    }

    auto* cancel = new TQMRectangle(this, QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("AcquireTabCancelBtn"));
    cancel->SetFill(Qt::white);
    cancel->SetTextColor(Theme::Ink);
    cancel->setFont(Theme::DesignFont(14, true));
    cancel->setGeometry(88, 482, 86, 34);
    // Cancel is handled by Image36Click.
    connect(cancel, &QAbstractButton::clicked, this, &TAcquirePage::Image36Click);
    auto* save = new TQMRectangle(this, QStringLiteral("Save"));
    save->setObjectName(QStringLiteral("ImageEditorSaveBtn"));
    save->setFont(Theme::DesignFont(14, true));
    save->setGeometry(186, 482, 86, 34);
    connect(save, &QAbstractButton::clicked, this, &TAcquirePage::ImageEditorSaveBtnClick);
    FControls.insert(cancel->objectName(), cancel);
    FControls.insert(save->objectName(), save);

    // --- the two menus of the window's menu button
    FImportMenu = BuildMenu(QStringLiteral("ImportMenuRectangle"),
                            {QLatin1String(kMainMenu), QLatin1String(kDeviceEntry), QLatin1String(kCameraEntry),
                             QLatin1String(kSharedEntry), QLatin1String(kInternetEntry), QLatin1String(kClipboardEntry),
                             QLatin1String(kGuideEntry)},
                            {[this] { MainMenuClick(); }, [this] { AcquireCloudClick(); },
                             [this] { AcquireCameraClick(); }, [this] { AcquireClipboardClick(); },
                             [this] { AcquireTagClick(); }, [this] { AcquireClipboard2Click(); },
                             [this] { AcquireGuideClick(); }});
    // the entries for arrows, zoom and rotate only name their buttons
    FPositionMenu = BuildMenu(QStringLiteral("PositionMenuRectangle"),
                              {QLatin1String(kMainMenu), QLatin1String(kArrowsEntry), QLatin1String(kZoomEntry),
                               QLatin1String(kRotateEntry), QLatin1String(kFlipEntry), QLatin1String(kCropEntry)},
                              {[this] { MainMenuClick(); }, {}, {}, {}, [this] { PositionFlipClick(); },
                               [this] { PositionCropClick(); }});
    FControls.insert(FImportMenu->objectName(), FImportMenu);
    FControls.insert(FPositionMenu->objectName(), FPositionMenu);
}

void TAcquirePage::HoldButton(TEditorButton* button, TAcquireEditor::THoldAction action)
{
    // Zoom buttons mark the ZOOM caption as the active control; the arrows mark nothing.
    const bool zoom = action == TAcquireEditor::haZoomIn || action == TAcquireEditor::haZoomOut;
    connect(button, &QAbstractButton::pressed, this, [this, action, zoom] {
        HideMenus();
        // Without a picture a press does nothing.
        if (!FEditor.HasPicture())
            return;
        if (zoom)
            SetImageEditorActiveControl(Control(QStringLiteral("PositionZoomText")));
        FEditor.HoldStart(action);
    });
    // Releasing the button, or the pointer leaving it, stops the hold, so steps never keep running
    // after the pointer has gone.
    connect(button, &QAbstractButton::released, &FEditor, &TAcquireEditor::HoldStop);
    connect(button, &TEditorButton::PointerLeft, &FEditor, &TAcquireEditor::HoldStop);
}

// ---- showing -------------------------------------------------------------------

QWidget* TAcquirePage::Control(const QString& name) const { return FControls.value(name); }

TEffectSlider* TAcquirePage::Slider(int tag) const
{
    // Tag 2 gives FTrackBar1, tag 3 FTrackBar2 and any other tag FTrackBar.
    return tag == 2 ? FTrackBar1 : (tag == 3 ? FTrackBar2 : FTrackBar);
}

QString TAcquirePage::ScaleLabelText() const { return FLabelScalePercents->text(); }

bool TAcquirePage::ScaleLabelVisible() const { return !FLabelScalePercents->isHidden(); }

void TAcquirePage::ShowFrame()
{
    FFrame->update();
    // The placeholder shows exactly when there is no picture.
    FEmptyImage->setVisible(!FEditor.HasPicture());
    // Only on Acquire does the frame decide the label; on other tabs ApplySubTab and the effect
    // handlers set it.
    if (FEditor.SubTab() == casAcquire)
        FLabelScalePercents->setVisible(FEditor.HasPicture());
}

void TAcquirePage::ShowLabel(const QString& text) { FLabelScalePercents->setText(text); }

void TAcquirePage::ApplySubTab(TCurrentAcquireSubTab tab)
{
    HideMenus();
    const bool enhance = tab == casEnhance || tab == casTrackBarEnhance;
    for (QWidget* w : FSources)
        w->setVisible(tab == casAcquire);
    for (QWidget* w : FPositionControls)
        w->setVisible(tab == casPosition);
    for (TEditorButton* b : FEffectButtons)
        b->setVisible(enhance);
    Control(QStringLiteral("StudioNote"))->setVisible(tab == casStudio);
    // Outside the slider mode all sliders and their button rows are hidden; in it, CheckQMEffects
    // decides which ones show.
    if (tab != casTrackBarEnhance) {
        for (QWidget* w : {static_cast<QWidget*>(FTrackBar), static_cast<QWidget*>(FTrackBar1),
                           static_cast<QWidget*>(FTrackBar2), FTrackBtnLayout, FTrackHueBtnLayout})
            w->hide();
    }
    // The slider mode still highlights the Enhance button.
    const TCurrentAcquireSubTab highlighted = tab == casTrackBarEnhance ? casEnhance : tab;
    const TCurrentAcquireSubTab order[] = {casStudio, casAcquire, casPosition, casEnhance};
    for (int i = 0; i < 4; ++i)
        FBottomButtons[i]->SetFill(order[i] == highlighted ? kSubTabFill : QColor(Qt::white));
    // On Acquire the label shows the scale when there is a picture; in the slider mode it is left
    // to CheckQMEffects; on other tabs it is hidden.
    if (tab == casAcquire) {
        FLabelScalePercents->setText(FEditor.ScalePercentText());
        FLabelScalePercents->setVisible(FEditor.HasPicture());
    } else if (tab != casTrackBarEnhance) {
        FLabelScalePercents->hide();
    }
    update();
}

void TAcquirePage::SetImageEditorActiveControl(QWidget* control)
{
    HideMenus();
    // When FActive no longer holds an editor button, nothing is unmarked.
    if (auto* old = qobject_cast<TEditorButton*>(FActive.data()))
        old->SetActiveLine(false);
    FActive = control;
    // Only editor buttons draw an active line; other widgets are remembered without one.
    if (auto* now = qobject_cast<TEditorButton*>(control))
        now->SetActiveLine(true);
    update();
}

// ---- as the window uses the page -----------------------------------------------

void TAcquirePage::PrepareAcquireTab()
{
    HideMenus();
    ShowFrame();
}

void TAcquirePage::SetCurrentAcquireSubTab(TCurrentAcquireSubTab tab)
{
    // The editor signals only a real change, so ApplySubTab is also called here to refresh on a
    // repeated choice.
    FEditor.SetCurrentAcquireSubTab(tab);
    ApplySubTab(tab);
}

void TAcquirePage::AssignFullImage(const QImage& image)
{
    // A null image empties the frame; any other is taken as a new picture from a source.
    if (image.isNull())
        FEditor.ClearPicture();
    else
        FEditor.AddImageFromLibraryActionDidFinishTaking(image);
    ShowFrame();
}

void TAcquirePage::ClearFrame()
{
    FEditor.ClearPicture();
    ShowFrame();
}

void TAcquirePage::ClearHistory()
{
    FEditor.ClearTransformationHistory();
    ClearQMEffectsButton();
    ClearTrackBars();
}

void TAcquirePage::HideMenus()
{
    // The null checks let this run whether or not the menus have been built.
    if (FImportMenu)
        FImportMenu->hide();
    if (FPositionMenu)
        FPositionMenu->hide();
}

void TAcquirePage::ToggleMenu()
{
    // Only Acquire and Position have a menu; on other tabs the toggle does nothing.
    QWidget* menu = SubTab() == casAcquire ? FImportMenu : (SubTab() == casPosition ? FPositionMenu : nullptr);
    if (!menu)
        return;
    // The chosen menu's state is read before both are hidden, so a second toggle closes it and the
    // other menu never stays open beside it.
    const bool show = menu->isHidden();
    HideMenus();
    menu->setVisible(show);
    menu->raise();
}

QRectF TAcquirePage::SourceRect(const QString& source) const
{
    QWidget* w = Control(source);
    // Only controls among the sources answer; any other name gives an empty rectangle.
    return w && FSources.contains(w) ? QRectF(w->geometry()) : QRectF();
}

QImage TAcquirePage::SourcePicture(const QString& source) const
{
    QWidget* w = Control(source);
    return w && FSources.contains(w) ? w->grab().toImage() : QImage();
}

void TAcquirePage::RunSource(const QString& source)
{
    // Only source buttons can be clicked this way; the note label and unknown names are ignored.
    if (auto* b = qobject_cast<QAbstractButton*>(Control(source)); b && FSources.contains(b))
        b->click();
}

// ---- sources -------------------------------------------------------------------

QWidget* TAcquirePage::Host() const { return FHost.HostWindow(); }

void TAcquirePage::HideHost()
{
    QWidget* host = Host();
    // Whether the host was visible is kept, so ShowHostAgain shows only a window that was showing
    // before.
    FHostWasVisible = host && host->isVisible();
    // A TBaseForm hides through its own timer; any other host is hidden at once.
    if (auto* form = qobject_cast<TBaseForm*>(host))
        form->HideOnTimer();
    else if (host)
        host->hide();
}

void TAcquirePage::ShowHostAgain()
{
    if (QWidget* host = Host(); host && FHostWasVisible)
        host->show();
}

void TAcquirePage::AcquireCloudClick()
{
    SetImageEditorActiveControl(Control(QStringLiteral("AcquireCloud")));
    // The window hides while the picker is open and comes back after it closes.
    HideHost();
    // The picker opens in the user's pictures folder, and a chosen file goes through
    // OnImportImageFile while the picker is still open.
    RunFilePicker(atImageImport, QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
                  [this](TExplorerForm* sender) { OnImportImageFile(sender); });
    ShowHostAgain();
}

void TAcquirePage::RunFilePicker(TActionType type, const QString& folder, std::function<void(TExplorerForm*)> onSelected,
                                 const std::function<int(QDialog&)>& exec)
{
    auto* picker = new TExplorerForm;
    picker->SetActionType(type);
    picker->OnFileSelected = std::move(onSelected);
    picker->SetCustomPath(folder);
    // exec returns when the picker closes, and the picker is then released with FreeForm.
    exec(*picker);
    FreeForm(picker);
}

QString TAcquirePage::ImportQuestion(const QString& file, bool toPersonal)
{
    // the lists as the faces window names them
    return QFileInfo(file).fileName()
        + (toPersonal ? QStringLiteral(" will be imported to Familiar?") : QStringLiteral(" will be imported to LookALikes?"));
}

void TAcquirePage::OnImportImageFile(TExplorerForm* picker)
{
    if (!picker)
        return;
    const QString file = picker->SelectedFile();
    // A No leaves the picker open to choose again.
    if (!AskImport(picker, ImportQuestion(file, FHost.ImportsToPersonal())))
        return;
    // Only a picture that was read closes the picker; an unreadable file shows a message and
    // leaves it open.
    if (ImportImageFile(file))
        picker->SetNeedClose(true);
    else
        ShowPlainMessage(QLatin1String(kNotValidImage));
}

void TAcquirePage::SetGalleryPicture(const QString& path, int orient)
{
    // The picture is taken later through AfterGalleryTimer, and a second call before then replaces
    // the path.
    FGalleryPath = path;
    FGalleryOrient = orient;
    FCustomTimer->Start(100);
}

void TAcquirePage::AfterGalleryTimer()
{
    FCustomTimer->Stop();
    if (FGalleryPath.isEmpty())
        return;
    // The path is emptied as it is taken, so a timer run with no new path does nothing.
    const QString path = std::exchange(FGalleryPath, QString());
    if (!FEditor.AfterGallery(path, FGalleryOrient))
        ShowPlainMessage(QLatin1String(kNotValidImage));
    ShowFrame();
}

bool TAcquirePage::ImportImageFile(const QString& fileName)
{
    const bool ok = FEditor.ImportImageFile(fileName);
    ShowFrame();
    return ok;
}

void TAcquirePage::AcquireCameraClick()
{
    SetImageEditorActiveControl(Control(QStringLiteral("AcquireCamera")));
    // The page takes no picture from a camera itself; the hint sends the user to DEVICE or
    // CLIPBOARD.
    FHost.ShowHint(QStringLiteral("Take the picture with a camera or phone, then bring it in from DEVICE or CLIPBOARD"));
}

void TAcquirePage::AcquireClipboardClick()
{
    SetImageEditorActiveControl(Control(QStringLiteral("AcquireClipboard")));
    FHost.ReceiveSharedPack();
}

void TAcquirePage::AcquireTagClick()
{
    SetImageEditorActiveControl(Control(QStringLiteral("AcquireTag")));
    // The search opens only while a face is being edited.
    if (!FHost.IsEditingFace())
        return;
    // A picture search, no sign-in: every value of a destination empty.
    TBrowserValues values;
    values.Url = FaceSearchAddress().trimmed();
    values.AutoLogin = false;
    values.IsLoginMain = false;
    values.LoginType = ltDefault;
    values.BrowseWithoutScript = true;
    // With the companion extension Chrome serves the search; otherwise the
    // program's own browser, over which this window hides. The found
    // picture comes in through CLIPBOARD.
    if (ChromePluginExists() && OpenUrlFromChrome(values.Url)) {
        FHost.ShowHint(QStringLiteral("Copy a picture of the face there, then tap CLIPBOARD"));
        return;
    }
    IInAppBrowserService& browser = InAppBrowser();
    // The in-app browser runs modally over the hidden window, which comes back when it closes.
    browser.Prepare(values);
    HideHost();
    browser.ShowModal(Host());
    ShowHostAgain();
}

void TAcquirePage::AcquireClipboard2Click()
{
    SetImageEditorActiveControl(Control(QStringLiteral("AcquireClipboard2")));
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    QImage picture;
    if (data && data->hasImage())
        picture = qvariant_cast<QImage>(data->imageData());
    QString refusal;
    // A clipboard picture beyond the decode limits is refused with a hint, logged with the reason,
    // and the editor is not touched.
    if (!picture.isNull() && !ImageDecode::IsWithinLimits(picture.size(), &refusal)) {
        LogFileAdd(QStringLiteral("TAcquirePage.AcquireClipboard2Click: ") + refusal);
        FHost.ShowHint(QStringLiteral("The picture on the clipboard is too large"));
        return;
    }
    bool taken = false;
    // An image on the clipboard comes first; only without one are copied file URLs tried in order,
    // and the first local file that reads is taken.
    if (!picture.isNull()) {
        taken = FEditor.AddImageFromLibraryActionDidFinishTaking(picture);
    } else if (data && data->hasUrls()) {
        // a picture file copied in a file manager
        for (const QUrl& url : data->urls())
            if (url.isLocalFile() && FEditor.ImportImageFile(url.toLocalFile())) {
                taken = true;
                break;
            }
    }
    ShowFrame();
    // The hint shows when neither an image nor a readable file was found.
    if (!taken)
        FHost.ShowHint(QStringLiteral("The clipboard holds no picture"));
}

void TAcquirePage::AcquireGuideClick()
{
    SetImageEditorActiveControl(Control(QStringLiteral("AcquireGuide")));
    FHost.ShowGuide();
}

// ---- position ------------------------------------------------------------------

void TAcquirePage::PositionCropClick()
{
    SetImageEditorActiveControl(Control(QStringLiteral("PositionCrop")));
    if (!FEditor.HasPicture())
        return;
    IEyeDetector& detector = EyeDetector();
    // A detector that cannot run gives a warning, and the crop is not tried.
    if (const QString unavailable = CropUnavailableText(detector); !unavailable.isEmpty()) {
        ShowWarningMessage(unavailable);
        return;
    }
    // Each outcome except coEyes and coNoPicture leaves a hint held for kCropHintHoldMs; coEyes
    // needs none since the frame has already moved.
    switch (FEditor.CropOnEyes(detector)) {
    case TAcquireEditor::coEyes:
        break;
    case TAcquireEditor::coFaceBox:
        FHost.ShowHint(QLatin1String(kCropNotice), kCropHintHoldMs);
        break;
    case TAcquireEditor::coNoFace:
        FHost.ShowHint(QStringLiteral("No face found. Use Zoom and the arrows."), kCropHintHoldMs);
        break;
    case TAcquireEditor::coNotFramed:
        FHost.ShowHint(QStringLiteral("The picture is too small around this face to frame it. Use a larger picture, "
                                      "or Zoom."),
                       kCropHintHoldMs);
        break;
    case TAcquireEditor::coTooSmall:
        FHost.ShowHint(FramePlacement::FaceTooSmallText(), kCropHintHoldMs);
        break;
    case TAcquireEditor::coUnchanged:
        FHost.ShowHint(QStringLiteral("CROP finds this face framed as it is. Use Zoom and the arrows to frame it "
                                      "closer."),
                       kCropHintHoldMs);
        break;
    case TAcquireEditor::coNoPicture:
        break;
    }
}

void TAcquirePage::PositionRotateLeftClick()
{
    // Both turns mark the ROTATE caption, which names the pair.
    SetImageEditorActiveControl(Control(QStringLiteral("PositionRotateText")));
    FEditor.RotateLeft(true);
}

void TAcquirePage::PositionRotateRightClick()
{
    SetImageEditorActiveControl(Control(QStringLiteral("PositionRotateText")));
    FEditor.RotateRight(true);
}

void TAcquirePage::PositionFlipClick()
{
    HideMenus();
    FEditor.Flip(true);
}

// ---- enhance -------------------------------------------------------------------

void TAcquirePage::ClearQMEffectsButton()
{
    HideMenus();
    for (TEditorButton* b : FEffectButtons)
        b->SetFill(Qt::white);
}

void TAcquirePage::ClearTrackBars()
{
    // Detaching is all this does: the sliders keep their values, but their changes stop reaching
    // the editor until CheckQMEffects attaches them again.
    FSlidersAttached = false;
}

void TAcquirePage::CheckQMEffects(TQMEffectsType effect)
{
    if (!FEditor.HasPicture())
        return;
    // The sliders are detached first, so setting them to 0 below sends no values to the new
    // engine.
    ClearQMEffectsButton();
    ClearTrackBars();
    FEditor.CheckQMEffects(effect); // enters casTrackBarEnhance
    ApplySubTab(FEditor.SubTab());
    const bool hue = effect == HUE;
    const bool intensify = effect == QMINTENSIFY;
    FTrackBar->setVisible(!intensify);
    // Hue uses its channel buttons in place of the minus and plus row; INTENSIFY shows neither.
    FTrackBtnLayout->setVisible(!intensify && !hue);
    FTrackHueBtnLayout->setVisible(hue);
    FTrackBar1->hide();
    FTrackBar2->hide();
    for (TEffectSlider* s : {FTrackBar, FTrackBar1, FTrackBar2}) {
        s->SetHueMode(hue);
        s->setValue(0);
    }
    if (hue)
        HueChannelClick(1);
    // The label is hidden for hue and INTENSIFY, which have no single percentage.
    FLabelScalePercents->setVisible(!hue && !intensify);
    FLabelScalePercents->setText(FEditor.EffectPercentText());
    // Attached last, after every slider is at 0 and the right one shows.
    if (!intensify)
        FSlidersAttached = true;
    // Index of the effect's button in the order Build made them; any other effect, INTENSIFY
    // included, gives 5.
    const int index = effect == BRIGHTNESS   ? 0
                      : effect == CONTRAST   ? 1
                      : effect == HUE        ? 2
                      : effect == SATURATION ? 3
                      : effect == SHARPNESS  ? 4
                                             : 5;
    FEffectButtons[index]->SetFill(kEffectChosen);
    if (!intensify)
        SetImageEditorActiveControl(FEffectButtons[index]);
}

void TAcquirePage::HueChannelClick(int tag)
{
    for (TEffectSlider* s : {FTrackBar, FTrackBar1, FTrackBar2})
        s->setVisible(s->Tag() == tag);
    // names[t − 1] is the button for tag t: 1 green, 2 red, 3 blue.
    const char* names[] = {"HueGreenImage", "HueRedImage", "HueBlueImage"};
    for (int t = 1; t <= 3; ++t)
        if (auto* b = qobject_cast<QPushButton*>(Control(QLatin1String(names[t - 1]))))
            b->setChecked(t == tag);
}

void TAcquirePage::OnSliderChanged(int tag)
{
    // Changes while detached, such as the resets to 0, are ignored.
    if (!FSlidersAttached)
        return;
    // The slider's Value() is passed on, and the editor holds it between −1 and 1.
    FEditor.SetEffectValue(tag, Slider(tag)->Value());
}

void TAcquirePage::EnhanceSmoothClick()
{
    // Index 5 is INTENSIFY in the order Build made the effect buttons.
    auto* button = FEffectButtons[5];
    SetImageEditorActiveControl(button);
    if (!FEditor.HasPicture())
        return;
    button->setEnabled(false); // no second click while the work runs
    ClearQMEffectsButton();
    ClearTrackBars();
    // Each click intensifies once more and records one undo step.
    FEditor.EnhanceSmooth();
    ApplySubTab(FEditor.SubTab());
    FTrackBar->hide();
    FTrackBtnLayout->hide();
    FTrackHueBtnLayout->hide();
    FLabelScalePercents->hide();
    button->SetFill(kEffectChosen);
    button->setEnabled(true);
}

// ---- saving, studio, cancel, main menu -------------------------------------------

void TAcquirePage::ImageEditorSaveBtnClick()
{
    ClearQMEffectsButton();
    ClearTrackBars();
    // The host does the save; the page only clears the effect state first.
    FHost.SaveFace();
}

void TAcquirePage::StudioLayoutClick()
{
    ClearQMEffectsButton();
    ClearTrackBars();
    SetCurrentAcquireSubTab(casStudio);
    // The tab switches to Studio before the host saves.
    FHost.StudioSave();
}

void TAcquirePage::Image36Click()
{
    // Face counts are refreshed before the cancel, whatever it does.
    FHost.RefreshFaceCounts();
    ClearQMEffectsButton();
    ClearTrackBars();
    // The editor decides by sub-tab: one step taken back, a return to Enhance, or an emptied
    // editor.
    const TAcquireEditor::TCancelOutcome outcome = FEditor.Cancel();
    ApplySubTab(FEditor.SubTab());
    ShowFrame();
    // Only an emptied editor makes the host leave it.
    if (outcome == TAcquireEditor::ccEditorEmptied)
        FHost.LeaveEditor();
}

void TAcquirePage::MainMenuClick()
{
    // Everything is dropped without saving before the host shows the main menu.
    FEditor.Reset();
    ShowFrame();
    FHost.MainMenu();
}

} // namespace qm
