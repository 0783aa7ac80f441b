/*
 * Runs the faces window: a page stack of Add, editor, import/export and settings pages under one
 * top bar. Pages are changed through SelectTab, which runs MainTabControlChange to set the arrows
 * and buttons and to prepare pages. An edit starts in StartEdit, which keeps the face, the tab to
 * return to and a finish callback until SaveEditedFace or CancelEdit ends it. Three UI-clock
 * timers drive the deferred work after the first show, the first-run hint and grid zoom. Shift and
 * Ctrl are tracked from key events and from every pointer press on the page.
 */
#include "pictures/faces/BaseMainForm.h"
#include "challenge/ChallengeModel.h"
#include "challenge/lock/ChallengeRunner.h"
#include "challenge/settings/FaceChallengeForm.h"
#include "core/LogFile.h"
#include "core/ErrorReporter.h"
#include "core/model/Model.h"
#include "core/ui/DesignLabel.h"
#include "core/ui/DialogForm.h"
#include "core/ui/DialogRoutines.h"
#include "core/ui/HelpForm.h"
#include "core/ui/ModalResults.h"
#include "core/ui/ScaledArea.h"
#include "core/ui/ScreenRoutines.h"
#include "core/ui/Theme.h"
#include "core/ui/TopBar.h"
#include "core/ui/UiPictures.h"
#include "pictures/faces/FaceGridView.h"
#include "pictures/faces/HintOverlay.h"
#include "pictures/faces/ImpExpWindow.h"
#include "pictures/faces/PageButton.h"
#include "pictures/faces/SplashSettingsPage.h"
#include "pictures/impexp/ImpExpPage.h"
#include "pictures/tags/TagEditorForm.h"

#include <QCoreApplication>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QStackedWidget>
#include <cmath>

