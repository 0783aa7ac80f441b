#include "CraftedLogs.h"
#include "DatabaseFixtures.h"
#include "LogOnlyDatabases.h"
#include "TempHome.h"
#include "core/AppPaths.h"
#include "core/ErrorReporter.h"
#include "core/MainDM.h"
#include "core/ProgramExit.h"
#include "core/StartFiles.h"
#include "core/db/SqlError.h"
#include "core/db/SqliteConnection.h"
#include "core/db/LogRebuild.h"
#include "core/db/WriteAheadLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace qm;

namespace {
class StartFilesTest : public test::TTempHomeTest {
protected:
    void SetUp() override
    {
        SetErrorMessageSink([this](const QString& m) { Errors << m; });
    }
    void TearDown() override { SetErrorMessageSink({}); }
    QStringList Errors;
};

constexpr int kTableRows = 40;

enum class TMain { Empty, Missing, Cut };
enum class TLog { Whole, Half, None };

// The database (the vault or the picture library) with kTableRows rows of the
// test, its file and log left as the case says.
void Prepare(test::TTempHome& home, bool vault, TMain main, TLog log)
{
    ForgetProgramExit(); // the start of the case before may have ended the program
    QDir(AppPaths::DatabaseDir()).removeRecursively();
    ASSERT_TRUE(test::MakeVaultByAFirstStart(home));
    const QString path = vault ? AppPaths::UserDatabasePath() : AppPaths::LibraryDatabasePath();
    if (log == TLog::None) {
        TSqliteConnection db;
        db.Open(path, TSqliteConnection::TOpenMode::ReadWrite);
        db.Exec(test::AddRowsSql(vault, kTableRows));
    } else {
        test::LeaveRowsInLog(path, test::AddRowsSql(vault, kTableRows), log == TLog::Whole);
    }
    QFile::remove(path + QStringLiteral("-shm"));
    switch (main) {
    case TMain::Empty: ASSERT_TRUE(QFile(path).resize(0)); break;
    case TMain::Missing: ASSERT_TRUE(QFile::remove(path)); break;
    case TMain::Cut: {
        const qint64 pages = QFileInfo(path).size() / 4096;
        ASSERT_GE(pages, 4);
        ASSERT_TRUE(QFile(path).resize(pages / 2 * 4096));
        break;
    }
    }
}
} // namespace

