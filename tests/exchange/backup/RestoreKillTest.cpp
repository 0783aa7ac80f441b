// The restore's swap of the vault, run as a program of its own and stopped
// by a signal at each of its writes, syncs, renames and removals on the
// vault's files: the next start opens the previous vault with every row or
// the restored one, says which, and leaves nothing of the restore behind.
#include "HelperRun.h"
#include "TempHome.h"
#include "core/AppPaths.h"
#include "core/db/SqliteConnection.h"
#include "core/db/UserSchema.h"
#include "core/db/VaultRecovery.h"
#include "core/files/KeptFiles.h"
#include "tests/core/db/LogOnlyDatabases.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <cstdio>
#include <gtest/gtest.h>

using namespace qm;

namespace {

class RestoreKillTest : public test::TTempHomeTest {
protected:
    void SetUp() override
    {
        Temp = Home.Root() + QStringLiteral("/tmp");
        QDir().mkpath(Temp);
        Strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    }
    // One of the test helpers, run as the prefix says (a tracer).
    test::THelperRun Run(const QString& helper, const QStringList& prefix, const QStringList& extra = {}) const
    {
        return test::RunHelper(Home, Temp, helper, prefix, extra);
    }
    // The destinations of the vault the start opened; -1 when it did not.
    static int Started(const test::THelperRun& run)
    {
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("STARTED (\\d+) ")).match(run.Out);
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }
    static QStringList MessagesOf(const test::THelperRun& run)
    {
        QStringList messages;
        for (const QString& line : run.Out.split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("MESSAGE: ")))
                messages << line.mid(9);
        return messages;
    }
    // strace watching the files of the vault and of the swap beside it.
    QStringList Tracer(const QStringList& options) const
    {
        const QString vault = AppPaths::UserDatabasePath();
        const QString staged = VaultRecovery::StagedPath(vault);
        QStringList tracer{Strace, QStringLiteral("-f"), QStringLiteral("-qq")};
        tracer << options;
        for (const QString& path : {AppPaths::DatabaseDir(), vault, VaultRecovery::AsidePath(vault),
                                    VaultRecovery::RestoreNotePath(vault)})
            tracer << QStringLiteral("-P") << path;
        for (const QString& file : {vault, staged})
            for (const char* side : {"-wal", "-shm", "-journal", ""})
                tracer << QStringLiteral("-P") << file + QLatin1String(side);
        return tracer;
    }
    QString Temp;
    QString Strace;
};

QStringList NamesIn(const QString& file)
{
    TSqliteConnection db;
    db.Open(file, TSqliteConnection::TOpenMode::ReadOnlyForeign);
    QStringList names;
    auto st = db.Prepare(QStringLiteral("SELECT NAME FROM RECORDS ORDER BY ID"));
    while (st.Next())
        names << st.Text(0);
    return names;
}

// The system calls that change files, as the swap makes them.
const QStringList& ChangingCalls()
{
    static const QStringList calls = {
        QStringLiteral("write"),  QStringLiteral("pwrite64"), QStringLiteral("fsync"),    QStringLiteral("fdatasync"),
        QStringLiteral("ftruncate"), QStringLiteral("rename"), QStringLiteral("renameat"), QStringLiteral("renameat2"),
        QStringLiteral("link"),   QStringLiteral("linkat"),   QStringLiteral("unlink"),   QStringLiteral("unlinkat")};
    return calls;
}

} // namespace