namespace qm {

// Set only at the end of the constructor; the QPointer turns null by itself when the window is
// destroyed.
QPointer<TBaseMainForm> BaseMainForm;
// Counts constructions and is never decreased here.
int TBaseMainForm::CreatedCount = 0;

std::function<int(QWidget*, const QString&)> TBaseMainForm::Ask = [](QWidget*, const QString& question) {
    // the faces window stays up under the question (hiding a window that
    // runs modally would end its showing)
    return ShowDialogYesNo({}, nullptr, question, {});
};

// Asks the same question as Ask, but through its own dialog, which starts with Yes unchecked.
std::function<int(QWidget*, const QString&)> TBaseMainForm::AskNoFirst = [](QWidget*, const QString& question) {
    return ShowDialogYesNo(
        [question]() -> QDialog* {
            auto* dialog = new TDialogForm;
            dialog->TextLabel()->setText(question);
            dialog->SetYesChecked(false);
            return dialog;
        },
        nullptr, question, {});
};

// These hooks are static, so replacing one changes how every faces window asks its questions or
// runs the tag dialog.
std::function<int(TTagEditorForm&)> TBaseMainForm::RunTagDialog = [](TTagEditorForm& dialog) { return dialog.exec(); };

namespace {
void StylePanel(QWidget* w, const QColor& fill, const QColor& stroke, int strokeWidth)
{
    // A plain QWidget paints a style-sheet background only with WA_StyledBackground. The selector
    // uses the object name so child widgets do not inherit the border.
    w->setAttribute(Qt::WA_StyledBackground);
    w->setStyleSheet(QStringLiteral("#%1{background:%2;border:%3px solid %4;border-radius:8px;}")
                         .arg(w->objectName(), Theme::Css(fill))
                         .arg(strokeWidth)
                         .arg(Theme::Css(stroke)));
}
} // namespace

TBaseMainForm::TBaseMainForm(QWidget* parent)
    : TBaseForm(parent, QStringLiteral("BaseMainForm")), FPage(Model::LibraryManager())
{
    ++CreatedCount;
    setWindowTitle(QStringLiteral("Quillmere"));
    IUiClock& clock = UiClock();
    FCustomTimer = clock.CreateTimer();
    FCustomTimer->SetHandler([this] { AfterShowTimer(); });
    FCustomTimer2 = clock.CreateTimer();
    FCustomTimer2->SetHandler([this] { UpdateHints(); });
    FEffectTimer = clock.CreateTimer();
    FEffectTimer->SetHandler([this] { TimerGridZoom(); });

    // The page area is widened or heightened to the window's proportions;
    // the 360 x 527 design sits in its middle.
    FScaledPage = BuildDesign(true);
    FPageRoot = new QWidget(FScaledPage);
    FPageRoot->setObjectName(QStringLiteral("DesignLayout"));
    FPageRoot->resize(360, 527);
    FPageRoot->show(); // the page is already up: children placed by hand are shown by hand
    // Each resize of the page area recentres the design in eventFilter.
    FScaledPage->installEventFilter(this);
    FTabs = new QStackedWidget(FPageRoot);
    FTabs->setObjectName(QStringLiteral("MainTabControl"));
    FTabs->setGeometry(0, 0, 360, 527);
    FTabs->setStyleSheet(QStringLiteral("QStackedWidget{background:transparent;}"));
    FTabs->show();
    auto newTab = [this](const char* name) {
        auto* tab = new QWidget;
        tab->setObjectName(QLatin1String(name));
        FTabs->addWidget(tab);
        return tab;
    };
    FBlankTab = newTab("BlankTab"); // current while the window is built
    FAddTab = newTab("AddTab");
    FAcquireTab = newTab("AcquireTab");
    FImpExpTab = newTab("ImpExpTab");
    FSplashSettingsTab = newTab("SplashSettingsTab");

    BuildAddTab(FAddTab);

    FEditor = CreateFaceEditorPage(*this);
    // The editor widget is placed on its tab only when the page provides one.
    if (QWidget* editor = FEditor->Widget()) {
        editor->setParent(FAcquireTab);
        editor->setGeometry(0, 0, 360, 527);
        editor->show();
    }

    FImpExpPage = new TImpExpPage(FImpExpTab, *this);

    FSettings = new TSplashSettingsPage(FSplashSettingsTab, this);
    FSettings->move(0, 0);
    // The settings page asks through the static Ask hook, with this window as parent.
    FSettings->Ask = [this](const QString& q) { return Ask(this, q); };
    // Reads Ctrl at the moment of the call.
    FSettings->CtrlHeld = [this] { return FCtrlPressed; };
    FSettings->UpdateUserSplashScreen();

    BuildFrameButtons();

    // the drag layer over the whole page, and the picture it carries
    FMoveArea = new QWidget(FPageRoot);
    FMoveArea->setObjectName(QStringLiteral("BGMoveArea"));
    FMoveArea->setGeometry(0, 0, 360, 527);
    // The drag layer and its picture let mouse events through to the page beneath.
    FMoveArea->setAttribute(Qt::WA_TransparentForMouseEvents);
    FMoveArea->hide();
    FMoveImage = new QLabel(FPageRoot);
    FMoveImage->setObjectName(QStringLiteral("BGMoveAreaImage"));
    FMoveImage->setAttribute(Qt::WA_TransparentForMouseEvents);
    FMoveImage->setScaledContents(true);
    FMoveImage->resize(65, 65);
    FMoveImage->setStyleSheet(QStringLiteral("border:2px solid white;"));
    FMoveImage->hide();

    // The overlay spans the whole scaled area, not only the 360 x 527 design.
    FHintOverlay = new THintOverlay(FScaledPage, *this);
    FHintOverlay->setGeometry(FScaledPage->rect());
    FHintOverlay->hide();

    // the top bar: back, forward (offered on the Add, pack and settings
    // pages), and the title picture
    TTopBar* bar = TopBar();
    connect(bar->NavLeft(), &TClickArea::Clicked, this, [this] { NavLeftBtnClick(true); });
    connect(bar->NavRigth(), &TClickArea::Clicked, this, [this] { NavRigthBtnClick(true); });
    connect(bar->TitleImage(), &TClickArea::Clicked, this, [this] { TopBGImageClick(); });

    // modifier keys come with every pointer event of the page
    ScaledArea()->viewport()->installEventFilter(this);

    LogFileAdd(QStringLiteral("TBaseMainForm.FormCreate"));
    FSettings->ClearFigures();
    // Cleared before SelectTab so the first page change prepares the Add page.
    FAddTabPrepared = false;
    // Set directly, without MainTabControlChange, so the SelectTab below sees a real change and
    // runs it.
    FTabs->setCurrentWidget(FBlankTab);
    FIsShowed = false;
    FShiftPressed = FCtrlPressed = false;
    SelectTab(FAddTab);
    FinishCreate();
    // Published only once the window is fully built.
    BaseMainForm = this;
}

TBaseMainForm::~TBaseMainForm()
{
    LogFileAdd(QStringLiteral("TBaseMainForm.FormDestroy"));
    // The timer handlers capture this, so they are stopped before the members go.
    FEffectTimer->Stop();
    FCustomTimer->Stop();
    FCustomTimer2->Stop();
}

// ---- pages -----------------------------------------------------------------

QWidget* TBaseMainForm::ActiveTab() const { return FTabs->currentWidget(); }

QWidget* TBaseMainForm::TabByName(const QString& name) const
{
    // Matched by object name; an unknown name gives null.
    for (QWidget* tab : {FAddTab, FAcquireTab, FImpExpTab, FSplashSettingsTab, FBlankTab})
        if (tab->objectName() == name)
            return tab;
    return nullptr;
}

void TBaseMainForm::SelectTab(QWidget* tab)
{
    // Null, or the page already shown, does nothing, and MainTabControlChange does not run.
    if (!tab || tab == ActiveTab())
        return;
    FTabs->setCurrentWidget(tab);
    MainTabControlChange();
}

void TBaseMainForm::MainTabControlChange()
{
    UpdateControls();
    QWidget* active = ActiveTab();
    if (active == FAddTab)
        DefaultSizeGrids();
    // Runs on the very first page change, whichever page it shows, and otherwise once when Add is
    // first reached. FAddTabPrepared is not reset here, so later visits skip this.
    if (!FFirstPageChangeDone || (!FAddTabPrepared && active == FAddTab)) {
        FAddTabPrepared = true;
        try {
            Model::LibraryManager().PrepareAddFaceImages();
        } catch (...) {
            // the page is prepared anyway
        }
        PrepareAddTab();
        FFirstPageChangeDone = true;
    }
    if (active == FSplashSettingsTab)
        ShowStatistics();
    if (active == FImpExpTab)
        FImpExpPage->SetCurrentImpExpMode(catPersonal);
    // The hint is armed on the editor page only when FHint.ShouldArm accepts the current personal
    // face count.
    if (active == FAcquireTab && FHint.ShouldArm(Model::LibraryManager().GetPersonalCount()))
        ArmHint();
}

void TBaseMainForm::UpdateControls()
{
    QWidget* active = ActiveTab();
    // Back is offered on all four pages and forward on Add, import/export and settings; the blank
    // page offers neither.
    const bool left = active == FSplashSettingsTab || active == FAcquireTab || active == FAddTab || active == FImpExpTab;
    const bool right = active == FAddTab || active == FImpExpTab || active == FSplashSettingsTab;
    // For back, only the picture is hidden while the button itself is disabled, which is why
    // NavLeftVisible checks the picture.
    TopBar()->NavLeft()->Picture()->setVisible(left);
    TopBar()->NavLeft()->setEnabled(left);
    TopBar()->NavRigth()->setVisible(right);
    FHelpImage->setVisible(active == FAddTab || active == FAcquireTab || active == FSplashSettingsTab);
    FSettingsBtn->setVisible(active == FAcquireTab || active == FSplashSettingsTab);
    HideMenus();
}

// isVisibleTo gives the same answer whether or not the window itself is shown yet.
bool TBaseMainForm::NavLeftVisible() const { return TopBar()->NavLeft()->Picture()->isVisibleTo(TopBar()->NavLeft()); }
bool TBaseMainForm::NavRigthVisible() const { return TopBar()->NavRigth()->isVisibleTo(TopBar()); }

void TBaseMainForm::BuildFrameButtons()
{
    FHelpImage = new TPageButton(FPageRoot, QStringLiteral("HelpImage"), QStringLiteral("question.svg"), QString());
    FHelpImage->setGeometry(326, 7, 28, 28);
    connect(static_cast<TPageButton*>(FHelpImage), &QAbstractButton::clicked, this, [this] { HelpImageClick(); });
    FSettingsBtn = new TPageButton(FPageRoot, QStringLiteral("SettingsBtn"), QStringLiteral("menu.svg"), QString());
    FSettingsBtn->setGeometry(294, 7, 28, 28);
    connect(static_cast<TPageButton*>(FSettingsBtn), &QAbstractButton::clicked, this, [this] { SettingsBtnClick(); });

    FLogsRectangle = new QWidget(FPageRoot);
    FLogsRectangle->setObjectName(QStringLiteral("LogsRectangle"));
    StylePanel(FLogsRectangle, Qt::white, Theme::CardLine, 1);
    FLogsRectangle->setGeometry(214, 38, 140, 40);
    auto* logItem = new TPageButton(FLogsRectangle, QStringLiteral("Layout30"), QString(), QStringLiteral("Log"));
    logItem->setGeometry(4, 4, 132, 32);
    // Choosing Log closes the menu before the settings page shows the log.
    connect(logItem, &QAbstractButton::clicked, this, [this] {
        FLogsRectangle->hide();
        FSettings->ShowLog();
    });
    FLogsRectangle->hide();
}

void TBaseMainForm::HideMenus()
{
    FLogsRectangle->hide();
    if (FEditor)
        FEditor->HideMenus();
}

// ---- showing and the arrows ------------------------------------------------

void TBaseMainForm::FormShow()
{
    TBaseForm::FormShow();
    LogFileAdd(QStringLiteral("TBaseMainForm.FormShow"));
    // The deferred work runs once per window; later shows only log.
    if (FIsShowed)
        return;
    FIsShowed = true;
    FCustomTimer->Start(100);
}

void TBaseMainForm::AfterShowTimer()
{
    // Stopped on its first tick, so it acts as a one-shot 100 ms delay after the first show.
    FCustomTimer->Stop();
    ++FAfterShowCount;
    FEditor->SetSubTab(casAcquire);
    SetCurrentAddTabMode(catPersonal);
    FUnlocked = true;
    UpdateUserSplashScreen();
    // A face pack handed to the program: read onto the import page, taken
    // as LookALikes unless the user chooses otherwise there.
    const QString pack = Model::AttachFilePath();
    if (pack.endsWith(QLatin1String(".qmf"))) {
        // The shared path is emptied before importing, while pack keeps its own copy.
        Model::AttachFilePath().clear();
        QCoreApplication::processEvents();
        const bool read = FImpExpPage->ImportZIPFile(pack);
        if (ActiveTab() != FImpExpTab)
            SelectTab(FImpExpTab);
        // The import page is shown even when reading failed, together with the message.
        if (read)
            FImpExpPage->SetCurrentImpExpMode(catCommunity);
        else
            ShowPlainMessage(FImpExpPage->PackNotReadText());
    }
}

void TBaseMainForm::FormClose()
{
    TBaseForm::FormClose();
    LogFileAdd(QStringLiteral("TBaseMainForm.FormClose"));
    setResult(mrOk);
}

void TBaseMainForm::FormDeactivate()
{
    TBaseForm::FormDeactivate();
    if (FHint.Showing())
        StopHint();
    HideMenus();
}

void TBaseMainForm::reject()
{
    // Escape and the system's back key close the window (2)
    done(mrCancel);
}

void TBaseMainForm::BackStep()
{
    // With FNeedCloseAfterWork set, the window closes with mrOk instead of returning to Add.
    if (FNeedCloseAfterWork) {
        done(mrOk);
        return;
    }
    UpdateCountLabelFromAddTab();
    SelectTab(FAddTab);
    FNeedCloseAfterWork = false;
}

void TBaseMainForm::NavLeftBtnClick(bool fromUser)
{
    // A hidden back arrow ignores the click, including a call made from code.
    if (!NavLeftVisible())
        return;
    QWidget* active = ActiveTab();
    if (active == FAddTab) {
        // On Add, back clears any filter and closes the window with mrOk.
        if (FPage.ClearFilter())
            RepaintGrids();
        UpdateCountLabelFromAddTab();
        FNeedCloseAfterWork = false;
        done(mrOk);
    } else if (active == FImpExpTab) {
        // while faces wait, back drops them and the page browses Familiar
        if (Model::LibraryManager().GetForImportCount() > 0) {
            FImpExpPage->ImpExpUndoBtnClick();
        } else {
            BackStep();
        }
    } else if (active == FAcquireTab) {
        // A user click forgets the return tab, so CancelEdit does not switch pages before the
        // window closes. A call from code keeps it, and a cancel then goes back to that tab.
        if (fromUser)
            FLastTab = nullptr;
        bool saved = true;
        // An empty frame is cancelled and saved stays true, so a user click still closes the
        // window.
        if (FEditor->IsFrameEmpty())
            CancelEdit();
        else
            saved = SaveEditedFace();
        // a face that could not be stored stays in the editor
        if (fromUser && saved)
            done(mrOk);
        FNeedCloseAfterWork = false;
    } else if (active == FSplashSettingsTab) {
        // On settings, back saves and then returns to Add.
        SaveBtnClick();
        BackStep();
    } else {
        FNeedCloseAfterWork = false;
    }
}

void TBaseMainForm::NavRigthBtnClick(bool fromUser)
{
    Q_UNUSED(fromUser);
    if (!NavRigthVisible())
        return;
    // A pending return tab takes precedence over the page's own forward action.
    if (FLastTab) {
        QWidget* tab = FLastTab;
        FLastTab = nullptr;
        SelectTab(tab);
        return;
    }
    QWidget* active = ActiveTab();
    if (active == FAddTab || active == FImpExpTab) {
        ShowFaceChallengeForm();
    } else if (active == FSplashSettingsTab) {
        SaveBtnClick();
        // With fewer than 8 personal faces, import/export opens without a challenge.
        if (Model::LibraryManager().GetPersonalCount() < 8) {
            ShowImpExpForm();
            return;
        }
        // a stronger challenge before the vault's contents leave it
        ChallengeSettings::SetCountMode(Model::CurrentSettings, iqm4x6);
        // Guards the callback, since the window may be gone when the challenge finishes.
        QPointer<TBaseMainForm> self(this);
        ChallengeRunner().Run(this, [self](bool passed) {
            if (!self)
                return;
            try {
                // Settings are reloaded in every outcome, before passed is checked.
                Model::LibraryManager().LoadUserSplashScreenSettings();
            } catch (const std::exception& e) {
                LogFileAdd(QStringLiteral("TBaseMainForm.NavRigthBtnClick error: ") + QString::fromUtf8(e.what()));
            }
            if (passed)
                self->ShowImpExpForm();
        });
    }
}

void TBaseMainForm::TopBGImageClick()
{
    QWidget* active = ActiveTab();
    if (active == FSplashSettingsTab)
        SaveBtnClick();
    if (active == FAcquireTab) {
        FEditor->ClearHistory();
        FEditor->ClearFrame();
        // A face never stored (negative ID) is dropped, while a stored face stays referenced.
        if (FAcquireEditedImage && FAcquireEditedImage->ID() < 0)
            FAcquireEditedImage = nullptr;
    }
    // Only the import/export page closes with mrOk here.
    done(active == FImpExpTab ? mrOk : mrCancel);
}

void TBaseMainForm::SettingsBtnClick()
{
    if (ActiveTab() == FSplashSettingsTab) {
        FLogsRectangle->setVisible(!FLogsRectangle->isVisible());
        // Raised so the log menu stays above the page's other children.
        FLogsRectangle->raise();
        return;
    }
    if (ActiveTab() == FAcquireTab)
        FEditor->ToggleMenu();
}

void TBaseMainForm::HelpImageClick()
{
    QWidget* active = ActiveTab();
    // The import/export page, where the button is hidden, maps to htmNone.
    const THTMLMode mode = active == FAcquireTab          ? htmFaces
                           : active == FSplashSettingsTab ? htmFaceChallenge
                           : active == FAddTab            ? htmGallery
                                                          : htmNone;
    THelpForm help;
    help.SetHTMLMode(mode);
    help.exec();
}

int TBaseMainForm::ShowFaceChallengeForm()
{
    try {
        Model::LibraryManager().LoadUserSplashScreenSettings();
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("TBaseMainForm.ShowFaceChallengeForm error: ") + QString::fromUtf8(e.what()));
    }
    UpdateUserSplashScreen();
    int result = mrNone;
    {
        TFaceChallengeForm settings;
        FaceChallengeForm = &settings;
        if (QWidget* focused = focusWidget())
            focused->clearFocus();
        result = settings.exec();
    }
    FaceChallengeForm = nullptr;
    try {
        Model::LibraryManager().LoadUserSplashScreenSettings();
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("TBaseMainForm.ShowFaceChallengeForm error: ") + QString::fromUtf8(e.what()));
    }
    UpdateUserSplashScreen();
    // mrContinue from the dialog opens the settings page.
    if (result == mrContinue)
        SelectTab(FSplashSettingsTab);
    return result;
}

