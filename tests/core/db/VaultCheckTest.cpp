#include "DatabaseFixtures.h"
#include "FailingVfs.h"
#include "TempHome.h"
#include "core/AppPaths.h"
#include "core/DailyBackup.h"
#include "core/ErrorReporter.h"
#include "core/MainDM.h"
#include "core/ProgramExit.h"
#include "core/VaultCheck.h"
#include "core/db/SqlError.h"
#include "core/db/WriteGate.h"
#include "core/ui/ProgressForm.h"
#include "core/ui/VaultCheckWait.h"
#include "Screenshot.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMetaObject>
#include <QScopeGuard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <sqlite3.h>
#include <atomic>
#include <thread>

using namespace qm;

namespace {
class VaultCheckTest : public test::TTempHomeTest {
protected:
    void SetUp() override
    {
        SetErrorMessageSink([this](const QString& m) { Errors << m; });
    }
    void TearDown() override { SetErrorMessageSink({}); }

    // A vault of many pages (a first start's, with destinations of long
    // names), closed, and an older day's backup beside it.
    void MakeVault()
    {
        QStringList values;
        for (int i = 0; i < 400; ++i)
            values << QStringLiteral("('dest %1 %2')").arg(i).arg(QString(500, QLatin1Char('d')));
        ASSERT_TRUE(test::MakeVaultByAFirstStart(Home, QStringLiteral("INSERT INTO RECORDS (NAME) VALUES ") + values.join(QLatin1Char(','))));
        OldBackup = DailyBackupPath(QDate::currentDate().addDays(-1));
        QDir().mkpath(QFileInfo(OldBackup).absolutePath());
        QFile f(OldBackup);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("a sound backup of yesterday");
    }
    static QByteArray Bytes(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void Damage(const QString& path, qint64 page)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek((page - 1) * 4096));
        f.write(QByteArray(4096, '\x5a'));
    }
    static int RootPage(const QString& table)
    {
        TSqliteConnection db;
        db.Open(AppPaths::UserDatabasePath(), TSqliteConnection::TOpenMode::ReadOnly);
        return db.QueryValue(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = :N"), {{QStringLiteral("N"), table}}).toInt();
    }

    QStringList Errors;
    QString OldBackup;
};
} // namespace

// A damaged page the start does not read (a destination's, near the end of
// the file): the start goes on to the lock screen, the check of every page
// beside it finds the damage in the same run, the user is told (the vault
// named) and the program ends; nothing is written to the vault, a save is
// refused, and no backup of it is made beside the sound one.
TEST_F(VaultCheckTest, ADamagedPageAnywhereIsFoundInTheSameRunAndNothingIsWrittenAfter)
{
    MakeVault();
    if (HasFatalFailure())
        return;
    const QString vault = AppPaths::UserDatabasePath();
    const qint64 pages = QFileInfo(vault).size() / 4096;
    Damage(vault, pages - 1);
    const QByteArray damaged = Bytes(vault);
    {
        TMainDM dm;
        ASSERT_TRUE(dm.DataModuleCreate()) << Errors.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(Errors, QStringList()) << "the start reads no damaged page";
        EXPECT_FALSE(VaultCheck::Wait());
        QCoreApplication::processEvents();
        ASSERT_EQ(Errors.size(), 1);
        EXPECT_TRUE(Errors[0].contains(QStringLiteral("damaged"))) << Errors[0].toStdString();
        EXPECT_TRUE(Errors[0].contains(QDir::toNativeSeparators(vault))) << Errors[0].toStdString();
        EXPECT_TRUE(IsProgramExiting());
        // A save after it is refused.
        EXPECT_THROW(dm.UserDB().Exec(QStringLiteral("UPDATE OPTIONS SET FIRSTNAME = 'not kept'")), TSqlError);
        dm.BeforeExit();
    }
    EXPECT_EQ(Bytes(vault), damaged);
    EXPECT_LE(QFileInfo(vault + QStringLiteral("-wal")).size(), 0);
    EXPECT_FALSE(QFileInfo::exists(DailyBackupPath(QDate::currentDate())));
    EXPECT_EQ(Bytes(OldBackup), QByteArray("a sound backup of yesterday"));
}

