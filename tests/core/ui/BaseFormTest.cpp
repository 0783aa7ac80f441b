#include <QWindow>
#include "Screenshot.h"
#include "UiTestFixture.h"
#include "core/ui/FormPlacement.h"
#include "core/ui/HintBubble.h"
#include "core/ui/LayoutScaling.h"
#include "core/ui/TopBar.h"
#include "core/ui/WinSplashForm.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QStyle>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace qm;
using qm::test::TPlainForm;

namespace {

class BaseFormTest : public qm::test::TUiTest {
protected:
    void Press(QWidget* w, QEvent::Type type)
    {
        const QPointF local(w->width() / 2.0, w->height() / 2.0);
        QMouseEvent e(type, local, w->mapToGlobal(local), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    }
    int Locks = 0;
    void CountLocks()
    {
        TBaseForm::DoShowSplashForm = [this](QObject*) { ++Locks; };
    }
};

} // namespace

TEST_F(BaseFormTest, FirstWindowKeepsItsPlaceNextOpensExactlyOverIt)
{
    TPlainForm first;
    EXPECT_EQ(first.size(), TBaseForm::DesignClientSize());
    first.move(120, 40);
    first.resize(380, 640);
    first.show();
    EXPECT_EQ(first.pos(), QPoint(120, 40));

    TPlainForm second;
    second.show();
    EXPECT_EQ(second.pos(), QPoint(120, 40));
    EXPECT_EQ(second.size(), QSize(380, 640));
}

TEST_F(BaseFormTest, SmallPredecessorTakesTheMainFormsClientSize)
{
    TPlainForm main(QStringLiteral("MainLike"));
    main.resize(420, 700);
    TBaseForm::SetMainForm(&main);
    qm::test::TBareForm small;
    small.show(); // takes the main window's place and size ...
    small.resize(300, 150); // ... and is made small afterwards
    TPlainForm next;
    next.show();
    EXPECT_EQ(next.size(), QSize(300, 700));
}

TEST_F(BaseFormTest, HidingHandsThePlaceOnExceptToParkedAndBackdrop)
{
    TFormWinSplash backdrop;
    backdrop.move(0, 0);
    TPlainForm a, b, parked;
    b.move(5, 6);
    parked.move(kParkedLeft, 7);
    a.show();
    ASSERT_TRUE(qm::test::ShownByWindowSystem(a));
    a.move(200, 90);
    a.hide();
    EXPECT_EQ(b.pos(), QPoint(200, 90));
    EXPECT_EQ(parked.pos(), QPoint(kParkedLeft, 7));
    EXPECT_EQ(backdrop.pos(), QPoint(0, 0));

    // a parked window that hides hands on its Top only
    parked.show();
    ASSERT_TRUE(qm::test::ShownByWindowSystem(parked));
    parked.move(kParkedLeft, 33);
    parked.hide();
    EXPECT_EQ(b.pos(), QPoint(200, 33));
    EXPECT_EQ(a.pos(), QPoint(200, 33));
}

// While a window manager takes a window in, Qt reports the places it
// passes through (a new frame's at the corner of the screen) as the
// window's: a window hidden again before the window system showed it hands
// none of them on, and no window shown later takes one.
TEST_F(BaseFormTest, AWindowHiddenBeforeTheWindowSystemShowedItHandsNoPlaceOn)
{
    TPlainForm shared;
    shared.move(200, 90);
    shared.show();
    ASSERT_TRUE(qm::test::ShownByWindowSystem(shared));
    TPlainForm flash;
    flash.show();
    EXPECT_EQ(flash.pos(), QPoint(200, 90));
    if (flash.windowHandle()->isExposed())
        GTEST_SKIP() << "this platform exposes a window at once";
    flash.move(0, 0); // a place the window passes through
    flash.hide();
    EXPECT_TRUE(flash.IsPlaceUnsettled());
    EXPECT_EQ(shared.pos(), QPoint(200, 90));
    TPlainForm next;
    next.show();
    EXPECT_EQ(next.pos(), QPoint(200, 90)) << "the next window takes the shared place, not the passing one";

    // shown again, once the window system has shown it, its place is its
    // own again and handed on when it hides
    flash.show();
    EXPECT_FALSE(flash.IsPlaceUnsettled());
    ASSERT_TRUE(qm::test::ShownByWindowSystem(flash));
    flash.move(150, 60);
    flash.hide();
    EXPECT_FALSE(flash.IsPlaceUnsettled());
    EXPECT_EQ(shared.pos(), QPoint(150, 60));
    EXPECT_EQ(next.pos(), QPoint(150, 60));
}

TEST_F(BaseFormTest, SplashWindowsTakeTheirShareOfTheWorkArea)
{
    TPlainForm splash(QStringLiteral("SplashForm"));
    EXPECT_EQ(splash.size(), SplashClientSize(WorkAreaHeight()));
    TPlainForm other(QStringLiteral("Other"));
    EXPECT_EQ(other.size(), splash.size()); // it opens over the splash window
}

TEST_F(BaseFormTest, StaysOnTopOfTheBackdropAndHasNoTaskBarButton)
{
    TPlainForm plain;
    plain.show();
    EXPECT_FALSE(plain.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(plain.windowType(), Qt::Tool);
    EXPECT_FALSE(plain.windowFlags() & Qt::WindowMaximizeButtonHint);
    plain.hide();

    auto backdrop = std::make_unique<TFormWinSplash>();
    TPlainForm onTop;
    onTop.show();
    EXPECT_TRUE(backdrop->isVisible());
    EXPECT_TRUE(onTop.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(backdrop->geometry(), TFormWinSplash::BackdropGeometry(backdrop->screen()));

    TPlainForm browser(QStringLiteral("BrowserForm"));
    browser.show();
    EXPECT_FALSE(browser.windowFlags() & Qt::WindowStaysOnTopHint);

    TPlainForm lockScreen(QStringLiteral("IOSSplashForm"));
    lockScreen.show();
    EXPECT_NE(lockScreen.windowType(), Qt::Tool);

    // The flags a form takes before it is first made in the window system
    // are those setWindowFlags would give it, and reach its window; a form
    // made already takes a change too.
    TPlainForm twin(QStringLiteral("Twin"));
    twin.setWindowFlags(onTop.windowFlags());
    EXPECT_EQ(twin.windowFlags(), onTop.windowFlags());
    ASSERT_TRUE(onTop.windowHandle());
    EXPECT_TRUE(onTop.windowHandle()->flags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(onTop.windowHandle()->flags(), onTop.windowFlags());
    onTop.hide();
    backdrop->hide();
    TFormWinSplash* const gone = backdrop.release();
    delete gone;
    onTop.show();
    EXPECT_FALSE(onTop.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(onTop.windowHandle()->flags() & Qt::WindowStaysOnTopHint);
    onTop.hide();
    backdrop = std::make_unique<TFormWinSplash>();
    backdrop->show();

    // a window shown while the backdrop is parked (a window minimised) stays
    // on top of it too: the backdrop returns over the work area later
    backdrop->hide();
    TBaseForm::MarkParked(backdrop.get(), true);
    TPlainForm meanwhile(QStringLiteral("Meanwhile"));
    meanwhile.show();
    EXPECT_TRUE(meanwhile.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(backdrop->isVisible());
}

TEST_F(BaseFormTest, AWindowMadeAheadIsTheOneItsShowingMapsAtItsPlace)
{
    // Made ahead with the flags and the place of its showing, the window is
    // neither made again nor moved when it is shown: over the backdrop, and
    // with none.
    for (const bool withBackdrop : {true, false}) {
        SCOPED_TRACE(withBackdrop ? "over the backdrop" : "no backdrop");
        std::unique_ptr<TFormWinSplash> backdrop;
        if (withBackdrop) {
            backdrop = std::make_unique<TFormWinSplash>();
            backdrop->show();
        }
        TPlainForm first(QStringLiteral("First"));
        first.move(120, 40);
        first.resize(380, 640);
        first.show();

        TPlainForm ahead(QStringLiteral("Ahead"));
        ahead.CreateWindowAhead();
        ASSERT_TRUE(ahead.testAttribute(Qt::WA_WState_Created));
        EXPECT_FALSE(ahead.isVisible());
        EXPECT_EQ(ahead.pos(), QPoint(120, 40)); // over the window before it, as a showing places it
        EXPECT_EQ(ahead.size(), QSize(380, 640));
        const WId made = ahead.winId();
        ahead.CreateWindowAhead(); // made already: nothing
        EXPECT_EQ(ahead.winId(), made);

        ahead.show();
        EXPECT_TRUE(ahead.isVisible());
        EXPECT_EQ(ahead.winId(), made);
        EXPECT_EQ(ahead.pos(), QPoint(120, 40));
        EXPECT_EQ(ahead.windowType(), Qt::Tool);
        EXPECT_EQ(bool(ahead.windowFlags() & Qt::WindowStaysOnTopHint), withBackdrop);
        ASSERT_TRUE(ahead.windowHandle());
        EXPECT_EQ(ahead.windowHandle()->flags(), ahead.windowFlags());
        ahead.hide();
        first.hide();
    }
}

TEST_F(BaseFormTest, HoldingTheTopBarLocksAfterOneAndAHalfSeconds)
{
    CountLocks();
    TPlainForm form;
    form.show();
    QWidget* bar = form.findChild<QWidget*>(QStringLiteral("TopBGImage"));
    ASSERT_NE(bar, nullptr);
    QWidget* title = form.findChild<QWidget*>(QStringLiteral("QMImage"));
    ASSERT_NE(title, nullptr);

    Press(bar, QEvent::MouseButtonPress);
    Clock.Advance(1499);
    EXPECT_EQ(Locks, 0);
    Clock.Advance(1);
    EXPECT_EQ(Locks, 1);
    Clock.Advance(5000);
    EXPECT_EQ(Locks, 1); // one lock per hold

    // released early: no lock
    Press(title, QEvent::MouseButtonPress);
    Clock.Advance(1000);
    Press(title, QEvent::MouseButtonRelease);
    Clock.Advance(2000);
    EXPECT_EQ(Locks, 1);

    // moved off the bar: no lock
    Press(bar, QEvent::MouseButtonPress);
    Clock.Advance(700);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(bar, &leave);
    Clock.Advance(2000);
    EXPECT_EQ(Locks, 1);
    EXPECT_FALSE(form.IsHoldTimerActive());
}

TEST_F(BaseFormTest, F12LocksNow)
{
    CountLocks();
    TPlainForm form;
    ASSERT_NE(form.SplashAction(), nullptr);
    EXPECT_EQ(form.SplashAction()->shortcut(), QKeySequence(Qt::Key_F12));
    form.SplashAction()->trigger();
    EXPECT_EQ(Locks, 1);
    TBaseForm::DoShowSplashForm = nullptr;
    form.SplashAction()->trigger(); // no hook: nothing happens
}

TEST_F(BaseFormTest, HintBubbleGoesAwayAfterOneAndAHalfSeconds)
{
    TPlainForm form;
    form.show();
    form.ShowBaseHint(QStringLiteral("Tap to Add Personal Face"));
    EXPECT_TRUE(form.IsBaseHintVisible());
    EXPECT_FALSE(qm::test::SaveScreenshot(&form, QStringLiteral("BaseFormHint")).isEmpty());
    Clock.Advance(1500);
    EXPECT_TRUE(form.IsBaseHintVisible());
    Clock.Advance(100);
    EXPECT_FALSE(form.IsBaseHintVisible());

    // a click hides it at once
    form.ShowBaseHint(QStringLiteral("again"));
    QWidget* bubble = form.findChild<QWidget*>(QStringLiteral("BaseHintLayout"));
    ASSERT_NE(bubble, nullptr);
    Press(bubble, QEvent::MouseButtonPress);
    EXPECT_FALSE(form.IsBaseHintVisible());
}

TEST_F(BaseFormTest, ALongHintGrowsItsCardUpwardsAndCanStayLonger)
{
    TPlainForm form;
    form.show();
    // the bubble is made when a hint is first shown
    EXPECT_EQ(form.findChild<THintBubble*>(QStringLiteral("BaseHintLayout")), nullptr);
    EXPECT_FALSE(form.IsBaseHintVisible());
    form.ShowBaseHint(QStringLiteral("short"));
    auto* bubble = form.findChild<THintBubble*>(QStringLiteral("BaseHintLayout"));
    ASSERT_NE(bubble, nullptr);
    const QRectF card = bubble->CardRect();
    const QString text = QStringLiteral("Incorrect Code. Please verify the code you received from the Promotional "
                                        "Partner and try again. Thank You.");
    form.ShowBaseHint(text, 4000);
    const QRectF grown = bubble->CardRect();
    EXPECT_GT(grown.height(), card.height());
    EXPECT_DOUBLE_EQ(grown.bottom(), card.bottom());
    auto* label = bubble->findChild<QLabel*>(QStringLiteral("BaseHintLabel1"));
    ASSERT_NE(label, nullptr);
    EXPECT_GE(label->height(), label->heightForWidth(label->width())); // every line shows
    Clock.Advance(3900);
    EXPECT_TRUE(form.IsBaseHintVisible());
    Clock.Advance(200);
    EXPECT_FALSE(form.IsBaseHintVisible());
}

TEST_F(BaseFormTest, HideOnTimerHidesTwoHundredMillisecondsLater)
{
    TPlainForm form;
    form.show();
    form.HideOnTimer();
    Clock.Advance(199);
    EXPECT_TRUE(form.isVisible());
    Clock.Advance(1);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(BaseFormTest, HooksSeeShowingAndMinimising)
{
    QList<QWidget*> shown, minimised;
    TBaseForm::OnAppAnyFormShow = [&](QWidget* w) { shown << w; };
    TBaseForm::OnAppMinimize = [&](QWidget* w) { minimised << w; };
    auto form = std::make_unique<TPlainForm>();
    form->show();
    EXPECT_EQ(shown, QList<QWidget*>{form.get()});
    form->setWindowState(Qt::WindowMinimized);
    EXPECT_EQ(minimised, QList<QWidget*>{form.get()});
    EXPECT_EQ(TBaseForm::FLastActiveForm.data(), form.get());
    form.reset();
    EXPECT_TRUE(TBaseForm::FLastActiveForm.isNull()); // a freed window is never handed back
}

TEST_F(BaseFormTest, NextActiveFormWalksTheWindowList)
{
    TPlainForm a, b, c;
    a.show();
    c.show();
    EXPECT_EQ(TBaseForm::NextActiveForm(&c), &a); // b is hidden
    EXPECT_EQ(TBaseForm::NextActiveForm(&a), &c); // from the end down
    TBaseForm::MarkReleasing(&c);
    EXPECT_EQ(TBaseForm::NextActiveForm(&a), nullptr);
}

// Hiding a modally shown window (the lock screen, the help window and the
// question dialog do so) must not end its modal run; only done() does.
TEST_F(BaseFormTest, HidingAModalWindowKeepsItsRunGoingUntilDone)
{
    struct TCase {
        const char* name;
        std::function<void(TPlainForm&)> finish;
        int expected;
    };
    const std::vector<TCase> cases = {
        {"accept", [](TPlainForm& f) { f.accept(); }, QDialog::Accepted},
        {"done 11", [](TPlainForm& f) { f.done(11); }, 11},
        {"close", [](TPlainForm& f) { f.close(); }, QDialog::Rejected},
        {"done while hidden", [](TPlainForm& f) { f.hide(); f.done(7); }, 7},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TPlainForm form;
        std::vector<std::string> steps;
        QTimer::singleShot(0, &form, [&] {
            steps.push_back(form.IsRunningModal() ? "running" : "not running");
            form.hide();
            QCoreApplication::processEvents();
            steps.push_back(form.isVisible() ? "visible" : "hidden");
            // a nested modal window while the first one is hidden
            TPlainForm inner;
            QTimer::singleShot(0, &inner, [&] { inner.done(3); });
            steps.push_back("inner " + std::to_string(inner.exec()));
            form.show();
            steps.push_back(form.IsRunningModal() ? "still running" : "ended");
            c.finish(form);
        });
        const int result = form.exec();
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(steps, (std::vector<std::string>{"running", "hidden", "inner 3", "still running"}));
        EXPECT_FALSE(form.IsRunningModal());
        EXPECT_FALSE(form.isVisible());
    }
}

TEST_F(BaseFormTest, DoneBeforeTheRunStartsEndsItAtOnceAndDeleteOnCloseStillDeletes)
{
    auto* form = new TPlainForm;
    QPointer<TPlainForm> guard(form);
    form->setAttribute(Qt::WA_DeleteOnClose, true);
    QTimer::singleShot(0, form, [form] { form->done(5); });
    EXPECT_EQ(form->exec(), 5);
    EXPECT_TRUE(guard.isNull());
}

// A form with a plain background draws the very colour of a styled form,
// and neither it nor what it holds is styled by a style sheet.
TEST_F(BaseFormTest, APlainBackgroundIsTheStyledFormsColourWithoutAStyleSheet)
{
    struct TForm : TBaseForm {
        explicit TForm(bool plain) : TBaseForm(nullptr, QStringLiteral("Form"))
        {
            if (plain)
                UsePlainBackground();
            Child = new QLabel(this);
            resize(200, 150);
            FinishCreate();
        }
        QLabel* Child;
    };
    TForm styled(false), plain(true);
    EXPECT_FALSE(styled.styleSheet().isEmpty());
    EXPECT_TRUE(plain.styleSheet().isEmpty());
    plain.show();
    styled.show();
    QCoreApplication::processEvents();
    const QImage a = styled.grab().toImage(), b = plain.grab().toImage();
    EXPECT_EQ(a.pixelColor(100, 100), QColor(0xEE, 0xF5, 0xF9));
    EXPECT_EQ(b.pixelColor(100, 100), a.pixelColor(100, 100));
    EXPECT_EQ(b.pixelColor(5, 145), a.pixelColor(5, 145));
    EXPECT_STRNE(plain.Child->style()->metaObject()->className(), "QStyleSheetStyle");
    EXPECT_STREQ(styled.Child->style()->metaObject()->className(), "QStyleSheetStyle");
}