void TBaseMainForm::ShowImpExpForm()
{
    try {
        Model::LibraryManager().LoadUserSplashScreenSettings();
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("TBaseMainForm.ShowImpExpForm error: ") + QString::fromUtf8(e.what()));
    }
    UpdateUserSplashScreen();
    SelectTab(FSplashSettingsTab);
    if (QWidget* focused = focusWidget())
        focused->clearFocus();
    const int result = ImpExpWindow().Show(this);
    if (result == 3) {
        done(mrCancel);
        return;
    }
    FSettings->SetStatusText(QStringLiteral("Challenges"));
}

// ---- keys and modifiers ------------------------------------------------------

void TBaseMainForm::keyPressEvent(QKeyEvent* e)
{
    // Shift and Ctrl are taken as they are at this key event.
    FShiftPressed = e->modifiers().testFlag(Qt::ShiftModifier);
    FCtrlPressed = e->modifiers().testFlag(Qt::ControlModifier);
    TBaseForm::keyPressEvent(e);
}

void TBaseMainForm::keyReleaseEvent(QKeyEvent* e)
{
    // the state after the release: a released Shift or Ctrl no longer counts
    const Qt::KeyboardModifiers held = e->modifiers();
    FShiftPressed = held.testFlag(Qt::ShiftModifier) && e->key() != Qt::Key_Shift;
    FCtrlPressed = held.testFlag(Qt::ControlModifier) && e->key() != Qt::Key_Control;
    // The Back key closes the window and is not passed on.
    if (e->key() == Qt::Key_Back) {
        e->accept();
        done(mrCancel);
        return;
    }
    TBaseForm::keyReleaseEvent(e);
}

