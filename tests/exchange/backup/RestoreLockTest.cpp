// After a restore has replaced the vault, the running program has no vault
// open: no lock may fall on it. The notice "Database imported. Restart
// Quillmere" comes in the program's own window; answered, the program
// starts again; a lock asked for meanwhile (F12, the idle lock) starts the
// new program at once instead of a lock screen over a closed vault, and
// the new one tells the user which vault they have, in the same window.
#include "BackupRestoreFixture.h"
#include "MessageWindows.h"
#include "ModalAnswer.h"
#include "ProgramsEnd.h"
#include "Screenshot.h"
#include "WindowInput.h"
#include "challenge/ChallengeModel.h"
#include "challenge/lock/LockState.h"
#include "challenge/lock/ScreenLock.h"
#include "core/ProgramExit.h"
#include "core/db/VaultRecovery.h"
#include "core/ui/NoticeForm.h"
#include "core/ui/QMRectangle.h"
#include "core/ui/WinSplashForm.h"
#include "platform/IdleTime.h"
#include "platform/TrayIcon.h"

#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

using namespace qm;
using namespace qm::test;

namespace {

class TStillIdle final : public IIdleSource {
public:
    qint64 Seconds = 0;
    qint64 SystemIdleSeconds() override { return Seconds; }
    qint64 ProgramIdleSeconds() override { return Seconds; }
};

// The restore's windows as the program shows its messages: each in the
// notice window, modally.
class TNoticeUi final : public IRestoreUi {
public:
    int AskSource() override { return 0; }
    TReceivedFile ReceiveBackup(const QString&) override { return {}; }
    bool ConfirmReplace() override { return true; }
    void PickLocalFile(const QString&, const std::function<void(const QString&)>&) override {}
    void SetProgress(const QString&, int) override {}
    void CloseProgress() override {}
    void ShowMessage(const QString& text) override
    {
        Shown << text;
        TNoticeForm notice(text, QStringLiteral("restore.svg"));
        notice.exec();
    }
    QStringList Shown;
};

class TMainForm final : public TBaseForm {
public:
    TMainForm() : TBaseForm(nullptr, QStringLiteral("IOSSplashForm")) { FinishCreate(); }
};

class RestoreLockTest : public TVaultTest {
protected:
    void SetUp() override
    {
        FIdleFactory = TScreenLock::IdleSourceFactory;
        FTrayFactory = TScreenLock::TrayIconFactory;
        TScreenLock::IdleSourceFactory = [this] {
            auto idle = std::make_unique<TStillIdle>();
            Idle = idle.get();
            return idle;
        };
        TScreenLock::TrayIconFactory = [] { return std::make_unique<TNullTrayIcon>(); };
        TVaultTest::SetUp();
    }
    void TearDown() override
    {
        TVaultTest::TearDown();
        TScreenLock::IdleSourceFactory = FIdleFactory;
        TScreenLock::TrayIconFactory = FTrayFactory;
    }
    // As the test program does between cases: the earlier case's end of the
    // program (its mark, the application's quit) forgotten.
    static void ForgetTheEnd() { test::ForgetTheProgramsEnd(); }
    // A start of the program on the vault as it lies; what it said.
    QStringList Start()
    {
        ForgetTheEnd();
        Dm.reset();
        Messages.clear();
        Errors.clear();
        Dm = std::make_unique<TMainDM>();
        EXPECT_TRUE(Dm->DataModuleCreate()) << Errors.join(QLatin1Char('\n')).toStdString();
        VaultCheck::Wait();
        return Messages;
    }

    TStillIdle* Idle = nullptr;

private:
    std::function<std::unique_ptr<IIdleSource>()> FIdleFactory;
    std::function<std::unique_ptr<ITrayIcon>()> FTrayFactory;
};

} // namespace