// Starts over folders in which the file of the vault or of the picture
// library is empty, missing or cut short, each with a log that holds the
// whole database, part of it, or nothing. A log that holds the whole
// database gives it back with every row (rebuilt from the log, the files as
// they were kept aside); anything else is refused with every file left as
// it was, and said so; a new vault only where nothing of one lies.
TEST_F(StartFilesTest, AFileEmptyMissingOrCutBesideItsLogIsRebuiltOrLeftAsItIs)
{
    enum class TEnd { Opens, New, Refused };
    struct TCase {
        TMain Main;
        TLog Log;
        TEnd VaultEnd, LibraryEnd;
        const char* Said; // in the one message (empty: no message)
    } cases[] = {
        {TMain::Empty, TLog::Whole, TEnd::Opens, TEnd::Opens, "rebuilt"},
        {TMain::Empty, TLog::Half, TEnd::Refused, TEnd::Refused, "the log holds only part of a database"},
        {TMain::Empty, TLog::None, TEnd::Refused, TEnd::Refused, "the file is empty, and no log"},
        {TMain::Missing, TLog::Whole, TEnd::Opens, TEnd::Opens, "rebuilt"},
        {TMain::Missing, TLog::Half, TEnd::Refused, TEnd::Refused, "the log holds only part of a database"},
        {TMain::Missing, TLog::None, TEnd::New, TEnd::Refused, ""},
        {TMain::Cut, TLog::Whole, TEnd::Opens, TEnd::Opens, ""},
        {TMain::Cut, TLog::Half, TEnd::Refused, TEnd::Refused, "is damaged ("},
        {TMain::Cut, TLog::None, TEnd::Refused, TEnd::Refused, "is damaged (the file is truncated"},
    };
    const char* mains[] = {"empty", "missing", "cut"};
    const char* logs[] = {"a whole log", "half a log", "no log"};
    for (const bool vault : {true, false}) {
        for (const TCase& c : cases) {
            const TEnd end = vault ? c.VaultEnd : c.LibraryEnd;
            SCOPED_TRACE(QStringLiteral("%1: file %2, %3")
                             .arg(vault ? QStringLiteral("the vault") : QStringLiteral("the picture library"),
                                  QLatin1String(mains[int(c.Main)]), QLatin1String(logs[int(c.Log)]))
                             .toStdString());
            Prepare(Home, vault, c.Main, c.Log);
            if (HasFatalFailure())
                return;
            const QString path = vault ? AppPaths::UserDatabasePath() : AppPaths::LibraryDatabasePath();
            const QMap<QString, QByteArray> before = test::FilesBelow(AppPaths::DatabaseDir());
            Errors.clear();
            {
                TMainDM dm;
                const bool started = dm.DataModuleCreate();
                EXPECT_EQ(started, end != TEnd::Refused) << Errors.join(QLatin1Char('\n')).toStdString();
                if (*c.Said == 0 && !(vault == false && end == TEnd::Refused)) {
                    EXPECT_EQ(Errors, QStringList());
                } else {
                    ASSERT_EQ(Errors.size(), 1);
                    const QString said = vault || *c.Said ? QLatin1String(c.Said) : QStringLiteral("is missing");
                    EXPECT_TRUE(Errors[0].contains(said)) << Errors[0].toStdString();
                    EXPECT_TRUE(Errors[0].contains(QDir::toNativeSeparators(path))) << Errors[0].toStdString();
                    EXPECT_EQ(Errors[0].contains(QStringLiteral("damaged")),
                              QByteArray(c.Said).contains("damaged")) << Errors[0].toStdString();
                }
                if (started) {
                    TSqliteConnection& db = vault ? dm.UserDB() : dm.LibDB();
                    EXPECT_EQ(db.QueryValue(test::CountRowsSql(vault)).toInt(), end == TEnd::New ? 0 : kTableRows);
                    EXPECT_EQ(db.QueryValue(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
                    EXPECT_EQ(dm.IsFirstStartProgram(), end == TEnd::New);
                    dm.BeforeExit();
                }
            }
            if (end == TEnd::Refused) {
                EXPECT_EQ(test::FilesBelow(AppPaths::DatabaseDir()), before) << "every file as it was";
                continue;
            }
            // What lay there before the rebuild is kept, byte for byte, in a
            // folder beside the rebuilt file.
            const QStringList kept = QDir(AppPaths::DatabaseDir())
                                         .entryList({StartFiles::KeptFolderPrefix() + QLatin1Char('*')}, QDir::Dirs);
            if (QByteArray(c.Said) != "rebuilt") {
                EXPECT_EQ(kept, QStringList());
                continue;
            }
            ASSERT_EQ(kept.size(), 1);
            const QString name = QFileInfo(path).fileName();
            QMap<QString, QByteArray> expected;
            for (auto it = before.cbegin(); it != before.cend(); ++it)
                if (it.key().startsWith(name))
                    expected.insert(kept[0] + QLatin1Char('/') + it.key(), it.value());
            QMap<QString, QByteArray> found;
            const QMap<QString, QByteArray> after = test::FilesBelow(AppPaths::DatabaseDir());
            for (auto it = after.cbegin(); it != after.cend(); ++it)
                if (it.key().startsWith(kept[0]))
                    found.insert(it.key(), it.value());
            EXPECT_EQ(found, expected);
            EXPECT_FALSE(QFile::exists(path + QStringLiteral(".rebuilt")));
            EXPECT_FALSE(QFile::exists(LogRebuild::NotePath(path))) << "the user has been told";
        }
    }
}

// The log read by its own format: a whole one, one of part of a database,
// one whose last transaction was never completed, a damaged one.
TEST_F(StartFilesTest, TheLogIsReadUpToItsLastCompletedTransaction)
{
    ASSERT_TRUE(test::MakeVaultByAFirstStart(Home));
    const QString vault = AppPaths::UserDatabasePath();
    test::LeaveRowsInLog(vault, test::AddRowsSql(true, kTableRows), true);
    const QString log = vault + QStringLiteral("-wal");
    const WriteAheadLog::TContents whole = WriteAheadLog::Read(log);
    EXPECT_TRUE(whole.IsWhole());
    EXPECT_EQ(whole.PageSize, 4096);
    EXPECT_EQ(whole.PagesHeld, whole.DatabasePages);
    EXPECT_EQ(whole.FirstPageMissing, 0u);

    // The bytes of the last frame damaged: the transaction it ends is not in
    // the log; the one before it is.
    const qint64 frame = 24 + 4096;
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const qint64 frames = (f.size() - 32) / frame;
    ASSERT_TRUE(f.seek(32 + (frames - 1) * frame + 24 + 100));
    f.write("garbage");
    f.close();
    const WriteAheadLog::TContents cut = WriteAheadLog::Read(log);
    EXPECT_EQ(cut.ValidFrames, frames - 1);
    EXPECT_LT(cut.CommitFrame, frames);

    // Not a log at all.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QByteArray(8192, 'x'));
    f.close();
    const WriteAheadLog::TContents garbage = WriteAheadLog::Read(log);
    EXPECT_FALSE(garbage.HasHeader);
    EXPECT_FALSE(garbage.IsWhole());
    EXPECT_TRUE(garbage.Error.isEmpty());
}

// No opening of a file empty or missing beside a log with something in it:
// SQLite would delete the log.
TEST_F(StartFilesTest, NoConnectionOpensAFileEmptyBesideItsLog)
{
    ASSERT_TRUE(test::MakeVaultByAFirstStart(Home));
    const QString vault = AppPaths::UserDatabasePath();
    test::LeaveRowsInLog(vault, test::AddRowsSql(true, kTableRows), true);
    const QByteArray log = test::FilesBelow(AppPaths::DatabaseDir()).value(QStringLiteral("user.s3db-wal"));
    ASSERT_TRUE(QFile(vault).resize(0));
    for (const auto mode : {TSqliteConnection::TOpenMode::ReadWriteCreate, TSqliteConnection::TOpenMode::ReadWrite,
                            TSqliteConnection::TOpenMode::ReadOnly}) {
        TSqliteConnection db;
        EXPECT_THROW(db.Open(vault, mode), TSqlError);
    }
    ASSERT_TRUE(QFile::remove(vault));
    TSqliteConnection db;
    EXPECT_THROW(db.Open(vault, TSqliteConnection::TOpenMode::ReadWriteCreate), TSqlError);
    EXPECT_FALSE(QFile::exists(vault));
    EXPECT_EQ(test::FilesBelow(AppPaths::DatabaseDir()).value(QStringLiteral("user.s3db-wal")), log);
}

namespace {
// A log that holds the whole of the database at path (made by SQLite, every
// page in it), its bytes.
QByteArray WholeLogOf(const QString& path, const QString& sql)
{
    test::LeaveRowsInLog(path, sql, true);
    QFile f(path + QStringLiteral("-wal"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

// The file of the vault or of the picture library emptied beside a log that
// is not its own: the picture library's beside the vault, a vault's beside
// the library, another program's database beside either. The log holds a
// whole, sound database, but not one of the kind: nothing is rebuilt, every
// file stays as it was, and the start says what the log holds.
TEST_F(StartFilesTest, ALogOfAnotherDatabaseIsNotRebuiltAndTheStartSaysWhatItHolds)
{
    enum class TFrom { Vault, Library, OtherProgram, OtherTables };
    const struct {
        bool Vault;  // the file emptied: the vault, else the picture library
        TFrom From;  // whose log lies beside it
        const char* Said;
    } cases[] = {
        {true, TFrom::Library, "that database is Quillmere's picture library, not a vault"},
        {false, TFrom::Vault, "that database is a vault of Quillmere, not the picture library"},
        {true, TFrom::OtherProgram, "that database is not a vault of Quillmere (it has no VERSION table)"},
        {false, TFrom::OtherProgram, "that database is not a picture library of Quillmere (it has no IDENTIMAGE table)"},
        {true, TFrom::OtherTables, "that database is not a vault of Quillmere (the table T is not one of a vault of version 110)"},
    };
    const QString other = Home.Root() + QStringLiteral("/other.s3db");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Said);
        ForgetProgramExit();
        QDir(AppPaths::DatabaseDir()).removeRecursively();
        for (const char* side : {"", "-wal", "-shm"})
            QFile::remove(other + QLatin1String(side));
        ASSERT_TRUE(test::MakeVaultByAFirstStart(Home));
        QByteArray log;
        switch (c.From) {
        case TFrom::Vault: log = WholeLogOf(AppPaths::UserDatabasePath(), test::AddRowsSql(true, kTableRows)); break;
        case TFrom::Library: log = WholeLogOf(AppPaths::LibraryDatabasePath(), test::AddRowsSql(false, kTableRows)); break;
        case TFrom::OtherProgram: {
            TSqliteConnection db;
            db.Open(other);
            db.Exec(QStringLiteral("CREATE TABLE NOTES (ID INTEGER PRIMARY KEY, BODY TEXT)"));
            db.Close();
            log = WholeLogOf(other, QStringLiteral("INSERT INTO NOTES (BODY) VALUES ('a note')"));
            break;
        }
        case TFrom::OtherTables:
            test::WriteSoundDatabase(other, 110, 10);
            log = WholeLogOf(other, QStringLiteral("INSERT INTO T VALUES ('in the log')"));
            break;
        }
        ASSERT_FALSE(log.isEmpty());
        const QString path = c.Vault ? AppPaths::UserDatabasePath() : AppPaths::LibraryDatabasePath();
        QFile::remove(path + QStringLiteral("-shm"));
        ASSERT_TRUE(QFile(path).resize(0));
        {
            QFile f(path + QStringLiteral("-wal"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(f.write(log), log.size());
        }
        const QMap<QString, QByteArray> before = test::FilesBelow(AppPaths::DatabaseDir());
        Errors.clear();
        {
            TMainDM dm;
            EXPECT_FALSE(dm.DataModuleCreate());
        }
        ASSERT_EQ(Errors.size(), 1) << Errors.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(Errors[0].contains(QStringLiteral("holding a whole database, but ") + QLatin1String(c.Said)))
            << Errors[0].toStdString();
        EXPECT_TRUE(Errors[0].contains(QStringLiteral("Quillmere has changed nothing"))) << Errors[0].toStdString();
        EXPECT_FALSE(Errors[0].contains(QStringLiteral("damaged"))) << Errors[0].toStdString();
        EXPECT_EQ(Errors[0].contains(QStringLiteral("To start with a new, empty vault instead")), c.Vault);
        EXPECT_EQ(test::FilesBelow(AppPaths::DatabaseDir()), before) << "every file as it was";
    }
}

// The vault's file emptied beside crafted logs whose checksums hold: a frame
// of a page far out, of page 0 (which ends a log), a transaction claiming a
// database of 2^28, 2^31 or 2^32-1 pages, thousands of transactions of one far page, garbage pages
// that make a whole database of 4,000 pages. Each is refused as what it is,
// with every file as it was. (The reader's memory for such logs is bounded
// by the file: WriteAheadLogTest.)
TEST_F(StartFilesTest, ACraftedLogBesideAnEmptyVaultIsRefusedAsWhatItIs)
{
    std::vector<test::TLogFrame> far, garbage;
    for (quint32 i = 1; i <= 4000; ++i) {
        far.push_back({16000000, 16000000});
        garbage.push_back({i, i, QByteArray(64, char(i))});
    }
    const struct {
        std::vector<test::TLogFrame> Frames;
        const char* Said;
    } cases[] = {
        {{{1u << 31, 1}}, "1 of the 1 pages of the database are not in it; the first missing is page 1"},
        {{{1u << 28, 0}}, "no change written into it was ever completed"},
        {{{0, 1}, {1, 1}}, "no change written into it was ever completed"},
        {{{1, 1u << 28}}, "268435455 of the 268435456 pages of the database are not in it; the first missing is page 2"},
        {{{1, 1u << 31}}, "2147483647 of the 2147483648 pages of the database are not in it; the first missing is page 2"},
        {{{0xffffffffu, 0xffffffffu}}, "4294967294 of the 4294967295 pages of the database are not in it; the first missing is page 1"},
        {far, "15999999 of the 16000000 pages of the database are not in it; the first missing is page 1"},
        {garbage, "holding a whole database, but what it holds is not sound"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Said);
        ForgetProgramExit();
        QDir(AppPaths::DatabaseDir()).removeRecursively();
        ASSERT_TRUE(test::MakeVaultByAFirstStart(Home));
        const QString vault = AppPaths::UserDatabasePath();
        QFile::remove(vault + QStringLiteral("-shm"));
        ASSERT_TRUE(QFile(vault).resize(0));
        {
            QFile f(vault + QStringLiteral("-wal"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(test::CraftLog(512, c.Frames));
        }
        const QMap<QString, QByteArray> before = test::FilesBelow(AppPaths::DatabaseDir());
        Errors.clear();
        {
            TMainDM dm;
            EXPECT_FALSE(dm.DataModuleCreate());
        }
        ASSERT_EQ(Errors.size(), 1) << Errors.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(Errors[0].contains(QLatin1String(c.Said))) << Errors[0].toStdString();
        EXPECT_EQ(test::FilesBelow(AppPaths::DatabaseDir()), before) << "every file as it was";
    }
}