bool TBaseMainForm::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == FScaledPage && e->type() == QEvent::Resize) {
        // The design is centred, with the vertical offset held to 0 or more so a short area keeps
        // its top. An area of 400 x 600 puts the design at (20, 36).
        FPageRoot->move((FScaledPage->width() - FPageRoot->width()) / 2,
                        std::max(0, (FScaledPage->height() - FPageRoot->height()) / 2));
        FHintOverlay->setGeometry(FScaledPage->rect());
        FHintOverlay->Sync();
    }
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        // Shift and Ctrl as they are at this very pointer event
        const auto* me = static_cast<QMouseEvent*>(e);
        FShiftPressed = me->modifiers().testFlag(Qt::ShiftModifier);
        FCtrlPressed = me->modifiers().testFlag(Qt::ControlModifier);
        break;
    }
    default: break;
    }
    // The filter itself never consumes an event.
    return TBaseForm::eventFilter(watched, e);
}

void TBaseMainForm::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::ActivationChange && isActiveWindow()) {
        LogFileAdd(QStringLiteral("TBaseMainForm.FormActivate"));
        // Modifiers are reset on activation, so keys released while another window had focus do
        // not stay counted.
        FShiftPressed = FCtrlPressed = false;
        FActivated = true;
    }
    TBaseForm::changeEvent(e);
}

