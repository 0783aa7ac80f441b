/*
 * Checks the daily database backup and the upkeep around it. MakeBaseBackup(date) runs in the
 * background and WaitForBaseBackup waits for it. It writes a password-protected zip named
 * yyyyMMdd.s3db into the QMBackups folder, holding one entry of the same name. RowsInBackup
 * reverses this by unzipping with a given password and counting RECORDS. The other tests cover
 * parsing dates from backup names, pruning to the ten newest, the housekeeping thread that also
 * drops old logs, and the once-a-day report of a backup that failed. The fixed clock kNow fixes
 * which daily log file these tests read.
 */
#include "StorageTestUtil.h"
#include "TempHome.h"
#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/DailyBackup.h"
#include "core/ErrorReporter.h"
#include "core/Housekeeping.h"
#include "core/db/SqliteConnection.h"
#include "core/zip/Zip.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QScopeGuard>

using namespace qm;
using namespace qm::test;

namespace {

// Log file names and the housekeeping ages are both measured from this instant.
const QDateTime kNow(QDate(2024, 3, 15), QTime(10, 0));

class BackupTest : public TTempHomeTest {
protected:
    QString Backups() const { return AppPaths::DataSubFolder(QStringLiteral("QMBackups")); }
    QStringList BackupFiles() const
    {
        // Hidden files are listed too, so no leftover escapes the checks. Sorting by name makes
        // the list comparable to sorted expectations.
        return QDir(Backups()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    // Adds IDs 0 to rows-1 named "row i". Because of IF NOT EXISTS, a second call appends rows to
    // the existing table.
    void MakeUserDatabase(int rows) const
    {
        QDir().mkpath(AppPaths::DatabaseDir());
        TSqliteConnection db;
        db.Open(AppPaths::UserDatabasePath());
        db.Exec(QStringLiteral("CREATE TABLE IF NOT EXISTS RECORDS (ID INTEGER, NAME TEXT)"));
        for (int i = 0; i < rows; ++i)
            db.Exec(QStringLiteral("INSERT INTO RECORDS VALUES (:I, :N)"),
                    {{QStringLiteral("I"), i}, {QStringLiteral("N"), QStringLiteral("row %1").arg(i)}});
    }
    // Opens a backup archive with the password and counts its RECORDS.
    int RowsInBackup(const QString& archive, const QString& password) const
    {
        TZip zip = TZip::CreateUnzipper();
        // Returns -1 on a wrong password or on any content other than a single entry named like
        // the archive. For example, 20240315.s3db must hold exactly 20240315.s3db.
        if (!zip.Open(archive, password) || zip.FileList() != QStringList{QFileInfo(archive).fileName()})
            return -1;
        // Extracts into a restored folder under the temp home, so the live database is never
        // overwritten.
        const QString plain = Home.Root() + QStringLiteral("/restored/") + QFileInfo(archive).fileName();
        if (!zip.ExtractFile(0, plain))
            return -1;
        TSqliteConnection db;
        db.Open(plain, TSqliteConnection::TOpenMode::ReadOnlyForeign);
        return db.QueryValue(QStringLiteral("SELECT COUNT(*) FROM RECORDS")).toInt();
    }
    // Pins log timestamps to kNow, so LogFilePath(kNow.date()) names the file the backup writes
    // to.
    TFixedLogClock Clock{kNow};
};

TEST_F(BackupTest, OneProtectedBackupPerDayThatTheStockToolOpens)
{
    // 25 rows plus the one inserted through the still-open connection below must give 26 rows in
    // the backup.
    MakeUserDatabase(25);
    // The program keeps its database open while the backup is taken.
    TSqliteConnection inUse;
    inUse.Open(AppPaths::UserDatabasePath(), TSqliteConnection::TOpenMode::ReadWrite);
    inUse.Exec(QStringLiteral("INSERT INTO RECORDS VALUES (100, 'in the WAL only')"));

    MakeBaseBackup(QDate(2024, 3, 15));
    WaitForBaseBackup();
    EXPECT_EQ(BackupFiles(), QStringList{QStringLiteral("20240315.s3db")});
    const QString archive = DailyBackupPath(QDate(2024, 3, 15));
    EXPECT_TRUE(TZip::IsValid(archive));
    // Neither group nor others may read the archive.
    EXPECT_EQ(QFileInfo(archive).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
    EXPECT_EQ(RowsInBackup(archive, AppSettings::DatabaseBackupPassword()), 26);

    // Stock unzip with the backup password.
    const TToolResult test = RunTool(QStringLiteral("unzip"),
                                     {QStringLiteral("-P"), AppSettings::DatabaseBackupPassword(), QStringLiteral("-t"), archive});
    EXPECT_EQ(test.ExitCode, 0) << test.Output.constData();
    const TToolResult wrong = RunTool(QStringLiteral("unzip"),
                                      {QStringLiteral("-P"), QStringLiteral("guess"), QStringLiteral("-t"), archive});
    EXPECT_NE(wrong.ExitCode, 0);

    // The same day again: nothing new, the archive untouched.
    const QByteArray before = ReadAll(archive);
    // Row 101 is missing from the 15th's archive but shows up in the 16th's, which gives 27 rows.
    inUse.Exec(QStringLiteral("INSERT INTO RECORDS VALUES (101, 'later')"));
    MakeBaseBackup(QDate(2024, 3, 15));
    WaitForBaseBackup();
    EXPECT_EQ(ReadAll(archive), before);

    // The next day: a second backup.
    MakeBaseBackup(QDate(2024, 3, 16));
    WaitForBaseBackup();
    EXPECT_EQ(BackupFiles(), (QStringList{QStringLiteral("20240315.s3db"), QStringLiteral("20240316.s3db")}));
    EXPECT_EQ(RowsInBackup(DailyBackupPath(QDate(2024, 3, 16)), AppSettings::DatabaseBackupPassword()), 27);

    // A changed password in the settings is the one used.
    AppSettings::SetValue(QLatin1String(AppSettings::DatabaseBackupPasswordKey), QStringLiteral("another one"));
    MakeBaseBackup(QDate(2024, 3, 17));
    WaitForBaseBackup();
    EXPECT_EQ(RowsInBackup(DailyBackupPath(QDate(2024, 3, 17)), QStringLiteral("another one")), 27);
    // Any other password, here a fixed string, makes RowsInBackup return -1.
    EXPECT_EQ(RowsInBackup(DailyBackupPath(QDate(2024, 3, 17)), QStringLiteral("#Lq]fJN42z_B,k8u?G/o-(T#w")), -1);
    // The password never reaches the log.
    const QByteArray log = ReadAll(LogFilePath(kNow.date()));
    EXPECT_FALSE(log.contains("another one"));
    EXPECT_FALSE(log.contains("#Lq]fJN42z_B"));
}

TEST_F(BackupTest, NoBackupWithoutADatabaseAndNeverAPlainCopy)
{
    // With no user database there is nothing to back up and no file appears.
    MakeBaseBackup(QDate(2024, 3, 15));
    WaitForBaseBackup();
    EXPECT_TRUE(BackupFiles().isEmpty());

    // A file that is no database: nothing is written, nothing is left.
    QDir().mkpath(AppPaths::DatabaseDir());
    // 4096 bytes of 'x' are not a SQLite database, so copying fails, the failure is logged and no
    // file is left.
    WriteFile(AppPaths::UserDatabasePath(), QByteArray(4096, 'x'));
    MakeBaseBackup(QDate(2024, 3, 15));
    WaitForBaseBackup();
    EXPECT_TRUE(BackupFiles().isEmpty());
    EXPECT_TRUE(ReadAll(LogFilePath(kNow.date())).contains("MakeBaseBackup: the user database could not be copied: "));

    // A plain copy left by a run that ended while zipping is removed; the
    // finished backup leaves none.
    QFile::remove(AppPaths::UserDatabasePath());
    MakeUserDatabase(3);
    QDir().mkpath(Backups());
    // A .part file from an earlier run must be gone afterwards, so the folder ends with the single
    // new archive.
    WriteFile(Backups() + QStringLiteral("/20240314.s3db.part"), "stale plain copy");
    MakeBaseBackup(QDate(2024, 3, 15));
    WaitForBaseBackup();
    EXPECT_EQ(BackupFiles(), QStringList{QStringLiteral("20240315.s3db")});
    EXPECT_EQ(RowsInBackup(DailyBackupPath(QDate(2024, 3, 15)), AppSettings::DatabaseBackupPassword()), 3);
}

// The 8-digit form yyyyMMdd reads as midnight of that day, and the extension's case does not
// matter. The 12-digit form is yyMMddHHmmss, so 191231235959 reads as 2019-12-31 23:59:59. Month
// 13, non-digits, a .zip extension and 10 digits all give a null QDateTime.
TEST_F(BackupTest, BackupNamesEncodeTheirDates)
{
    struct TCase {
        const char* Name;
        QDateTime Expect;
    };
    const std::vector<TCase> cases = {
        {"20190101.s3db", QDateTime(QDate(2019, 1, 1), QTime(0, 0))},
        {"20261231.S3DB", QDateTime(QDate(2026, 12, 31), QTime(0, 0))},
        {"191231235959.s3db", QDateTime(QDate(2019, 12, 31), QTime(23, 59, 59))},
        {"260101000000.s3db", QDateTime(QDate(2026, 1, 1), QTime(0, 0))},
        {"20191301.s3db", QDateTime()},
        {"user.s3db", QDateTime()},
        {"20190101.zip", QDateTime()},
        {"1912312359.s3db", QDateTime()},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(BackupNameDate(QLatin1String(c.Name)), c.Expect) << c.Name;
}

// Only names that parse to a date are counted. The newest ten by parsed date stay, whatever their
// name form, and anything else is never touched.
TEST_F(BackupTest, PruningKeepsTheTenNewestByTheirDatesAcrossBothNameForms)
{
    struct TCase {
        const char* Name;
        QStringList Present;
        QStringList Kept;
    };
    // Case one: 231231120000 is 2023-12-31 12:00, older than every January daily, so it goes with
    // 20240101. Case three: 220505180000 is 18:00 on the day of 20220505, so it ranks newer, and
    // 20190101 goes.
    const std::vector<TCase> cases = {
        {"eleven daily and one manual: the manual and the oldest daily go",
         {"20240101.s3db", "20240102.s3db", "20240103.s3db", "20240104.s3db", "20240105.s3db", "20240106.s3db",
          "20240107.s3db", "20240108.s3db", "20240109.s3db", "20240110.s3db", "20240111.s3db", "231231120000.s3db"},
         {"20240102.s3db", "20240103.s3db", "20240104.s3db", "20240105.s3db", "20240106.s3db", "20240107.s3db",
          "20240108.s3db", "20240109.s3db", "20240110.s3db", "20240111.s3db"}},
        {"old manual backups do not push out newer daily ones (after 2020)",
         {"190101000000.s3db", "190201000000.s3db", "190301000000.s3db", "190401000000.s3db", "190501000000.s3db",
          "190601000000.s3db", "190701000000.s3db", "190801000000.s3db", "190901000000.s3db", "191001000000.s3db",
          "191101000000.s3db", "20210101.s3db", "20260101.s3db"},
         {"190401000000.s3db", "190501000000.s3db", "190601000000.s3db", "190701000000.s3db", "190801000000.s3db",
          "190901000000.s3db", "191001000000.s3db", "191101000000.s3db", "20210101.s3db", "20260101.s3db"}},
        {"a manual backup later on the day of a daily one is newer",
         {"20220505.s3db", "220505180000.s3db", "20190101.s3db", "20190102.s3db", "20190103.s3db", "20190104.s3db",
          "20190105.s3db", "20190106.s3db", "20190107.s3db", "20190108.s3db", "20190109.s3db"},
         {"20190102.s3db", "20190103.s3db", "20190104.s3db", "20190105.s3db", "20190106.s3db", "20190107.s3db",
          "20190108.s3db", "20190109.s3db", "20220505.s3db", "220505180000.s3db"}},
        {"other files are neither counted nor deleted",
         {"20200101.s3db", "20200102.s3db", "20200103.s3db", "20200104.s3db", "20200105.s3db", "20200106.s3db",
          "20200107.s3db", "20200108.s3db", "20200109.s3db", "20200110.s3db", "20200111.s3db", "notes.txt",
          "user.s3db", "20200112.s3db.part"},
         {"20200102.s3db", "20200103.s3db", "20200104.s3db", "20200105.s3db", "20200106.s3db", "20200107.s3db",
          "20200108.s3db", "20200109.s3db", "20200110.s3db", "20200111.s3db", "20200112.s3db.part", "notes.txt",
          "user.s3db"}},
        {"ten or fewer: nothing goes", {"20200101.s3db", "200101120000.s3db"}, {"20200101.s3db", "200101120000.s3db"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts from an empty folder, so files from the previous case cannot mix in.
        QDir(Backups()).removeRecursively();
        QDir().mkpath(Backups());
        for (const QString& name : c.Present)
            WriteFile(Backups() + QLatin1Char('/') + name, "b");
        ClearBackups();
        QStringList kept = c.Kept;
        // Sorted to match BackupFiles, which lists by name.
        kept.sort();
        EXPECT_EQ(BackupFiles(), kept);
    }
}

TEST_F(BackupTest, HousekeepingThreadDeletesOldLogsAndPrunesBackups)
{
    const QString logs = AppPaths::DataSubFolder(QStringLiteral("QMLogs"));
    QDir().mkpath(logs);
    struct TLog {
        const char* Name;
        qint64 AgeMinutes;
        bool Stays;
    };
    // Only .txt logs, in either case, past the age limit go. old.txt is 10 days and 1 minute old
    // and goes, recent.txt at 9 days 23 hours stays, and old.log stays even at 30 days.
    const std::vector<TLog> files = {
        {"old.txt", 10 * 24 * 60 + 1, false},
        {"recent.txt", 9 * 24 * 60 + 23 * 60, true},
        {"OLD-UPPER.TXT", 20 * 24 * 60, false},
        {"old.log", 30 * 24 * 60, true},
    };
    for (const TLog& f : files) {
        const QString path = logs + QLatin1Char('/') + QLatin1String(f.Name);
        WriteFile(path, "l");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Ages are set relative to kNow, the same instant the manager's clock returns, so they do
        // not depend on the real time.
        ASSERT_TRUE(file.setFileTime(kNow.addSecs(-60 * f.AgeMinutes), QFileDevice::FileModificationTime));
    }
    QDir().mkpath(Backups());
    for (int d = 1; d <= 12; ++d)
        WriteFile(Backups() + QStringLiteral("/202401%1.s3db").arg(d, 2, 10, QLatin1Char('0')), "b");

    TThreadsManager manager([] { return kNow; });
    // Thread 1 counts as finished before it is ever started. StartThread(2) starts nothing, and
    // after Wait thread 1 is finished again.
    EXPECT_TRUE(manager.IsFinishedThread(1));
    manager.StartThread(2); // other numbers do nothing
    EXPECT_TRUE(manager.IsFinishedThread(1));
    manager.StartThread(1);
    manager.Wait();
    EXPECT_TRUE(manager.IsFinishedThread(1));

    for (const TLog& f : files)
        EXPECT_EQ(QFileInfo::exists(logs + QLatin1Char('/') + QLatin1String(f.Name)), f.Stays) << f.Name;
    EXPECT_EQ(BackupFiles().size(), 10);
    EXPECT_FALSE(BackupFiles().contains(QStringLiteral("20240101.s3db")));
    EXPECT_FALSE(BackupFiles().contains(QStringLiteral("20240102.s3db")));
}

// A day whose backup cannot be made (here a file lies where the backup
// folder belongs, which no right of the account mends): the start goes on,
// nothing is told until the program tells its notices (its main window is
// up), then the reason is told once; another start that day tells nothing
// more, the next day's failure is told again (as it comes, the program
// telling its notices by then), and once the way is clear the backup is
// made and nothing is told.
TEST_F(BackupTest, ABackupThatCannotBeMadeIsToldOnceADayWithTheReason)
{
    QStringList told;
    // Collects each message told to the user. The guard removes the sink even when an ASSERT
    // leaves the test early.
    SetErrorMessageSink([&told](const QString& m) { told << m; });
    const auto noSink = qScopeGuard([] { SetErrorMessageSink({}); });
    MakeUserDatabase(3);
    // A plain file at the folder's path means the backup folder can never be made.
    WriteFile(Backups(), "a file where the backup folder belongs");

    MakeBaseBackup(QDate(2024, 3, 15));
    WaitForBaseBackup();
    EXPECT_EQ(told, QStringList()) << "nothing is told before the program tells its notices";
    // The pending text holds the day, the reason with the path, and a hint on how to mend it.
    const QString pending = PendingBackupFailure();
    for (const QString& text : {QStringLiteral("could not make the backup of your vault for "),
                                QStringLiteral("cannot open the backup folder %1 (it is not a folder)").arg(Backups()),
                                QStringLiteral("To mend it: put a folder in its place")})
        EXPECT_TRUE(pending.contains(text)) << text.toStdString() << "\nin:\n" << pending.toStdString();
    EXPECT_TRUE(ReadAll(LogFilePath(kNow.date())).contains("MakeBaseBackup: the backup of 2024-03-15 could not be made: "));
    // The first call tells the pending failure and the second tells nothing more.
    TellBackupFailures();
    EXPECT_EQ(told, QStringList{pending});
    TellBackupFailures();
    EXPECT_EQ(told.size(), 1);

    // Another start that day: logged, not told again.
    MakeBaseBackup(QDate(2024, 3, 15));
    WaitForBaseBackup();
    // Lets any queued notice arrive before counting.
    QCoreApplication::processEvents();
    EXPECT_EQ(told.size(), 1);
    // A repeat on the same day leaves nothing pending either.
    EXPECT_EQ(PendingBackupFailure(), QString());

    // The next day's, found while the program tells its notices: told as it comes.
    MakeBaseBackup(QDate(2024, 3, 16));
    WaitForBaseBackup();
    QCoreApplication::processEvents();
    ASSERT_EQ(told.size(), 2);
    // The day appears in the system locale's long date format.
    EXPECT_TRUE(told[1].contains(QLocale::system().toString(QDate(2024, 3, 16), QLocale::LongFormat))) << told[1].toStdString();

    // The way cleared: the backup is made, nothing told.
    QFile::remove(Backups());
    MakeBaseBackup(QDate(2024, 3, 17));
    WaitForBaseBackup();
    QCoreApplication::processEvents();
    EXPECT_EQ(told.size(), 2);
    EXPECT_EQ(RowsInBackup(DailyBackupPath(QDate(2024, 3, 17)), AppSettings::DatabaseBackupPassword()), 3);
}

} // namespace
