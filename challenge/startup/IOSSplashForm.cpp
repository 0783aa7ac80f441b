/*
 * Builds the lock-screen design in the tag constructor; the main constructor adds the creation
 * steps on top of it: it registers the form, opens the data module through the replaceable
 * CreateDataModule, places the form and installs the screen lock. Showing raises the backdrop
 * first. FormShow then takes the splash content once and either queues the partner start screen or
 * arms the slide. A press on the grab area starts two 500 ms animations that lift and fade the
 * button, and the end of the lift opens the splash window and hides this form. FSliding blocks
 * repeated presses and keeps resizes from moving the button mid-slide.
 */
#include "challenge/startup/IOSSplashForm.h"
#include "challenge/afterunlock/SplashContentModel.h"
#include "challenge/lock/ChallengeRunner.h"
#include "challenge/lock/ScreenLock.h"
#include "challenge/startup/DataModuleHolder.h"
#include "challenge/startup/LockScreenParts.h"
#include "challenge/startup/PictureView.h"
#include "challenge/startup/SlideAnimation.h"
#include "challenge/startup/SplashForm.h"
#include "core/LogFile.h"
#include "core/ProgramExit.h"
#include "core/ui/Theme.h"
#include "core/ui/WinSplashForm.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace qm {

QPointer<TIOSSplashForm> IOSSplashForm;
// The default passes no argument, so the picture library opens at once rather than on its own
// thread.
std::function<bool()> TIOSSplashForm::CreateDataModule = [] { return EnsureDataModule(); };
std::shared_future<TSplashContent> TIOSSplashForm::PreparedSplashContent;


TIOSSplashForm::TIOSSplashForm(QWidget* parent)
    : TIOSSplashForm(parent, TCopyTag{})
{
    // Set before FormCreate and before any showing, since setVisible, ShowFirst and FormShow act
    // only for the main form.
    FIsMainForm = true;
    IOSSplashForm = this;
    SetMainForm(this);
    FormCreate();
}

TIOSSplashForm::TIOSSplashForm(QWidget* parent, TCopyTag)
    : TBaseForm(parent, QStringLiteral("IOSSplashForm"))
{
    BuildLockDesign();
    FinishCreate();
}

TIOSSplashForm::~TIOSSplashForm()
{
    // The splash window is made without a parent, so this form deletes it; the QPointer is null if
    // the window is already gone.
    if (FSplashForm)
        delete FSplashForm.data();
    FScreenLock.reset();
    // Clears the main-form slot only while it still points here.
    if (FIsMainForm && MainForm() == this)
        SetMainForm(nullptr);
}

TSplashForm* TIOSSplashForm::SplashWindow() const { return FSplashForm.data(); }

void TIOSSplashForm::BuildLockDesign()
{
    // A black form and a grey line drawn from palettes, not style sheets:
    // a style sheet makes every widget of the form resolve its rules as it
    // is made, and the start builds this form before its first picture.
    UsePlainBackground();
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);

    FImage1 = new TPictureView(this);
    FImage1->setObjectName(QStringLiteral("Image1"));
    FImage1->SetVeil(true);

    auto* panel = new TLockPanel(FImage1);
    FRectangle1 = panel;
    FRectangle1->setObjectName(QStringLiteral("Rectangle1"));
    FArfterUnlockBGImage = new TBrandPictureView(FRectangle1);
    FArfterUnlockBGImage->setObjectName(QStringLiteral("ArfterUnlockBGImage"));
    FStateLabel = new QLabel(QStringLiteral("Your vault is locked"), FRectangle1);
    FStateLabel->setObjectName(QStringLiteral("StateLabel"));
    FStateLabel->setAlignment(Qt::AlignCenter);
    FStateLabel->setFont(Theme::DesignFont(13));
    QPalette muted = FStateLabel->palette();
    muted.setColor(QPalette::WindowText, Theme::Muted);
    FStateLabel->setPalette(muted);

    auto* bar = new TLockBottomBar(this);
    bar->SetHint(QStringLiteral("Slide up to unlock"));
    FImage58 = bar;
    FImage58->setObjectName(QStringLiteral("Image58"));

    FWhiteImage = new QWidget(this);
    FWhiteImage->setObjectName(QStringLiteral("WhiteImage"));
    FWhiteImage->setAutoFillBackground(true);
    QPalette pal = FWhiteImage->palette();
    pal.setColor(QPalette::Window, Qt::white);
    FWhiteImage->setPalette(pal);
    FWhiteImage->hide();

    auto* button = new TSlideButton(this);
    FAfterUnLockBtn = button;
    FAfterUnLockBtn->setObjectName(QStringLiteral("AfterUnLockBtn"));
    FAfterUnLockBtn->resize(SlideButtonWidth, SlideButtonHeight);
    // Presses pass through the button to the grab area, which this form's event filter watches to
    // start the slide.
    FAfterUnLockBtn->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* arrow = new QWidget(FAfterUnLockBtn); // the arrow is painted by the button
    arrow->setObjectName(QStringLiteral("Image59"));
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    arrow->setGeometry(FAfterUnLockBtn->rect());

    FAfterUnlockLayout = new QWidget(this);
    FAfterUnlockLayout->setObjectName(QStringLiteral("AfterUnlockLayout"));
    FAfterUnlockLayout->resize(90, 89);
    FAfterUnlockLayout->setCursor(Qt::OpenHandCursor);
    FAfterUnlockLayout->installEventFilter(this);

    FAnim = std::make_unique<TSlideAnimation>();
    FAnim->DurationMs = 500;
    FAnim->OnProcess = [this](double y) { FAfterUnLockBtn->move(FAfterUnLockBtn->x(), int(y)); };
    FAnim->OnFinish = [this] { AnimFinish(); };
    FAnimAlpha = std::make_unique<TSlideAnimation>();
    FAnimAlpha->DurationMs = 500;
    FAnimAlpha->StartValue = 1;
    FAnimAlpha->StopValue = 0;
    FAnimAlpha->OnProcess = [this](double a) { SetSlideOpacity(a); };
}

