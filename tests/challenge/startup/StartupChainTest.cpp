#include <QFile>
#include <QThread>
#include <QDeadlineTimer>
#include "../lock/LockFakes.h"
#include "../lock/TestMainWindow.h"
#include "challenge/ProgramStart.h"
#include "challenge/lock/IdleLock.h"
#include "challenge/lock/LockState.h"
#include "challenge/startup/IOSSplashForm.h"
#include "challenge/startup/LockScreenParts.h"
#include "challenge/startup/SplashForm.h"
#include "core/AppPaths.h"
#include "core/ProgramExit.h"
#include "core/db/SqliteConnection.h"
#include "core/files/DataFolders.h"

#include <QDir>
#include <QRegularExpression>

using namespace qm;

namespace {
class StartupChainTest : public test::TLockTest {
protected:
    void SetUp() override
    {
        test::TLockTest::SetUp();
        SetLocked(true); // as every start begins (an earlier case may have unlocked)
        TSplashForm::MainWindowFactory = [] { return new test::TTestMainWindow; };
    }
    void TearDown() override
    {
        test::TLockTest::TearDown();
        TSplashForm::MainWindowFactory = nullptr;
    }
    // Creates and shows the main form as the program does.
    TIOSSplashForm* Start()
    {
        auto* form = new TIOSSplashForm;
        EXPECT_TRUE(form->DataModuleReady());
        form->show();
        Flush();
        return form;
    }
    // The slide: mouse down on the touch area, then the half second.
    void Slide(TIOSSplashForm* form)
    {
        Press(form->AfterUnlockLayout());
        Clock.Advance(500);
        Flush();
    }
    // A partner's start picture, shown before the lock screen.
    void GivePartnerPicture()
    {
        Content->Content.SplashPresent1 = true;
        Content->Content.SplashImage1 = QImage(90, 160, QImage::Format_RGB32);
        Content->Content.SplashImage1.fill(Qt::darkCyan);
    }
    // The splash window's two timers.
    void RunSplashTimers()
    {
        Clock.Advance(TSplashForm::RefreshIntervalMs);
        Clock.Advance(TSplashForm::FirstIntervalMs);
        Flush();
    }
};
} // namespace

TEST_F(StartupChainTest, WholeChainLeadsThroughTheUncancellableChallengeToTheMainWindow)
{
    // a log last written three weeks ago, for the housekeeping
    const QString logs = AppPaths::DataSubFolder(QStringLiteral("QMLogs"));
    QDir().mkpath(logs);
    const QString oldLog = logs + QStringLiteral("/2019.06.01.txt");
    {
        QFile f(oldLog);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old\r\r\n");
        f.flush();
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addDays(-21), QFileDevice::FileModificationTime));
    }

    TIOSSplashForm* form = Start();
    EXPECT_EQ(form->y(), TIOSSplashForm::TopOffset);
    EXPECT_EQ(TBaseForm::MainForm(), form);
    ASSERT_FALSE(WinSplash.isNull());
    EXPECT_TRUE(WinSplash->isVisible());
    // shown after the backdrop, the slide screen stays on top of it
    EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(IsLocked());
    EXPECT_FALSE(test::SaveScreenshot(form, QStringLiteral("IOSSplashForm"), Qt::black).isEmpty());

    // half way the button has risen and faded
    const int startY = form->AfterUnLockBtn()->y();
    Press(form->AfterUnlockLayout());
    Clock.Advance(250);
    EXPECT_LT(form->AfterUnLockBtn()->y(), startY);
    EXPECT_LT(static_cast<TSlideButton*>(form->AfterUnLockBtn())->Opacity(), 0.5);
    EXPECT_EQ(form->SplashWindow(), nullptr);
    Clock.Advance(250);
    Flush();
    TSplashForm* splash = form->SplashWindow();
    ASSERT_NE(splash, nullptr);
    EXPECT_TRUE(splash->isVisible());
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->AfterUnLockBtn()->isVisible());
    EXPECT_FALSE(test::SaveScreenshot(splash, QStringLiteral("SplashForm"), Qt::black).isEmpty());
    EXPECT_TRUE(Runner.Calls.empty());

    RunSplashTimers();
    ASSERT_EQ(Runner.Calls.size(), 1u);
    EXPECT_TRUE(Runner.Calls[0].DisableCancelAction);
    EXPECT_TRUE(Runner.Calls[0].ShowAfterUnlockForm);
    EXPECT_EQ(Runner.Calls[0].CountMode, 33); // the stored mode of a new vault
    EXPECT_FALSE(Model::DisableCancelAction);
    EXPECT_FALSE(Model::ShowAfterUnlockForm);
    EXPECT_TRUE(Content->Updates.empty()); // downloaded today

    TBaseForm* records = splash->RecordsForm();
    ASSERT_NE(records, nullptr);
    EXPECT_EQ(records->objectName(), QStringLiteral("RecordsForm"));
    EXPECT_TRUE(records->isVisible());
    EXPECT_FALSE(IsLocked());
    ASSERT_NE(TScreenLock::Instance(), nullptr);
    EXPECT_TRUE(TScreenLock::Instance()->IdleLock().IsArmed());
    EXPECT_FALSE(test::SaveScreenshot(records, QStringLiteral("StartupTestMainWindow"), Qt::black).isEmpty());

    for (const QString& folder : DataFolders::DefaultFolders())
        EXPECT_TRUE(QDir(folder).exists()) << folder.toStdString();

    // the main window's first showing started the housekeeping
    QDeadlineTimer deadline(20000);
    while (QFile::exists(oldLog) && !deadline.hasExpired())
        QThread::msleep(10);
    EXPECT_FALSE(QFile::exists(oldLog));

    // every step logs its handler's name and "<name> finish"
    const QString log = TodaysLog();
    for (const char* step : {"TIOSSplashForm.FormCreate", "TSplashForm.FormCreate", "TSplashForm.FormShow",
                             "TSplashForm.RefreshTimerTimer", "TSplashForm.DownloadSplashImages",
                             "TSplashForm.Updater.OnUpdaterFinish", "TSplashForm.ShowFirstForm"}) {
        const QString name = QLatin1String(step);
        EXPECT_TRUE(log.contains(QStringLiteral("] ") + name + QStringLiteral("\r"))) << step;
        EXPECT_TRUE(log.contains(QStringLiteral("] ") + name + QStringLiteral(" finish"))) << step;
    }
    EXPECT_LT(log.indexOf(QStringLiteral("TSplashForm.RefreshTimerTimer finish")),
              log.indexOf(QStringLiteral("TSplashForm.DownloadSplashImages\r")));

    // closing the main window ends the program
    EXPECT_FALSE(IsProgramExiting());
    records->done(1);
    EXPECT_TRUE(IsProgramExiting());
}