// Each kill point is the n-th call of its kind, for every call the swap
// makes (counted on a run that is not stopped). After each, a start: a
// table of the point, the vault it opened and what it said.
TEST_F(RestoreKillTest, ARestoreStoppedAtAnyStepLeavesThePreviousOrTheRestoredVaultWholeAndSaysWhich)
{
    if (Strace.isEmpty())
        GTEST_SKIP() << "strace is not installed (scripts/setup.sh installs it)";
    const QString vault = AppPaths::UserDatabasePath();
    const QString folder = AppPaths::DatabaseDir();
    // The backup's vault, as it passed its checks: three destinations, with
    // a rollback journal as every backup is stored.
    const QString restored = Home.Root() + QStringLiteral("/restored.s3db");
    {
        TSqliteConnection db;
        db.Open(restored);
        UserSchema::CreateCurrent(db);
        db.Exec(QStringLiteral("INSERT INTO RECORDS (NAME) VALUES ('new 1'), ('new 2'), ('new 3')"));
        db.Exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    }
    const QStringList restoredNames = NamesIn(restored);
    const QString backupName = QStringLiteral("/home/user/Documents/Quillmere/QMBackups/240101120000.s3db");
    // The previous vault, its last rows still in its log, as a running
    // program leaves it when it closes for the restore after a crash; made
    // once, and put back before each run.
    ASSERT_TRUE(test::MakeVaultByAFirstStart(Home));
    test::LeaveRowsInLog(vault, test::AddRowsSql(true, 12), false);
    const QStringList previousNames = NamesIn(vault);
    ASSERT_NE(previousNames, restoredNames);
    const QMap<QString, QByteArray> previous = test::FilesBelow(folder);
    const auto prepare = [&] {
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        for (auto it = previous.cbegin(); it != previous.cend(); ++it) {
            QFile f(folder + QLatin1Char('/') + it.key());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_EQ(f.write(it.value()), it.value().size());
        }
    };

    // The calls of a whole swap, up to the removal of its note once the
    // user has read that the restore is done.
    prepare();
    const QString trace = Home.Root() + QStringLiteral("/swap.trace");
    QStringList counting = Tracer({QStringLiteral("-o"), trace, QStringLiteral("-e"),
                                   QStringLiteral("trace=") + ChangingCalls().join(QLatin1Char(','))});
    const test::THelperRun whole = Run(QStringLiteral("qm-swap-vault"), counting, {restored, backupName});
    ASSERT_EQ(whole.Out.trimmed(), QStringLiteral("SWAPPED"));
    QFile traced(trace);
    ASSERT_TRUE(traced.open(QIODevice::ReadOnly));
    QList<QPair<QString, int>> points; // each call: its kind and its number among them
    QMap<QString, int> counts;
    const QRegularExpression call(QStringLiteral("^(?:\\d+\\s+)?([a-z0-9_]+)\\("));
    for (const QByteArray& line : traced.readAll().split('\n')) {
        const QRegularExpressionMatch m = call.match(QString::fromUtf8(line));
        if (m.hasMatch() && ChangingCalls().contains(m.captured(1)))
            points.append({m.captured(1), ++counts[m.captured(1)]});
    }
    ASSERT_GE(points.size(), 20) << "the trace holds too few calls: " << whole.Out.toStdString();
    // The last call of all is the folder's sync after the note went: the
    // user has read the notice by then, and the start has nothing to say.
    const QPair<QString, int> told = points.last();

    std::printf("%-13s  %-8s  %s\n", "killed at", "vault", "the start said");
    int kills = 0;
    for (qsizetype i = 0; i < points.size(); ++i) {
        const auto& [kind, when] = points[i];
        const QString point = QStringLiteral("%1 #%2").arg(kind).arg(when);
        SCOPED_TRACE(point.toStdString());
        prepare();
        if (HasFatalFailure())
            return;
        const QStringList tracer = Tracer({QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-e"),
                                           QStringLiteral("inject=%1:signal=KILL:when=%2").arg(kind).arg(when)});
        const test::THelperRun killed = Run(QStringLiteral("qm-swap-vault"), tracer, {restored, backupName});
        if (!killed.Crashed) {
            EXPECT_EQ(killed.Out.trimmed(), QStringLiteral("SWAPPED")); // fewer such calls this time: it ran through
            continue;
        }
        ++kills;
        // The vault in place, whichever it is, opens without a write: no
        // journal of an unfinished write lies beside it.
        EXPECT_FALSE(QFile::exists(vault + QStringLiteral("-journal")));
        const test::THelperRun next = Run(QStringLiteral("qm-start-files"), {});
        const int rows = Started(next);
        const QStringList said = MessagesOf(next);
        const bool isPrevious = rows == previousNames.size();
        std::printf("%-13s  %-8s  %s\n", qPrintable(point),
                    isPrevious ? "previous" : rows == restoredNames.size() ? "restored" : "NEITHER",
                    qPrintable(said.join(QStringLiteral(" | "))));
        ASSERT_TRUE(isPrevious || rows == restoredNames.size()) << rows << " destinations; " << next.Out.toStdString();
        // Every committed row of the vault it opened.
        EXPECT_EQ(NamesIn(vault), isPrevious ? previousNames : restoredNames);
        if (kind == told.first && when == told.second) {
            EXPECT_FALSE(isPrevious);
            EXPECT_EQ(said, QStringList());
        } else {
            ASSERT_EQ(said.size(), 1) << next.Out.toStdString();
            EXPECT_TRUE(said[0].contains(isPrevious ? QStringLiteral("Your vault is the one you had before, with everything in it")
                                                    : QStringLiteral("Your vault is now the restored one, with everything the "
                                                                     "backup holds")))
                << said[0].toStdString();
            // The backup is named once its note is written (the first
            // call of all).
            EXPECT_TRUE(said[0].contains(i == 0 ? QStringLiteral("restoring a backup, ")
                                                : QStringLiteral("the backup ") + QDir::toNativeSeparators(backupName)))
                << said[0].toStdString();
        }
        // Nothing of the restore is left (its note neither: a second start
        // says nothing more), and nothing needed keeping.
        EXPECT_EQ(QDir(folder).entryList({QStringLiteral("*.restore-*"), QStringLiteral("*-journal")},
                                         QDir::Files | QDir::Hidden),
                  QStringList());
        EXPECT_EQ(QDir(folder).entryList({KeptFiles::Prefix() + QLatin1Char('*')}, QDir::Dirs), QStringList());
    }
    EXPECT_EQ(kills, points.size());
}

