#include "LockFakes.h"
#include "ModalAnswer.h"
#include "TestMainWindow.h"
#include "WindowInput.h"
#include "challenge/lock/IOSSplashFormCopy.h"
#include "challenge/lock/IdleLock.h"
#include "challenge/lock/LockState.h"
#include "challenge/lock/TrayController.h"
#include "challenge/startup/IOSSplashForm.h"
#include "core/ProgramExit.h"
#include "core/ui/DialogRoutines.h"
#include "core/ui/TopBar.h"
#include "tests/core/ui/UiTestFixture.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>
#include <string>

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

// No lock falls on a closed vault (a restore swaps it meanwhile): its
// challenge would find none of the user's faces. Neither F12 nor the idle
// lock brings a lock screen up; the idle lock comes with its first tick
// once the vault is open again.
TEST_F(ScreenLockTest, NoLockFallsOnAClosedVault)
{
    Model::CurrentSettings.SplashTimer = 0; // 15 s
    DM.UserDB().Close();
    Idle(15);
    Clock.Advance(3000);
    EXPECT_FALSE(Lock->IsLockScreenUp());
    EXPECT_TRUE(test::KeyReaches(Records, Qt::Key_F12));
    EXPECT_FALSE(Lock->IsLockScreenUp());
    EXPECT_FALSE(IsLocked());
    EXPECT_TRUE(Records->isVisible());

    ASSERT_TRUE(DM.ConnectToUserDB());
    Clock.Advance(1000);
    EXPECT_TRUE(Lock->IsLockScreenUp());
}

// While something stands instead of the lock (the vault is gone for good: a
// restore replaced it), every way to lock runs it instead of the lock screen;
// once it goes, the program locks again.
TEST_F(ScreenLockTest, WhatStandsInsteadOfTheLockRunsInItsPlace)
{
    Model::CurrentSettings.SplashTimer = 0; // 15 s
    int ran = 0;
    {
        const TInsteadOfLock instead([&ran] { ++ran; });
        Idle(15);
        Clock.Advance(1000);
        EXPECT_EQ(ran, 1);
        EXPECT_TRUE(test::KeyReaches(Records, Qt::Key_F12));
        EXPECT_EQ(ran, 2);
        Press(Records->TopBar());
        Clock.Advance(1500);
        EXPECT_GE(ran, 3);
        EXPECT_FALSE(Lock->IsLockScreenUp());
        EXPECT_FALSE(IsLocked());
    }
    Idle(0);
    Clock.Advance(1000);
    EXPECT_FALSE(Lock->IsLockScreenUp());
    Idle(15);
    Clock.Advance(1000);
    EXPECT_TRUE(Lock->IsLockScreenUp());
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

// However the lock comes while windows wait in their modal runs one over
// the other (the start screen over the main window, the faces window over
// the start screen, a message box over that), the lock screen takes the
// user's click; the unlock brings every window back, the one the user was
// at in front, and each run goes on to its own answer.
TEST_F(ScreenLockTest, ALockOverModalWindowsTakesInputAndLeadsBackToTheWindowTheUserLeft)
{
    const auto f12 = [](QWidget* front) { EXPECT_TRUE(test::KeyReaches(front, Qt::Key_F12)); };
    const auto idle = [this](QWidget*) {
        Idle(120);
        Clock.Advance(1000);
    };
    const auto topBarHeld = [this](QWidget* front) {
        Press(static_cast<TBaseForm*>(front)->TopBar());
        Clock.Advance(1500);
    };
    struct TCase {
        const char* name;
        bool overBox; // a message box in front of the faces window
        std::function<void(QWidget* front)> lock;
    };
    const std::vector<TCase> cases = {
        {"F12", false, f12},
        {"F12 on a message box", true, f12},
        {"idle lock", false, idle},
        {"idle lock over a message box", true, idle},
        {"top bar held", false, topBarHeld},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        Idle(0);
        test::TPlainForm start(QStringLiteral("FirstVideoForm")), faces(QStringLiteral("BaseMainForm"));
        std::vector<std::string> steps;
        const auto lockAndUnlock = [&](QWidget* front) {
            QCoreApplication::processEvents(); // the front window's activation
            ASSERT_TRUE(front->isActiveWindow());
            c.lock(front);
            ASSERT_TRUE(Lock->IsLockScreenUp());
            EXPECT_EQ(Lock->LastForm(), front);
            for (QWidget* w : std::initializer_list<QWidget*>{Records, &start, &faces, front})
                EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
            // the user's click on the slide reaches the lock screen and starts it
            TIOSSplashFormCopy* copy = Lock->LockScreen();
            const QPoint slide = copy->AfterUnlockLayout()->mapTo(copy, copy->AfterUnlockLayout()->rect().center());
            EXPECT_TRUE(test::ClickReaches(copy, slide)) << "the lock screen is blocked";
            Clock.Advance(500);
            Clock.Advance(1);
            Flush();
            ASSERT_FALSE(Lock->IsLockScreenUp()) << "the slide did not lead to the challenge";
            for (QWidget* w : std::initializer_list<QWidget*>{Records, &start, &faces, front})
                EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
            EXPECT_EQ(QApplication::activeModalWidget(), front);
            QCoreApplication::processEvents(); // the activation
            EXPECT_TRUE(front->isActiveWindow());
        };
        QTimer::singleShot(0, &start, [&] {
            QTimer::singleShot(0, &faces, [&] {
                if (c.overBox) {
                    test::WhenShown<QMessageBox>([&](QMessageBox* box) {
                        lockAndUnlock(box);
                        box->button(QMessageBox::Yes)->click();
                    });
                    steps.push_back("box " + std::to_string(YesNoMessage(QStringLiteral("Delete the face?"))));
                } else {
                    lockAndUnlock(&faces);
                }
                faces.done(11);
            });
            steps.push_back("faces " + std::to_string(faces.exec()));
            start.done(102);
        });
        steps.push_back("start " + std::to_string(start.exec()));
        std::vector<std::string> expected = {"faces 11", "start 102"};
        if (c.overBox)
            expected.insert(expected.begin(), "box 6");
        EXPECT_EQ(steps, expected);
        EXPECT_TRUE(Records->isVisible());
        EXPECT_FALSE(IsProgramExiting());
        EXPECT_TRUE(Lock->IdleLock().IsArmed());
    }
}