// ---- settings tab ------------------------------------------------------------

void TBaseMainForm::SaveBtnClick() { FSettings->SaveBtnClick(); }

void TBaseMainForm::ShowStatistics()
{
    try {
        // On error the figures shown are left as they were, and the error is logged.
        FSettings->SetFigures(TChallengeStats::LoadACT(LibraryUserDB(), Model::LibraryManager().GetPersonalCount()));
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("TBaseMainForm.ShowStatistics error: ") + QString::fromUtf8(e.what()));
    }
}
void TBaseMainForm::UpdateUserSplashScreen() { FSettings->UpdateUserSplashScreen(); }
bool TBaseMainForm::StoreUserSplashScreenSettings() { return FSettings->StoreUserSplashScreenSettings(); }

// ---- edits -------------------------------------------------------------------

void TBaseMainForm::StartEdit(const TImageObjectPtr& face, bool isNew, std::function<void()> finish)
{
    // The editor is prepared before the face and its picture arrive, and the page is shown last.
    FEditor->PrepareAcquireTab();
    FAcquireEditedImage = face; // an unstored face of an earlier edit goes
    FLastTab = FAddTab;
    FOnAfterAcquireSave = std::move(finish);
    if (!isNew) {
        QImage picture;
        try {
            picture = face->GetImage();
        } catch (const std::exception& e) {
            LogFileAdd(QStringLiteral("TBaseMainForm.EditImage error: ") + QString::fromUtf8(e.what()));
        }
        // When loading threw, an empty picture goes to the editor.
        FEditor->AssignFullImage(picture);
    }
    FEditor->SetSubTab(casAcquire);
    SelectTab(FAcquireTab);
}

