#include "../lock/LockFakes.h"
#include "../lock/TestMainWindow.h"
#include "WindowInput.h"
#include "challenge/afterunlock/AfterUnlockForm.h"
#include "challenge/grid/GridCellButton.h"
#include "challenge/grid/IqueForm.h"
#include "challenge/engine/ChallengeEngine.h"
#include "challenge/engine/DefaultIque.h"
#include "challenge/lock/ScreenLock.h"
#include "challenge/lock/LockState.h"
#include "challenge/startup/IOSSplashForm.h"
#include "challenge/startup/SplashForm.h"
#include "core/ProgramExit.h"
#include "tests/challenge/engine/EngineFixture.h"

#include <QApplication>
#include <QTimer>

using namespace qm;

namespace {
// The start-up chain with the real challenge engine, its grids drawn from
// a seeded generator.
class StartupWithEngineTest : public test::EngineFixture {
protected:
    void SetUp() override
    {
        test::EngineFixture::SetUp();
        SetLocked(true); // as every start begins (an earlier case may have unlocked)
        SetChallengeRunner(nullptr);
        auto content = std::make_unique<test::TFakePartnerContent>();
        content->LastDate = QDate::currentDate().toString(QStringLiteral("yy.MM.dd"));
        SetPartnerContentService(std::move(content));
        TScreenLock::IdleSourceFactory = [] { return std::make_unique<test::TFakeIdleSource>(); };
        TScreenLock::TrayIconFactory = [] { return std::make_unique<TNullTrayIcon>(); };
        TSplashForm::MainWindowFactory = [] { return new test::TTestMainWindow; };
    }
    void TearDown() override
    {
        OnIqueFormShown = nullptr;
        std::vector<QPointer<QWidget>> windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            windows.emplace_back(w);
        for (auto& w : windows)
            delete w.data();
        SetPartnerContentService(nullptr);
        TSplashForm::MainWindowFactory = nullptr;
        test::EngineFixture::TearDown();
    }
    void StartAndSlide()
    {
        auto* form = new TIOSSplashForm;
        ASSERT_TRUE(form->DataModuleReady());
        form->show();
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(form->AfterUnlockLayout(), &press);
        Clock.Advance(500);
        Clock.Advance(TSplashForm::RefreshIntervalMs);
        Clock.Advance(TSplashForm::FirstIntervalMs); // the challenge runs in here
        Splash = form->SplashWindow();
    }
    static void ClickOwn(TIqueForm* form)
    {
        QWidget* layout = form->VisibleLayout();
        ASSERT_NE(layout, nullptr);
        for (int cell : form->Engine()->OwnCellsForTest())
            layout->findChild<TGridCellButton*>(QStringLiteral("Cell%1").arg(cell))->click();
    }
    QPointer<TSplashForm> Splash;
    // The context of the calls a test posts: they go with the test.
    QObject TestLife;
};
} // namespace

TEST_F(StartupWithEngineTest, PassedSeededChallengeShowsTheMainWindow)
{
    bool cancellable = true;
    OnIqueFormShown = [&](TIqueForm* form) {
        cancellable = !Model::DisableCancelAction;
        form->TopBGImageClick(); // cancelling is refused
        ASSERT_TRUE(form->isVisible());
        // the thank-you screen comes first; slide it away
        QTimer::singleShot(0, &TestLife, [this] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* thanks = qobject_cast<TAfterUnlockForm*>(w); thanks && thanks->isVisible()) {
                    thanks->StartSlide();
                    Clock.Advance(600);
                }
        });
        ClickOwn(form);
        Clock.Advance(30);
    };
    StartAndSlide();
    EXPECT_FALSE(cancellable);
    ASSERT_FALSE(Splash.isNull());
    ASSERT_NE(Splash->RecordsForm(), nullptr);
    EXPECT_TRUE(Splash->RecordsForm()->isVisible());
    EXPECT_FALSE(IsLocked());
    EXPECT_FALSE(IsProgramExiting());
}

TEST_F(StartupWithEngineTest, ClosedChallengeWindowEndsTheProgram)
{
    OnIqueFormShown = [](TIqueForm* form) { form->done(2); };
    StartAndSlide();
    EXPECT_TRUE(IsProgramExiting());
    ASSERT_FALSE(Splash.isNull());
    EXPECT_TRUE(Splash->RecordsForm() == nullptr || !Splash->RecordsForm()->isVisible());
    EXPECT_TRUE(IsLocked());
}

// A lock asked for while a face challenge is up (F12 on the grid of a
// destination, the idle lock ticking meanwhile) is no lock: the grid is a
// closed door already, and the lock's own challenge could not run beside
// it. The grid stays and leads on.
TEST_F(StartupWithEngineTest, NoLockWhileAChallengeIsUpAndTheGridLeadsOn)
{
    OnIqueFormShown = [&](TIqueForm* form) {
        QTimer::singleShot(0, &TestLife, [this] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* thanks = qobject_cast<TAfterUnlockForm*>(w); thanks && thanks->isVisible()) {
                    thanks->StartSlide();
                    Clock.Advance(600);
                }
        });
        ClickOwn(form);
        Clock.Advance(30);
    };
    StartAndSlide();
    ASSERT_FALSE(IsLocked());
    TScreenLock* lock = TScreenLock::Instance();
    ASSERT_NE(lock, nullptr);

    Model::ShowAfterUnlockForm = false;
    std::vector<bool> outcomes;
    OnIqueFormShown = [&](TIqueForm* form) {
        EXPECT_TRUE(test::KeyReaches(form, Qt::Key_F12));
        lock->ShowSplashForm(); // the idle lock's way
        EXPECT_FALSE(lock->IsLockScreenUp());
        EXPECT_TRUE(form->isVisible());
        ClickOwn(form);
        Clock.Advance(30);
    };
    ShowDefaultIque([&](bool passed) { outcomes.push_back(passed); });
    EXPECT_EQ(outcomes, std::vector<bool>{true});
    EXPECT_FALSE(lock->IsLockScreenUp());
    EXPECT_FALSE(IsProgramExiting());

    // once the grid has gone, F12 locks again
    ASSERT_NE(Splash->RecordsForm(), nullptr);
    lock->ShowSplashForm();
    EXPECT_TRUE(lock->IsLockScreenUp());
}