// What an older program's swap left when it was stopped while it wrote the
// placed vault (its opening switched the backup's rollback journal to the
// write-ahead log, writing the first page through a journal): the restored
// vault with a hot journal beside it, and the previous vault kept aside.
// The start rolls the journal back, opens the restored vault whole and
// says so; it never refuses as "attempt to write a readonly database".
TEST_F(RestoreKillTest, AnOlderProgramsRestoreStoppedWhileItWroteThePlacedVaultIsSettled)
{
    const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (Strace.isEmpty() || sqlite3.isEmpty())
        GTEST_SKIP() << "strace or sqlite3 is not installed (scripts/setup.sh installs them)";
    const QString vault = AppPaths::UserDatabasePath();
    ASSERT_TRUE(test::MakeVaultByAFirstStart(Home, QStringLiteral("INSERT INTO RECORDS (NAME) VALUES ('old vault')")));
    ASSERT_TRUE(QFile::rename(vault, VaultRecovery::AsidePath(vault)));
    {
        TSqliteConnection db;
        db.Open(vault);
        UserSchema::CreateCurrent(db);
        db.Exec(QStringLiteral("INSERT INTO RECORDS (NAME) VALUES ('new 1'), ('new 2')"));
        db.Exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    }
    const QStringList restoredNames = NamesIn(vault);
    QProcess stopped;
    stopped.start(Strace, {QStringLiteral("-qq"), QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-P"),
                           vault, QStringLiteral("-e"), QStringLiteral("inject=pwrite64:signal=KILL:when=1"), sqlite3,
                           vault, QStringLiteral("PRAGMA journal_mode=WAL")});
    ASSERT_TRUE(stopped.waitForFinished(60000));
    ASSERT_EQ(stopped.exitStatus(), QProcess::CrashExit);
    ASSERT_GT(QFileInfo(vault + QStringLiteral("-journal")).size(), 0) << "a hot journal";

    const test::THelperRun start = Run(QStringLiteral("qm-start-files"), {});
    EXPECT_EQ(Started(start), restoredNames.size()) << start.Out.toStdString();
    EXPECT_EQ(NamesIn(vault), restoredNames);
    const QStringList said = MessagesOf(start);
    ASSERT_EQ(said.size(), 1) << start.Out.toStdString();
    EXPECT_TRUE(said[0].contains(QStringLiteral("Your vault is now the restored one"))) << said[0].toStdString();
    EXPECT_FALSE(start.Out.contains(QStringLiteral("readonly"))) << start.Out.toStdString();
    EXPECT_EQ(QDir(AppPaths::DatabaseDir()).entryList({QStringLiteral("*.restore-*"), QStringLiteral("*-journal")},
                                                      QDir::Files | QDir::Hidden),
              QStringList());
}
