#include "../lock/LockFakes.h"
#include "../lock/TestMainWindow.h"
#include "ProgramsEnd.h"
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
#include "core/AppPaths.h"
#include "core/ProgramExit.h"
#include "core/VaultCheck.h"
#include "core/db/WriteGate.h"
#include "tests/challenge/engine/EngineFixture.h"

#include "core/MainThread.h"

#include <QApplication>
#include <QEventLoop>
#include <QScopeGuard>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <mutex>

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
        CloseWindows();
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
    static void CloseWindows()
    {
        std::vector<QPointer<QWidget>> windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            windows.emplace_back(w);
        for (auto& w : windows)
            delete w.data();
    }
    // The end of one start forgotten, as the test program does between
    // cases (its windows, its exit mark, the application's quit).
    static void ForgetTheStart()
    {
        CloseWindows();
        test::ForgetTheProgramsEnd();
        SetLocked(true);
    }
    static void ClickOwn(TIqueForm* form)
    {
        QWidget* layout = form->VisibleLayout();
        ASSERT_NE(layout, nullptr);
        for (int cell : form->Engine()->OwnCellsForTest())
            layout->findChild<TGridCellButton*>(QStringLiteral("Cell%1").arg(cell))->click();
    }
    // The thank-you screen that comes after the grid, slid away once it
    // shows (posted, so that it runs after the picks).
    void SlideTheThanksAwayNext()
    {
        QTimer::singleShot(0, &TestLife, [this] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* thanks = qobject_cast<TAfterUnlockForm*>(w); thanks && thanks->isVisible()) {
                    thanks->StartSlide();
                    Clock.Advance(600);
                }
        });
    }
    // The challenges the vault's statistics count.
    int Sessions() const { return DM->UserDB().QueryValue(QStringLiteral("SELECT SUM(SESSCNT) FROM IQUEACT")).toInt(); }
    // Every own face the grids showed is marked shown in the vault, as in
    // memory; some were.
    void ExpectShownFacesStored()
    {
        int shown = 0;
        for (const TImageObjectPtr& own : Library().Personal()) {
            shown += own->Used() ? 1 : 0;
            EXPECT_EQ(DM->UserDB()
                          .QueryValue(QStringLiteral("SELECT USED FROM USERIMAGE WHERE ID = :ID"), {{QStringLiteral("ID"), own->ID()}})
                          .toBool(),
                      own->Used())
                << "own face " << own->ID();
        }
        EXPECT_GT(shown, 0);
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
        SlideTheThanksAwayNext();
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
        SlideTheThanksAwayNext();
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

// A slide while the check of every page of the vault has not given its
// verdict (here held until the windows show, for as long as the test
// wants): nothing on the way from the lock screen through the challenge to
// the main window waits for the check, and the check is still held when the
// main window shows. What that way stores (a consent answer other than 0
// set back to 0, the user's partner code, lock settings that could not be
// read, the pictures shown, the challenge's timing) is written once the
// check has let writes go on; a start that changes nothing writes nothing.
TEST_F(StartupWithEngineTest, NothingOnTheWayToTheMainWindowWaitsForThePageCheck)
{
    const QString vault = AppPaths::UserDatabasePath();
    const struct {
        const char* Stored;
        QVariant Consent;
        bool PartnerCodeDue; // content due, the user's partner code not yet a partner
        bool LockPeriodUnreadable;
    } cases[] = {{"a consent answer of 0", 0, false, false},
                 {"a consent answer of 1, a partner code due", 1, true, false},
                 {"a consent answer of 2, an unreadable lock period", 2, false, true},
                 {"no consent answer, a partner code due, an unreadable lock period", QVariant(), true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Stored);
        const int sessionsBefore = Sessions();
        // A start on the vault as it lies, its check held.
        Model::FreeLibraryManager();
        DM->BeforeExit();
        DM.reset();
        {
            TSqliteConnection db;
            db.Open(vault);
            db.Exec(QStringLiteral("UPDATE OPTIONS SET PRIVACY_NOTICE = :V, SPLASHTIMER = :T, PARTNER_CODE = :P"),
                    {{QStringLiteral("V"), c.Consent},
                     {QStringLiteral("T"), c.LockPeriodUnreadable ? QVariant(QStringLiteral("soon")) : QVariant(3)},
                     {QStringLiteral("P"), QStringLiteral("QM4242")}});
            db.Exec(QStringLiteral("DELETE FROM PARTNERS WHERE CODE = 'QM4242'"));
        }
        auto content = std::make_unique<test::TFakePartnerContent>();
        content->LastDate = c.PartnerCodeDue ? QString() : QDate::currentDate().toString(QStringLiteral("yy.MM.dd"));
        content->PartnerCode = QStringLiteral("QM4242");
        SetPartnerContentService(std::move(content));
        VaultCheck::HoldUntilShown();
        DM = std::make_unique<TMainDM>();
        ASSERT_TRUE(DM->DataModuleCreate());
        const std::shared_ptr<TWriteGate> gate = TWriteGate::Of(vault);
        ASSERT_TRUE(gate);
        int mainThreadWaits = 0;
        TWriteGate::SetMainThreadWaiter([&](TWriteGate&) { ++mainThreadWaits; });
        const auto noWaiter = qScopeGuard([] { TWriteGate::SetMainThreadWaiter({}); });

        bool settledAtChallenge = true;
        OnIqueFormShown = [&](TIqueForm* form) {
            settledAtChallenge = gate->IsSettled();
            SlideTheThanksAwayNext();
            ClickOwn(form);
            Clock.Advance(30);
        };
        StartAndSlide();
        ASSERT_FALSE(Splash.isNull());
        ASSERT_NE(Splash->RecordsForm(), nullptr);
        EXPECT_TRUE(Splash->RecordsForm()->isVisible());
        EXPECT_FALSE(settledAtChallenge) << "a write on the way to the challenge waited for the check";
        EXPECT_FALSE(gate->IsSettled()) << "a write on the way to the main window waited for the check";
        EXPECT_EQ(mainThreadWaits, 0);
        EXPECT_EQ(Sessions(), sessionsBefore) << "nothing written before the check's verdict";

        // The verdict: what the way stored is written, in memory and on disk alike.
        VaultCheck::WindowsShown();
        ASSERT_TRUE(VaultCheck::Wait());
        VaultCheck::WaitForPutOff();
        QCoreApplication::processEvents();
        EXPECT_EQ(mainThreadWaits, 0);
        EXPECT_EQ(DM->UserDB().QueryValue(QStringLiteral("SELECT PRIVACY_NOTICE FROM OPTIONS")), QVariant(0));
        EXPECT_EQ(DM->UserDB().QueryValue(QStringLiteral("SELECT COUNT(*) FROM PARTNERS WHERE CODE = 'QM4242' AND KIND = 0")).toInt(),
                  c.PartnerCodeDue ? 1 : 0);
        EXPECT_EQ(DM->UserDB().QueryValue(QStringLiteral("SELECT SPLASHTIMER FROM OPTIONS")), QVariant(3));
        EXPECT_EQ(Sessions(), sessionsBefore + 1) << "the challenge's timing";
        ExpectShownFacesStored();
        ForgetTheStart();
    }
}

// The page check's verdict comes while the grid is up, and the writes put
// off until then meet a disk that takes each one slowly (here each is held,
// on the writes' own thread, for as long as the test wants): the window
// thread never waits for them, so the grid takes the pick of the own face
// and leads to the main window while the first write is still held; what
// the way stored is written once the disk takes it.
TEST_F(StartupWithEngineTest, WritesPutOffUntilThePageCheckNeverHoldTheGrid)
{
    const QString vault = AppPaths::UserDatabasePath();
    const int sessionsBefore = Sessions();
    // A start on the vault as it lies, its check held.
    Model::FreeLibraryManager();
    DM->BeforeExit();
    DM.reset();
    VaultCheck::HoldUntilShown();
    DM = std::make_unique<TMainDM>();
    ASSERT_TRUE(DM->DataModuleCreate());
    ASSERT_TRUE(TWriteGate::Of(vault));

    // The slow disk: each write put off waits until the test lets it go.
    std::mutex mutex;
    std::condition_variable changed;
    int reached = 0; // writes that came to the disk
    bool onWindowThread = false;
    bool slow = true;
    VaultCheck::SetPutOffHook([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (OnMainThread()) {
            onWindowThread = true; // (held here, it would hold the grid)
            return;
        }
        ++reached;
        changed.notify_all();
        changed.wait(lock, [&] { return !slow; });
    });
    const auto diskFast = [&] {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            slow = false;
        }
        changed.notify_all();
    };
    const auto unhook = qScopeGuard([&] {
        diskFast();
        VaultCheck::WaitForPutOff();
        VaultCheck::SetPutOffHook({});
    });

    int heldAtThePick = 0;
    OnIqueFormShown = [&](TIqueForm* form) {
        // The verdict, the grid on screen: the writes' thread comes to its
        // first write and is held there.
        VaultCheck::WindowsShown();
        ASSERT_TRUE(VaultCheck::Wait());
        {
            std::unique_lock<std::mutex> lock(mutex);
            ASSERT_TRUE(changed.wait_for(lock, std::chrono::minutes(1), [&] { return reached > 0 || onWindowThread; }))
                << "no write put off came to the disk";
        }
        QCoreApplication::processEvents(); // (what the verdict posts to the window thread)
        SlideTheThanksAwayNext();
        ClickOwn(form);
        Clock.Advance(30);
        const std::lock_guard<std::mutex> lock(mutex);
        heldAtThePick = slow ? reached : 0;
    };
    StartAndSlide();
    EXPECT_FALSE(onWindowThread) << "a write put off ran on the window thread";
    ASSERT_FALSE(Splash.isNull());
    ASSERT_NE(Splash->RecordsForm(), nullptr);
    EXPECT_TRUE(Splash->RecordsForm()->isVisible()) << "the pick of the own face was lost";
    EXPECT_EQ(heldAtThePick, 1) << "the grid took the pick while the first write was held";
    EXPECT_EQ(Sessions(), sessionsBefore) << "nothing written while the disk holds the first write";

    // The disk takes them: every write put off is made, the last (the
    // challenge's timing) too.
    diskFast();
    VaultCheck::WaitForPutOff();
    QCoreApplication::processEvents();
    EXPECT_GT(reached, 1);
    EXPECT_EQ(Sessions(), sessionsBefore + 1);
    ExpectShownFacesStored();
    ForgetTheStart();
}