void TBaseMainForm::AddPersonalImage()
{
    StartEdit(TFacesPageModel::NewFace(catPersonal), true, [this] { PersonalImageAddFinish(); });
}

void TBaseMainForm::AddCommunityImage()
{
    StartEdit(TFacesPageModel::NewFace(catCommunity), true, [this] { CommunityImageAddFinish(); });
}

void TBaseMainForm::EditPersonalImage(TImageObject* face)
{
    // Only a face the page shares, and of user type, is edited; anything else is ignored.
    if (TImageObjectPtr held = FPage.Shared(face); held && held->AType() == iotUser)
        StartEdit(held, false, [this] { PersonalImageEditFinish(); });
}

void TBaseMainForm::EditCommunityImage(TImageObject* face)
{
    if (TImageObjectPtr held = FPage.Shared(face); held && held->AType() == iotCustom)
        StartEdit(held, false, [this] { CommunityImageEditFinish(); });
}

bool TBaseMainForm::SaveEditedFace()
{
    // Without a face or a picture, the edit is cancelled and reported as not saved.
    if (!FAcquireEditedImage || FEditor->IsFrameEmpty()) {
        CancelEdit();
        return false;
    }
    if (!FEditor->StoreInto(*FAcquireEditedImage)) {
        // StoreToDB has said why; the picture stays in the editor for another
        // try and nothing is finished
        ShowBaseHint(QStringLiteral("The face was not saved"));
        return false;
    }
    if (FOnAfterAcquireSave) {
        // Copied first because the callback ends in FinishEditCommon, which clears
        // FOnAfterAcquireSave while the call is running.
        auto finish = FOnAfterAcquireSave;
        finish();
    }
    return true;
}