// A damaged page that the start reads (the version's) is refused before the
// lock screen, and nothing is written.
TEST_F(VaultCheckTest, ADamagedPageTheStartReadsIsRefusedBeforeTheLockScreen)
{
    MakeVault();
    if (HasFatalFailure())
        return;
    const QString vault = AppPaths::UserDatabasePath();
    Damage(vault, RootPage(QStringLiteral("VERSION")));
    const QByteArray damaged = Bytes(vault);
    {
        TMainDM dm;
        EXPECT_FALSE(dm.DataModuleCreate());
        ASSERT_EQ(Errors.size(), 1);
        EXPECT_TRUE(Errors[0].contains(QStringLiteral("it is damaged"))) << Errors[0].toStdString();
        EXPECT_FALSE(dm.UserDB().IsOpen());
    }
    VaultCheck::Wait();
    EXPECT_EQ(Bytes(vault), damaged);
    EXPECT_FALSE(QFileInfo::exists(DailyBackupPath(QDate::currentDate())));
}

// A sound vault: the check lets writes go on, and the first start of the
// day leaves its backup, which holds the vault as it stood before the
// start wrote anything.
TEST_F(VaultCheckTest, ASoundVaultIsWrittenAfterItsCheckAndBackedUpAsItStoodAtTheStart)
{
    MakeVault();
    if (HasFatalFailure())
        return;
    TMainDM dm;
    ASSERT_TRUE(dm.DataModuleCreate());
    dm.UserDB().Exec(QStringLiteral("UPDATE OPTIONS SET FIRSTNAME = 'written after the start'"));
    EXPECT_TRUE(VaultCheck::Wait());
    dm.BeforeExit();
    EXPECT_EQ(Errors, QStringList());
    const QString backup = DailyBackupPath(QDate::currentDate());
    ASSERT_TRUE(QFileInfo::exists(backup));
    EXPECT_GT(QFileInfo(backup).size(), 100 * 1024);
}

// A check of every page that this computer keeps from reading the vault (a
// disk that fails to read its last pages): tried once more, and when that
// fails too, the user is told it is a fault of this computer (what failed,
// which file, what to do), never that the vault is damaged; nothing is
// written to the vault and no backup is made. A read that fails once only
// costs nothing.
TEST_F(VaultCheckTest, ACheckThisComputerKeepsFromReadingIsNamedAsItsFaultAndNothingIsWritten)
{
    MakeVault();
    if (HasFatalFailure())
        return;
    const QString vault = AppPaths::UserDatabasePath();
    const qint64 lastPages = QFileInfo(vault).size() - 2 * 4096;
    const struct {
        const char* What;
        int Fails; // reads refused; -1: every one
        bool Sound;
    } cases[] = {
        // (the case that ends the program comes last)
        {"a read that fails once", 1, true},
        {"a disk that fails every read of the last pages", -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        Errors.clear();
        QFile::remove(DailyBackupPath(QDate::currentDate()));
        const QByteArray before = Bytes(vault);
        test::TFailingVfs disk(vault);
        disk.FailReads(lastPages, c.Fails);
        TMainDM dm;
        ASSERT_TRUE(dm.DataModuleCreate()) << Errors.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(VaultCheck::Wait(), c.Sound);
        QCoreApplication::processEvents();
        EXPECT_GT(disk.RefusedReads(), 0);
        if (c.Sound) {
            EXPECT_EQ(Errors, QStringList());
            dm.BeforeExit();
            EXPECT_TRUE(QFileInfo::exists(DailyBackupPath(QDate::currentDate())));
            continue;
        }
        ASSERT_EQ(Errors.size(), 1);
        const QString& said = Errors[0];
        EXPECT_TRUE(said.contains(QStringLiteral("could not check your vault ") + QDir::toNativeSeparators(vault)))
            << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("disk I/O error"))) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("while page "))) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("fault of this computer, not of your vault"))) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("start Quillmere again"))) << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("damaged"))) << said.toStdString();
        EXPECT_TRUE(IsProgramExiting());
        EXPECT_THROW(dm.UserDB().Exec(QStringLiteral("UPDATE OPTIONS SET FIRSTNAME = 'not kept'")), TSqlError);
        dm.BeforeExit();
        EXPECT_EQ(Bytes(vault), before);
        EXPECT_LE(QFileInfo(vault + QStringLiteral("-wal")).size(), 0);
        EXPECT_FALSE(QFileInfo::exists(DailyBackupPath(QDate::currentDate())));
        EXPECT_EQ(Bytes(OldBackup), QByteArray("a sound backup of yesterday"));
    }
}