void TIOSSplashForm::FormCreate()
{
    LogFileAdd(QStringLiteral("TIOSSplashForm.FormCreate"));
    // A null CreateDataModule counts as success; on failure the form is neither placed nor locked.
    FDataModuleReady = CreateDataModule ? CreateDataModule() : true;
    if (!FDataModuleReady) {
        LogFileAdd(QStringLiteral("TIOSSplashForm.FormCreate finish"));
        return;
    }
    // screen() can be null before the form is shown, hence the fallback to the primary screen;
    // with no screen at all the form keeps its position.
    const QScreen* scr = screen() ? screen() : QGuiApplication::primaryScreen();
    if (scr)
        move(PlacementFor(scr->availableGeometry(), width()));

    FScreenLock = std::make_unique<TScreenLock>(this);
    FScreenLock->InstallHooks();
    FWhiteImage->hide();
    LogFileAdd(QStringLiteral("TIOSSplashForm.FormCreate finish"));
}

void TIOSSplashForm::TakeSplashContent()
{
    // Both ShowFirst and FormShow call this; the flag makes the content read, and the rotation
    // run, at most once per form.
    if (FSplashContentTaken)
        return;
    FSplashContentTaken = true;
    if (PreparedSplashContent.valid()) {
        // get() waits for the rotation begun before the form was built; the future is then reset
        // so it is not taken again.
        FSplashContent = PreparedSplashContent.get();
        PreparedSplashContent = {};
    } else {
        FSplashContent = PartnerContent().LoadAndRotateSplashImages(QString());
    }
    Model::SplashContent() = FSplashContent; // the after-unlock screens show it
    FImage1->SetPicture(FSplashContent.SplashImage1);
}

// Example: a work area at left 0 and top 0, 1920 wide, with a form 400 wide, gives (760, 30).
QPoint TIOSSplashForm::PlacementFor(const QRect& workArea, int width)
{
    // centred on the display that holds the form, 30 px below the top of its
    // work area: a panel along the top edge is not covered
    return {workArea.left() + (workArea.width() - width) / 2, workArea.top() + TopOffset};
}

void TIOSSplashForm::resizeEvent(QResizeEvent* e)
{
    TBaseForm::resizeEvent(e);
    const int w = width();
    const int h = height();
    FImage1->setGeometry(0, 0, w, h);
    // The panel is at most 268 wide and stays 16 px in from each side on narrow forms: a width of
    // 250 gives 218, at x 16, with its top at 14% of the height.
    const int panelW = std::min(w - 32, 268);
    FRectangle1->setGeometry((w - panelW) / 2, int(h * 0.14), panelW, 118);
    FArfterUnlockBGImage->setGeometry(0, 14, panelW, 64);
    FStateLabel->setGeometry(0, 80, panelW, 24);
    FImage58->setGeometry(0, h - BottomBarHeight, w, BottomBarHeight);
    FWhiteImage->setGeometry(0, h - BottomBarHeight - 4, w, 4);
    // During a slide the button's position belongs to the animation; placing it again would also
    // reset the animation's start value.
    if (!FSliding)
        PlaceSlideButton();
}