TEST_F(StartupChainTest, RefusedFirstChallengeEndsTheProgramWithoutTheMainWindow)
{
    Runner.Pass = false;
    int shown = 0;
    TSplashForm::MainWindowFactory = [&shown] {
        auto* w = new TBaseForm(nullptr, QStringLiteral("RecordsForm"));
        w->installEventFilter(new test::TShowCounter(w, &shown));
        return w;
    };
    TIOSSplashForm* form = Start();
    Slide(form);
    RunSplashTimers();
    ASSERT_EQ(Runner.Calls.size(), 1u);
    EXPECT_TRUE(IsProgramExiting());
    EXPECT_TRUE(IsLocked());
    EXPECT_EQ(shown, 0);
    EXPECT_FALSE(Model::DisableCancelAction);
}

TEST_F(StartupChainTest, DueContentIsFetchedAndAnUnreadableDateDoesNotStopTheStart)
{
    struct TCase {
        QString LastDate;
        bool Due;
    };
    const QDate today = QDate::currentDate();
    const std::vector<TCase> cases = {
        {QString(), true},
        {QStringLiteral("garbage"), true},
        {today.addDays(-31).toString(QStringLiteral("yy.MM.dd")), true},
        {today.addDays(-30).toString(QStringLiteral("yy.MM.dd")), false},
    };
    for (const TCase& c : cases) {
        Content->LastDate = c.LastDate;
        Content->Updates.clear();
        auto* splash = new TSplashForm;
        splash->show();
        RunSplashTimers();
        EXPECT_EQ(Content->Updates.size(), c.Due ? 1u : 0u) << c.LastDate.toStdString();
        delete splash;
    }
    // each run reached the challenge
    EXPECT_EQ(Runner.Calls.size(), cases.size());
}

// The refresh behind the start never holds the challenge: with a refresh
// that has not ended (a server that does not answer), the splash window goes
// on to the challenge at once, quietly, and the refresh's late end only
// writes to the log.
TEST_F(StartupChainTest, TheChallengeNeverWaitsForTheContentRefresh)
{
    Content->LastDate.clear(); // due
    Content->HoldUpdates = true;
    auto* splash = new TSplashForm;
    splash->show();
    RunSplashTimers();
    ASSERT_EQ(Content->Updates.size(), 1u);
    EXPECT_TRUE(Content->QuietUpdates.at(0)); // no progress window over the challenge
    ASSERT_EQ(Runner.Calls.size(), 1u);       // the challenge is up while the refresh still runs
    ASSERT_EQ(Content->Held.size(), 1u);
    Content->Held.at(0)();
    Flush();
    EXPECT_EQ(Runner.Calls.size(), 1u); // its end starts nothing more
    EXPECT_TRUE(TodaysLog().contains(QStringLiteral("TSplashForm.Updater.Finished in the background")));
    delete splash;
}

TEST_F(StartupChainTest, PartnerStartPictureComesFirstAndOnlyItsSlideLeadsOn)
{
    GivePartnerPicture();

    Runner.PartnerResult = 1;
    TIOSSplashForm* form = Start();
    EXPECT_EQ(Runner.PartnerScreens, 1);
    ASSERT_NE(form->SplashWindow(), nullptr);
    EXPECT_FALSE(IsProgramExiting());
    delete form;

    Runner.PartnerResult = 0;
    form = Start();
    EXPECT_EQ(Runner.PartnerScreens, 2);
    EXPECT_EQ(form->SplashWindow(), nullptr);
    EXPECT_TRUE(IsProgramExiting());
}