// The program's start holds the check until its first windows are shown:
// meanwhile nothing of the vault's pages is read and no backup is taken. A
// write, from the main thread or another one, waits for the verdict: it
// lets the check run at once (otherwise it would wait until the windows
// show, and the main thread's own write for ever), as does the windows'
// showing. Either way the check runs whole, and writes go on after
// it, every other writer's too.
TEST_F(VaultCheckTest, TheStartsCheckWaitsForTheWindowsUnlessAWriteWaitsForIt)
{
    MakeVault();
    if (HasFatalFailure())
        return;
    const QString vault = AppPaths::UserDatabasePath();
    enum class TLetGo { WindowsShown, MainThreadWrites, OtherThreadWrites };
    const struct {
        const char* What;
        TLetGo LetGo;
    } cases[] = {{"the windows shown", TLetGo::WindowsShown},
                 {"a write of the main thread", TLetGo::MainThreadWrites},
                 {"a write of another thread", TLetGo::OtherThreadWrites}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        QFile::remove(DailyBackupPath(QDate::currentDate()));
        VaultCheck::HoldUntilShown();
        TMainDM dm;
        ASSERT_TRUE(dm.DataModuleCreate());
        // Held: its gate still closed, no backup begun.
        const std::shared_ptr<TWriteGate> gate = TWriteGate::Of(vault);
        ASSERT_TRUE(gate);
        EXPECT_FALSE(gate->IsRefused());
        EXPECT_FALSE(QFileInfo::exists(DailyBackupPath(QDate::currentDate())));
        const QString name = QString::fromLatin1(c.What);
        switch (c.LetGo) {
        case TLetGo::WindowsShown:
            VaultCheck::WindowsShown();
            break;
        case TLetGo::MainThreadWrites:
            dm.UserDB().Exec(QStringLiteral("UPDATE OPTIONS SET FIRSTNAME = :N"), {{QStringLiteral("N"), name}});
            break;
        case TLetGo::OtherThreadWrites: {
            std::thread other([&] {
                std::unique_ptr<TSqliteConnection> db = dm.OpenUserConnection();
                db->Exec(QStringLiteral("UPDATE OPTIONS SET FIRSTNAME = :N"), {{QStringLiteral("N"), name}});
            });
            other.join();
            break;
        }
        }
        EXPECT_TRUE(VaultCheck::Wait());
        EXPECT_FALSE(TWriteGate::Of(vault));
        // The main thread writes after it, whoever let it go.
        dm.UserDB().Exec(QStringLiteral("UPDATE OPTIONS SET LASTNAME = :N"), {{QStringLiteral("N"), name}});
        EXPECT_EQ(dm.UserDB().QueryValue(QStringLiteral("SELECT LASTNAME FROM OPTIONS")).toString(), name);
        if (c.LetGo != TLetGo::WindowsShown) {
            EXPECT_EQ(dm.UserDB().QueryValue(QStringLiteral("SELECT FIRSTNAME FROM OPTIONS")).toString(), name);
        }
        dm.BeforeExit();
        EXPECT_TRUE(QFileInfo::exists(DailyBackupPath(QDate::currentDate())));
        EXPECT_EQ(Errors, QStringList());
    }
    VaultCheck::WindowsShown();
}

// The check beside the lock screen reads the vault while the program's
// connections have it open: it reads it through SQLite alone, for a
// descriptor of the file closed would drop the locks of every connection
// of this process on it, and another program's connection closing after
// it would then fold the log away (remove it while the program still
// writes into it, which loses every later change). Here another program
// reads the vault after the check and after each write: the log stays, and
// it sees every row.
TEST_F(VaultCheckTest, TheCheckLeavesTheConnectionsLocksSoAnotherProgramLeavesTheLogAlone)
{
    const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (sqlite3.isEmpty())
        GTEST_SKIP() << "the sqlite3 tool is not installed (scripts/setup.sh installs it)";
    MakeVault();
    if (HasFatalFailure())
        return;
    const QString vault = AppPaths::UserDatabasePath();
    const auto anotherProgramCounts = [&](const QString& name) {
        QProcess p;
        p.start(sqlite3, {vault, QStringLiteral("SELECT COUNT(*) FROM RECORDS WHERE NAME = '%1'").arg(name)});
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    };
    TMainDM dm;
    ASSERT_TRUE(dm.DataModuleCreate());
    ASSERT_TRUE(VaultCheck::Wait());
    for (const QString& name : {QStringLiteral("first"), QStringLiteral("second")}) {
        SCOPED_TRACE(name.toStdString());
        dm.UserDB().Exec(QStringLiteral("INSERT INTO RECORDS (NAME) VALUES (:N)"), {{QStringLiteral("N"), name}});
        EXPECT_EQ(anotherProgramCounts(name), QStringLiteral("1"));
        EXPECT_TRUE(QFileInfo::exists(vault + QStringLiteral("-wal"))) << "the log is still the program's";
    }
    dm.BeforeExit();
    EXPECT_EQ(anotherProgramCounts(QStringLiteral("first")), QStringLiteral("1"));
    EXPECT_EQ(anotherProgramCounts(QStringLiteral("second")), QStringLiteral("1"));
}