void TIOSSplashForm::PlaceSlideButton()
{
    // The button is centred on the bar with its top on the bar's top; for a bar 400 wide its x is
    // (400 - 59) / 2 = 170. The grab area is centred over it, 20 px higher.
    FAfterUnLockBtn->move(FImage58->x() + (FImage58->width() - FAfterUnLockBtn->width()) / 2, FImage58->y());
    FAfterUnlockLayout->move(FAfterUnLockBtn->x() + (FAfterUnLockBtn->width() - FAfterUnlockLayout->width()) / 2,
                             FAfterUnLockBtn->y() - 20);
    // StartValue is refreshed at each placement, since resizes move the bar.
    FAnim->StartValue = FAfterUnLockBtn->y();
    FAnim->StopValue = FImage1->height() / 2;
    FAfterUnLockBtn->raise();
    FAfterUnlockLayout->raise();
}

void TIOSSplashForm::SetSlideOpacity(double opacity)
{
    static_cast<TSlideButton*>(FAfterUnLockBtn)->SetOpacity(opacity);
}

void TIOSSplashForm::setVisible(bool visible)
{
    // The backdrop comes first, so that this form, shown after it, stays on
    // top of it like every later window.
    if (visible && FIsMainForm && !isVisible())
        ShowBackdrop();
    TBaseForm::setVisible(visible);
}

void TIOSSplashForm::ShowBackdrop()
{
    if (WinSplash || IsProgramExiting())
        return;
    WinSplash = new TFormWinSplash;
    WinSplash->show();
}

void TIOSSplashForm::ShowFirst()
{
    if (FIsMainForm)
        TakeSplashContent();
    // A copy form, or a start without a partner picture, just shows the lock screen.
    if (!FIsMainForm || !FSplashContent.SplashPresent1) {
        show();
        return;
    }
    ShowBackdrop();
    // The picture is mapped right behind the backdrop, before the start
    // returns to the event loop; the turn of the loop queued here waits for
    // its slide.
    ChallengeRunner().ShowPartnerPictureAhead(FSplashContent);
    QueuePartnerStartScreen();
}

// Queued with this form as context, so the call is dropped if the form is destroyed first.
void TIOSSplashForm::QueuePartnerStartScreen()
{
    // once the start (or the showing) has returned to the event loop
    QMetaObject::invokeMethod(this, [this] { ShowPartnerStartScreen(); }, Qt::QueuedConnection);
}

void TIOSSplashForm::FormShow()
{
    TBaseForm::FormShow();
    if (!FIsMainForm)
        return;
    // Also taken here for a main form shown by paths other than ShowFirst; the flag keeps it to a
    // single read.
    TakeSplashContent();
    FAfterUnLockBtn->show();
    // Resets the fade that a previous slide left at 0 before the button is placed again.
    SetSlideOpacity(1);
    PlaceSlideButton();
    ShowBackdrop();
    if (FSplashContent.SplashPresent1)
        QueuePartnerStartScreen();
}

void TIOSSplashForm::ShowPartnerStartScreen()
{
    // The form hides and drops its picture before the partner picture runs. A result of 1 opens
    // the splash window; any other result, or an exit already under way, ends the program.
    hide();
    FImage1->SetPicture(QImage());
    const int result = ChallengeRunner().ShowPartnerPicture(this, FSplashContent);
    if (result == 1 && !IsProgramExiting())
        OpenSplashForm();
    else
        ProgramExit();
}

void TIOSSplashForm::AfterUnLockBtnMouseDown()
{
    // Repeated presses during a slide are ignored until AnimFinish clears the flag.
    if (FSliding)
        return;
    FSliding = true;
    FAnim->Start();
    FAnimAlpha->Start();
}

bool TIOSSplashForm::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == FAfterUnlockLayout && e->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        AfterUnLockBtnMouseDown();
        // Returning true consumes the left press; other buttons and other events go to the base
        // filter.
        return true;
    }
    return TBaseForm::eventFilter(watched, e);
}

void TIOSSplashForm::AnimFinish()
{
    // Bound to FAnim alone; the fade, also 500 ms, has no finish handler.
    FAfterUnLockBtn->hide();
    FSliding = false;
    OpenSplashForm();
}

void TIOSSplashForm::OpenSplashForm()
{
    // The QPointer turns null once the splash window is destroyed, so a later call can open a
    // fresh one.
    if (FSplashForm || IsProgramExiting())
        return;
    FSplashForm = new TSplashForm;
    FSplashForm->show();
    // the splash window takes this form's place; this one waits hidden
    hide();
    // Clearing the picture releases its image while the form stays hidden.
    FImage1->SetPicture(QImage());
}

void TIOSSplashForm::FormClose()
{
    TBaseForm::FormClose();
    // closing the main form ends the program
    if (FIsMainForm)
        ProgramExit();
}

void TIOSSplashForm::reject()
{
    // neither Escape nor the close box dismisses a lock screen
}

void TIOSSplashForm::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        // Accepted and not passed on, so the base class never handles Escape.
        e->accept();
        return;
    }
    TBaseForm::keyPressEvent(e);
}

} // namespace qm