void TBaseMainForm::CancelEdit()
{
    UpdateCountLabelFromAddTab();
    FEditor->ClearHistory();
    FEditor->ClearFrame();
    if (FAcquireEditedImage && FAcquireEditedImage->ID() < 0)
        FAcquireEditedImage = nullptr;
    FOnAfterAcquireSave = {};
    // Returns to the tab the edit came from, if any, and forgets it.
    if (FLastTab) {
        QWidget* tab = FLastTab;
        FLastTab = nullptr;
        SelectTab(tab);
    }
}

void TBaseMainForm::FinishEditCommon()
{
    UpdateCountLabelFromAddTab();
    FOnAfterAcquireSave = {};
    FLastTab = nullptr;
    SelectTab(FAddTab);
    FEditor->ClearFrame();
    RepaintGrids();
    update();
}

void TBaseMainForm::PersonalImageAddFinish()
{
    TImageObjectPtr face = std::move(FAcquireEditedImage);
    // Reset explicitly, so no face stays held whatever the pointer type does on a move.
    FAcquireEditedImage = nullptr;
    FPage.PersonalImageAddFinish(face);
    FinishEditCommon();
}

void TBaseMainForm::CommunityImageAddFinish()
{
    TImageObjectPtr face = std::move(FAcquireEditedImage);
    FAcquireEditedImage = nullptr;
    FPage.CommunityImageAddFinish(face);
    FinishEditCommon();
}