// The start's first showing: with a partner's picture, the picture over
// the backdrop, the lock screen never made in the window system meanwhile
// (nor after a slide that leads on); without one, the lock screen.
TEST_F(StartupChainTest, TheStartShowsThePartnerPictureFirstWithoutMakingTheLockScreen)
{
    GivePartnerPicture();
    Runner.PartnerResult = 1;
    auto* form = new TIOSSplashForm;
    ASSERT_TRUE(form->DataModuleReady());
    bool lockScreenMade = true, backdropShown = false;
    Runner.DuringPartner = [&] {
        lockScreenMade = form->testAttribute(Qt::WA_WState_Created);
        backdropShown = !WinSplash.isNull() && WinSplash->isVisible();
    };
    form->ShowFirst();
    EXPECT_EQ(Runner.PartnerScreens, 0) << "the picture waits for the event loop, as a showing does";
    Flush();
    EXPECT_EQ(Runner.PartnerScreens, 1);
    EXPECT_FALSE(lockScreenMade);
    EXPECT_TRUE(backdropShown);
    ASSERT_NE(form->SplashWindow(), nullptr);
    EXPECT_TRUE(form->SplashWindow()->isVisible());
    EXPECT_FALSE(form->isVisible());
    delete form;

    Content->Content = TSplashContent();
    form = new TIOSSplashForm;
    form->ShowFirst();
    Flush();
    EXPECT_EQ(Runner.PartnerScreens, 1);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->AfterUnLockBtn()->isVisible());
    delete form;
}

// The program's start shows the backdrop (the first window, the dearest to
// make) while the lock screen's picture is still being read, builds the
// lock screen without making it in the window system, and brings the
// partner's picture once the event loop runs.
TEST_F(StartupChainTest, TheStartShowsTheBackdropWhileTheLockScreensPictureIsRead)
{
    GivePartnerPicture();
    Runner.PartnerResult = 1;
    int reads = 0;
    bool backdropWhileReading = false;
    Content->DuringLoad = [&] {
        ++reads;
        backdropWhileReading = !WinSplash.isNull() && WinSplash->isVisible();
    };
    ASSERT_TRUE(StartProgram());
    EXPECT_EQ(reads, 1);
    EXPECT_TRUE(backdropWhileReading);
    ASSERT_FALSE(IOSSplashForm.isNull());
    EXPECT_TRUE(IOSSplashForm->DataModuleReady());
    EXPECT_FALSE(IOSSplashForm->testAttribute(Qt::WA_WState_Created));
    EXPECT_EQ(Runner.PartnerScreens, 0);
    Flush();
    EXPECT_EQ(Runner.PartnerScreens, 1);
    ASSERT_NE(IOSSplashForm->SplashWindow(), nullptr);
    EXPECT_TRUE(IOSSplashForm->SplashWindow()->isVisible());
}

TEST(StartupPlacementTest, TopThirtyCentredInTheWorkArea)
{
    EXPECT_EQ(TIOSSplashForm::PlacementFor(QRect(0, 0, 1920, 1040), 500), QPoint(710, 30));
    EXPECT_EQ(TIOSSplashForm::PlacementFor(QRect(0, 0, 1001, 700), 500), QPoint(250, 30));
    // on a second display: centred on that display
    EXPECT_EQ(TIOSSplashForm::PlacementFor(QRect(1920, 0, 1280, 1000), 480), QPoint(2320, 30));
    // below a panel that reserves the top strip of the screen
    EXPECT_EQ(TIOSSplashForm::PlacementFor(QRect(0, 32, 1280, 992), 536), QPoint(372, 62));
}

// The lock screen's mark and name are taken when first painted: a lock
// screen built and shown but hidden before it is painted (the partner's
// picture comes first) waits for no drawing; painted, it shows them.
TEST_F(StartupChainTest, TheMarkIsTakenWhenTheLockScreenIsFirstPainted)
{
    GivePartnerPicture();
    Runner.PartnerResult = 1;
    TIOSSplashForm* form = Start();
    auto* mark = form->findChild<TBrandPictureView*>(QStringLiteral("ArfterUnlockBGImage"));
    ASSERT_NE(mark, nullptr);
    EXPECT_FALSE(mark->HasPicture()) << "hidden for the partner's picture before any painting";

    const QImage drawn = mark->grab().toImage();
    EXPECT_TRUE(mark->HasPicture());
    // The mark's ink stands on the panel: some pixels of the drawing differ
    // from the corner's background.
    const QRgb background = drawn.pixel(0, 0);
    int inked = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            inked += drawn.pixel(x, y) != background;
    EXPECT_GT(inked, drawn.width() * drawn.height() / 20);
    delete form;
}