// Saves while the check of every page runs over a disk whose reads are
// slow (here held until the test lets them go): a save of another
// connection and one of the main thread, each as a statement of its own or
// as a transaction. Neither holds the vault's write lock while it waits
// for the check's verdict (a third connection takes the lock at once
// meanwhile, where a writer that waited with it would keep every other one
// out until its busy timeout), neither fails, and the main thread keeps
// the windows drawing and shows why it waits: its wait is bounded by
// nothing but the check, and it is shown.
TEST_F(VaultCheckTest, SavesDuringTheCheckWaitWithoutTheWriteLockAndTheMainThreadSaysWhy)
{
    MakeVault();
    if (HasFatalFailure())
        return;
    const QString vault = AppPaths::UserDatabasePath();
    const qint64 lastPages = QFileInfo(vault).size() - 2 * 4096;
    VaultCheckWait::Install(0);
    const auto uninstall = qScopeGuard([] { VaultCheckWait::Uninstall(); });
    const struct {
        const char* What;
        bool OtherInTransaction;
        bool MainInTransaction;
    } cases[] = {{"another connection's statement, the main thread's transaction", false, true},
                 {"another connection's transaction, the main thread's statement", true, false}};
    const auto write = [](TSqliteConnection& db, const QString& sql, bool inTransaction) {
        if (!inTransaction) {
            db.Exec(sql);
            return;
        }
        TSqliteTransaction tx(db);
        db.Exec(sql);
        tx.Commit();
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        ++round;
        test::TFailingVfs disk(vault);
        disk.HoldReads(lastPages);
        TMainDM dm;
        ASSERT_TRUE(dm.DataModuleCreate()) << Errors.join(QLatin1Char('\n')).toStdString();
        const std::shared_ptr<TWriteGate> gate = TWriteGate::Of(vault);
        ASSERT_TRUE(gate);
        disk.AwaitHeldRead(); // the check is under way, and slow

        QString otherFailed = QStringLiteral("not run");
        std::thread other([&] {
            try {
                std::unique_ptr<TSqliteConnection> db = dm.OpenUserConnection();
                write(*db, QStringLiteral("UPDATE OPTIONS SET FIRSTNAME = 'other %1'").arg(round), c.OtherInTransaction);
                otherFailed.clear();
            } catch (const std::exception& e) {
                otherFailed = QString::fromUtf8(e.what());
            }
        });
        gate->AwaitWaiting(1);

        // Runs on the main thread while its save waits.
        bool ranWhileWaiting = false, lockFree = false, bothWaiting = false;
        QString shownText;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [&] {
                ranWhileWaiting = true;
                bothWaiting = gate->Waiting() == 2 && !gate->IsSettled();
                if (TProgressForm* shown = VaultCheckWait::Shown()) {
                    shownText = shown->ProgressLabel()->text();
                    // (the window was shown after this call was queued: what
                    // its showing queued comes first)
                    QCoreApplication::sendPostedEvents();
                    QCoreApplication::processEvents();
                    if (round == 1)
                        test::SaveScreenshot(shown, QStringLiteral("VaultCheckWait"));
                }
                sqlite3* third = nullptr;
                if (sqlite3_open_v2(QFile::encodeName(vault).constData(), &third, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
                    sqlite3_busy_timeout(third, 0);
                    lockFree = sqlite3_exec(third, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
                    sqlite3_exec(third, "ROLLBACK", nullptr, nullptr, nullptr);
                }
                sqlite3_close_v2(third);
                disk.ReleaseReads(); // the check goes on to its verdict
            },
            Qt::QueuedConnection);
        EXPECT_NO_THROW(write(dm.UserDB(), QStringLiteral("UPDATE OPTIONS SET LASTNAME = 'main %1'").arg(round),
                              c.MainInTransaction));
        other.join();

        EXPECT_TRUE(ranWhileWaiting) << "the main thread drew (ran its events) while it waited";
        EXPECT_TRUE(bothWaiting) << "both saves waited for the verdict";
        EXPECT_TRUE(lockFree) << "no save held the write lock while it waited";
        EXPECT_EQ(shownText, VaultCheckWait::Text());
        EXPECT_EQ(VaultCheckWait::Shown(), nullptr) << "the window goes once the save goes on";
        EXPECT_EQ(otherFailed, QString());
        EXPECT_TRUE(VaultCheck::Wait());
        EXPECT_EQ(dm.UserDB().QueryValue(QStringLiteral("SELECT FIRSTNAME FROM OPTIONS")).toString(),
                  QStringLiteral("other %1").arg(round));
        EXPECT_EQ(dm.UserDB().QueryValue(QStringLiteral("SELECT LASTNAME FROM OPTIONS")).toString(),
                  QStringLiteral("main %1").arg(round));
        dm.BeforeExit();
        EXPECT_EQ(Errors, QStringList());
    }
}

// The writes that nothing waits for on the way to the first challenge:
// without a check holding the writes back they run at once (and throw to
// the caller); held back, they run once the check has found the vault
// sound, on a thread and a connection of their own (never the caller's),
// in the order they were asked for (one asked for after the verdict while
// earlier ones still wait comes after them, and so does one that a write
// being run asks for); never once it found the vault damaged.
TEST_F(VaultCheckTest, WritesPutOffUntilTheVerdictRunInTheirOrderOnlyOnASoundVault)
{
    enum class TVerdict { None, Sound, Damaged };
    const struct {
        const char* What;
        TVerdict Verdict;
        QStringList Rows; // after the verdict, in the order written
        bool PutOff;      // written on the writes' own thread
    } cases[] = {
        {"no check", TVerdict::None, {"a", "c", "b", "later"}, false},
        {"a sound vault", TVerdict::Sound, {"a", "b", "later", "c"}, true},
        {"a damaged vault", TVerdict::Damaged, {}, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const QString path = Home.Root() + QStringLiteral("/put-off-%1.s3db").arg(++n);
        TSqliteConnection db;
        db.Open(path);
        db.Exec(QStringLiteral("CREATE TABLE T (ID INTEGER PRIMARY KEY, X TEXT)"));
        std::shared_ptr<TWriteGate> gate;
        if (c.Verdict != TVerdict::None)
            gate = TWriteGate::Hold(path);
        std::atomic<int> onCaller{0}, elsewhere{0};
        const auto insert = [&](const char* x) {
            return [&, x](TSqliteConnection& on) {
                ++(&on == &db ? onCaller : elsewhere);
                on.Exec(QStringLiteral("INSERT INTO T (X) VALUES (:X)"), {{QStringLiteral("X"), QLatin1String(x)}});
            };
        };
        VaultCheck::WhenWritable(db, [&](TSqliteConnection& on) {
            insert("a")(on);
            // asked for by a write being run
            VaultCheck::WhenWritable(on, insert("c"));
        });
        VaultCheck::WhenWritable(db, insert("b"));
        if (c.Verdict != TVerdict::None) {
            EXPECT_EQ(onCaller + elsewhere, 0) << "nothing before the verdict";
        }
        if (c.Verdict == TVerdict::Sound)
            gate->Open();
        else if (c.Verdict == TVerdict::Damaged)
            gate->Refuse(QStringLiteral("damaged"));
        // asked for after the verdict, before the writes put off have run
        VaultCheck::WhenWritable(db, insert("later"));
        VaultCheck::WaitForPutOff();
        QStringList rows;
        for (auto st = db.Prepare(QStringLiteral("SELECT X FROM T ORDER BY ID")); st.Next();)
            rows << st.Text(0);
        EXPECT_EQ(rows, c.Rows);
        EXPECT_EQ(onCaller.load(), c.PutOff ? 0 : int(c.Rows.size()));
        EXPECT_EQ(elsewhere.load(), c.PutOff ? int(c.Rows.size()) : 0);
    }
    // Run at once, a write's failure is the caller's.
    TSqliteConnection none;
    none.Open(Home.Root() + QStringLiteral("/none.s3db"));
    EXPECT_THROW(VaultCheck::WhenWritable(none, [](TSqliteConnection&) { throw TSqlError(QStringLiteral("disk I/O error")); }),
                 TSqlError);
}