void TBaseMainForm::PersonalImageEditFinish()
{
    // The stored face was already updated by StoreInto, so only the reference is dropped.
    FAcquireEditedImage = nullptr;
    FinishEditCommon();
}

void TBaseMainForm::CommunityImageEditFinish()
{
    FAcquireEditedImage = nullptr;
    FinishEditCommon();
}

void TBaseMainForm::ShowFailure(const QString& text)
{
    // An empty text shows nothing.
    if (!text.isEmpty())
        ShowErrorMessage(text);
}

// ---- first-run hint ------------------------------------------------------------

QWidget* TBaseMainForm::Hint1Layout() const { return FHintOverlay; }
QLabel* TBaseMainForm::Label13() const { return FHintOverlay->Label13(); }
QLabel* TBaseMainForm::Label23() const { return FHintOverlay->Label23(); }

void TBaseMainForm::ArmHint()
{
    FHint.Arm(UiClock().NowMs());
    FHintOverlay->Sync();
    FHintOverlay->show();
    FHintOverlay->raise();
    // The hint then advances by polling every 100 ms.
    FCustomTimer2->Start(100);
}

void TBaseMainForm::UpdateHints()
{
    // The timer stops itself and hides the overlay once the hint ends, checked both before and
    // after Advance.
    if (!FHint.Showing()) {
        FCustomTimer2->Stop();
        FHintOverlay->hide();
        return;
    }
    FHint.Advance(UiClock().NowMs());
    FHintOverlay->Sync();
    if (!FHint.Showing()) {
        FCustomTimer2->Stop();
        FHintOverlay->hide();
    }
}

void TBaseMainForm::StopHint()
{
    FCustomTimer2->Stop();
    FHint.End();
    FHintOverlay->hide();
}

void TBaseMainForm::Hint1LayoutTap()
{
    if (!FHint.Showing())
        return;
    // Any tap while the hint shows stops the polling and hides the overlay.
    FHint.Tap();
    FCustomTimer2->Stop();
    FHintOverlay->hide();
}

} // namespace qm