TEST_F(RestoreLockTest, NoLockFallsOnTheProgramARestoreHasEnded)
{
    enum class TWay { Answered, F12, IdleLock };
    const struct {
        const char* Name;
        TWay Way;
    } cases[] = {{"the notice answered", TWay::Answered}, {"F12 on the notice", TWay::F12}, {"the idle lock", TWay::IdleLock}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Start();
        Launches.clear();
        Model::CurrentSettings.SplashTimer = 0; // 15 s
        TMainForm main;
        TScreenLock lock(&main);
        lock.InstallHooks();
        lock.ArmIdleLock();
        SetLocked(false);
        const QString marker = QStringLiteral("restored %1").arg(++n);
        const QString archive = MakeBackup(MakeVault(QStringLiteral("valid%1.s3db").arg(n), marker),
                                           QStringLiteral("valid.s3db"));
        bool seen = false;
        WhenShown<TNoticeForm>([&](TNoticeForm* notice) {
            seen = true;
            QCoreApplication::processEvents(); // its activation
            EXPECT_FALSE(SaveScreenshot(notice, QStringLiteral("NoticeForm_restored")).isEmpty());
            switch (c.Way) {
            case TWay::Answered: notice->OkBtn()->click(); return;
            case TWay::F12: EXPECT_TRUE(KeyReaches(notice, Qt::Key_F12)); break;
            case TWay::IdleLock:
                Idle->Seconds = 15;
                Clock.Advance(1000);
                break;
            }
            // the lock ended the program: no lock screen came
            EXPECT_FALSE(lock.IsLockScreenUp());
            EXPECT_TRUE(WinSplash.isNull());
            if (!IsProgramExiting()) {
                ADD_FAILURE() << "the lock did not end the program";
                notice->OkBtn()->click();
            }
        });
        TNoticeUi ui;
        EXPECT_EQ(TRestoreCommand(ui).ImportDatabase(archive), roReplaced);
        EXPECT_TRUE(seen);
        EXPECT_EQ(ui.Shown, QStringList{QStringLiteral("Database imported. Restart Quillmere")});
        EXPECT_FALSE(lock.IsLockScreenUp());
        EXPECT_TRUE(IsProgramExiting());
        EXPECT_EQ(Launches.size(), 1u) << "the new program is started, once";
        EXPECT_FALSE(Dm->UserDB().IsOpen());
        // A lock asked for once the program ends starts nothing more.
        lock.ShowSplashForm();
        EXPECT_EQ(Launches.size(), 1u);
        EXPECT_FALSE(lock.IsLockScreenUp());
        // The note of the restore stays only where the notice was not read:
        // then the new program says which vault the user has.
        const bool read = c.Way == TWay::Answered;
        EXPECT_EQ(QFile::exists(VaultRecovery::RestoreNotePath(AppPaths::UserDatabasePath())), !read);
        // (as the user sees it: in the restore's own notice window, like its
        // other messages)
        QList<TMessageWindows::TShown> said;
        {
            TMessageWindows windows([&](QDialog* window, const TMessageWindows::TShown&) {
                EXPECT_FALSE(SaveScreenshot(window, QStringLiteral("NoticeForm_which_vault")).isEmpty());
            });
            Start();
            said = windows.Shown;
        }
        SetErrorMessageSink([this](const QString& t) { Errors << t; });
        SetPlainMessageSink([this](const QString& t) { Messages << t; });
        EXPECT_EQ(OpenVaultNames(), QStringList{marker});
        if (read) {
            EXPECT_EQ(said, QList<TMessageWindows::TShown>());
        } else {
            ASSERT_EQ(said.size(), 1);
            EXPECT_EQ(said[0].Window, QStringLiteral("notice"));
            EXPECT_TRUE(said[0].Text.contains(QStringLiteral("Your vault is now the restored one"))) << said[0].Text.toStdString();
            EXPECT_TRUE(said[0].Text.contains(QDir::toNativeSeparators(archive))) << said[0].Text.toStdString();
        }
    }
}
