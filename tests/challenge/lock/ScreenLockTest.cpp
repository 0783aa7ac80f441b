#include "LockFakes.h"
#include "TestMainWindow.h"
#include "challenge/lock/IOSSplashFormCopy.h"
#include "challenge/lock/IdleLock.h"
#include "challenge/lock/LockState.h"
#include "challenge/lock/TrayController.h"
#include "challenge/startup/IOSSplashForm.h"
#include "core/ProgramExit.h"
#include "core/ui/TopBar.h"

using namespace qm;

namespace {
// The program after a passed start: the main form hidden, the main window
// up, the idle lock armed.
class ScreenLockTest : public test::TLockTest {
protected:
    void SetUp() override
    {
        test::TLockTest::SetUp();
        Main = new TIOSSplashForm;
        ASSERT_TRUE(Main->DataModuleReady());
        Lock = TScreenLock::Instance();
        ASSERT_NE(Lock, nullptr);
        SetLocked(false);
        Model::LibraryManager().LoadUserSplashScreenSettings();
        Records = new test::TTestMainWindow;
        Records->show();
        Records->activateWindow();
        Flush();
        ASSERT_TRUE(Lock->IdleLock().IsArmed());
    }
    void Idle(qint64 seconds)
    {
        test::TLockTest::Idle->System = seconds;
        test::TLockTest::Idle->Program = seconds;
    }
    // Slides the lock screen and lets the challenge run.
    void Unlock()
    {
        TIOSSplashFormCopy* copy = Lock->LockScreen();
        ASSERT_NE(copy, nullptr);
        Press(copy->AfterUnlockLayout());
        Clock.Advance(500);
        Clock.Advance(1);
        Flush();
    }
    TIOSSplashForm* Main = nullptr;
    TScreenLock* Lock = nullptr;
    test::TTestMainWindow* Records = nullptr;
};
} // namespace

TEST_F(ScreenLockTest, IdleLockHidesTheWindowAndAPassBringsItBack)
{
    ASSERT_EQ(Model::CurrentSettings.SplashTimer, 3); // 2 minutes, as a new vault stores it
    Idle(119);
    Clock.Advance(1000);
    EXPECT_FALSE(Lock->IsLockScreenUp());

    Idle(120);
    Clock.Advance(1000);
    ASSERT_TRUE(Lock->IsLockScreenUp());
    TIOSSplashFormCopy* copy = Lock->LockScreen();
    EXPECT_TRUE(copy->isVisible());
    EXPECT_FALSE(Records->isVisible());
    EXPECT_EQ(Lock->LastForm(), Records);
    EXPECT_TRUE(IsLocked());
    ASSERT_FALSE(WinSplash.isNull());
    EXPECT_TRUE(WinSplash->isVisible());
    EXPECT_TRUE(copy->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(Lock->IdleLock().IsArmed());
    EXPECT_FALSE(test::SaveScreenshot(copy, QStringLiteral("LockScreen"), Qt::black).isEmpty());

    // a second request while the lock screen is up changes nothing
    Lock->ShowSplashForm();
    EXPECT_EQ(Lock->LockScreen(), copy);

    Unlock();
    ASSERT_EQ(Runner.Calls.size(), 1u);
    EXPECT_TRUE(Runner.Calls[0].DisableCancelAction);
    EXPECT_TRUE(Runner.Calls[0].ShowAfterUnlockForm);
    EXPECT_FALSE(Lock->IsLockScreenUp());
    EXPECT_TRUE(Records->isVisible());
    EXPECT_FALSE(IsLocked());
    EXPECT_TRUE(WinSplash.isNull());
    EXPECT_TRUE(Lock->IdleLock().IsArmed());
    EXPECT_FALSE(Model::DisableCancelAction);
    EXPECT_FALSE(IsProgramExiting());
}

TEST_F(ScreenLockTest, RefusedUnlockEndsTheProgramAndNoHiddenWindowReappears)
{
    Runner.Pass = false;
    Lock->ShowSplashForm();
    ASSERT_TRUE(Lock->IsLockScreenUp());
    int shown = 0;
    auto* counter = new test::TShowCounter(qApp, &shown);
    qApp->installEventFilter(counter);
    Unlock();
    qApp->removeEventFilter(counter);
    EXPECT_TRUE(IsProgramExiting());
    EXPECT_EQ(shown, 0);
    EXPECT_FALSE(Records->isVisible());
    EXPECT_FALSE(Main->isVisible());
    EXPECT_TRUE(IsLocked());
}

TEST_F(ScreenLockTest, HoldingTheTopBarForOneAndAHalfSecondsLocks)
{
    QWidget* bar = Records->TopBar();
    Press(bar);
    Clock.Advance(1499);
    EXPECT_FALSE(Lock->IsLockScreenUp());
    Clock.Advance(1);
    EXPECT_TRUE(Lock->IsLockScreenUp());
    EXPECT_FALSE(Records->isVisible());

    // a release before the time cancels the hold
    Unlock();
    ASSERT_TRUE(Records->isVisible());
    Press(Records->TopBar());
    Clock.Advance(1000);
    Press(Records->TopBar(), QEvent::MouseButtonRelease);
    Clock.Advance(1000);
    EXPECT_FALSE(Lock->IsLockScreenUp());
}

TEST_F(ScreenLockTest, NoLockWhileTheVaultIsStillLockedOrTheIndexDisablesIt)
{
    Model::CurrentSettings.SplashTimer = 7;
    Idle(100000);
    Clock.Advance(5000);
    EXPECT_FALSE(Lock->IsLockScreenUp());

    Model::CurrentSettings.SplashTimer = 0;
    SetLocked(true); // the start has not been passed yet
    Lock->ShowSplashForm();
    Clock.Advance(2000);
    EXPECT_FALSE(Lock->IsLockScreenUp());
    EXPECT_TRUE(Records->isVisible());
}

TEST_F(ScreenLockTest, LockOutOfAChallengePostponesTheIdleLockForOnePeriod)
{
    Model::CurrentSettings.SplashTimer = 0; // 15 s
    Idle(1000);
    IdleLockOutStarted();
    EXPECT_FALSE(Lock->IdleLock().IsTicking());
    Clock.Advance(60000);
    EXPECT_FALSE(Lock->IsLockScreenUp());
    IdleLockOutEnded();
    // the tick that ends the postponement does not lock; the next does
    Clock.Advance(16000);
    EXPECT_FALSE(Lock->IsLockScreenUp());
    Clock.Advance(1000);
    EXPECT_TRUE(Lock->IsLockScreenUp());
}

TEST_F(ScreenLockTest, ALockFromTheTrayRestoresTheProgramFirst)
{
    Records->showMinimized();
    Flush();
    ASSERT_TRUE(Tray->IsVisible());
    Lock->ShowSplashForm();
    EXPECT_FALSE(Tray->IsVisible());
    EXPECT_TRUE(Lock->IsLockScreenUp());
    EXPECT_FALSE(Records->isMinimized());
}
