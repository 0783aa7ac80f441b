// The restore's swap of the vault, run as a program of its own and stopped
// by a signal at each step on the vault's files: the next start opens the
// previous vault with every row or the restored one, and leaves nothing of
// the restore behind.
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
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace qm;

namespace {

class RestoreKillTest : public test::TTempHomeTest {
protected:
    void SetUp() override
    {
        Temp = Home.Root() + QStringLiteral("/tmp");
        QDir().mkpath(Temp);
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
    QString Temp;
};

int DestinationsIn(const QString& file)
{
    TSqliteConnection db;
    db.Open(file, TSqliteConnection::TOpenMode::ReadOnlyForeign);
    return db.QueryValue(QStringLiteral("SELECT COUNT(*) FROM RECORDS")).toInt();
}

} // namespace

TEST_F(RestoreKillTest, ARestoreStoppedAtAnyStepLeavesThePreviousOrTheRestoredVaultWhole)
{
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty())
        GTEST_SKIP() << "strace is not installed (scripts/setup.sh installs it)";
    const QString vault = AppPaths::UserDatabasePath();
    const QString folder = AppPaths::DatabaseDir();
    // The backup's vault, as it passed its checks: three destinations.
    const QString restored = Home.Root() + QStringLiteral("/restored.s3db");
    {
        TSqliteConnection db;
        db.Open(restored);
        UserSchema::CreateCurrent(db);
        db.Exec(QStringLiteral("INSERT INTO RECORDS (NAME) VALUES ('new 1'), ('new 2'), ('new 3')"));
        db.Exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    }
    const int restoredRows = DestinationsIn(restored);
    // The previous vault, its last rows still in its log, as a running
    // program leaves it when it closes for the restore after a crash; made
    // once, and put back before each run.
    ASSERT_TRUE(test::MakeVaultByAFirstStart(Home));
    test::LeaveRowsInLog(vault, test::AddRowsSql(true, 40), false);
    const int previousRows = DestinationsIn(vault);
    ASSERT_NE(previousRows, restoredRows);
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
    const QStringList paths{folder,
                            vault,
                            vault + QStringLiteral("-wal"),
                            vault + QStringLiteral("-shm"),
                            VaultRecovery::StagedPath(vault),
                            VaultRecovery::AsidePath(vault)};
    // System calls that change the vault's files or folder, one at each
    // step of the swap (the n-th of its kind): the log folded into the file
    // (the log synced, the file cut to its size, the log emptied, the
    // shared-memory file and the log removed), the new file staged and
    // synced with its folder, the previous one given a second name, the
    // rename and its folder's sync, the check's opening, and the removal
    // of the second name.
    const struct {
        const char* Call;
        int When;
    } points[] = {{"fdatasync", 1}, {"ftruncate", 2}, {"ftruncate", 3}, {"unlink", 1}, {"unlink", 2},
                  {"write", 1},     {"fsync", 1},     {"fsync", 2},     {"link", 1},   {"fsync", 3},
                  {"rename", 1},    {"fsync", 4},     {"fdatasync", 4}, {"unlink", 8}, {"fsync", 5}};
    int kills = 0;
    for (const auto& c : points) {
        SCOPED_TRACE(QStringLiteral("killed at %1 number %2").arg(QLatin1String(c.Call)).arg(c.When).toStdString());
        prepare();
        if (HasFatalFailure())
            return;
        QStringList tracer{strace, QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"), QStringLiteral("/dev/null")};
        for (const QString& path : paths)
            tracer << QStringLiteral("-P") << path;
        tracer << QStringLiteral("-e") << QStringLiteral("inject=%1:signal=KILL:when=%2").arg(QLatin1String(c.Call)).arg(c.When);
        const test::THelperRun killed = Run(QStringLiteral("qm-swap-vault"), tracer, {restored});
        if (!killed.Crashed) {
            EXPECT_EQ(killed.Out.trimmed(), QStringLiteral("SWAPPED")); // fewer such calls: it ran through
            continue;
        }
        ++kills;
        const test::THelperRun next = Run(QStringLiteral("qm-start-files"), {});
        const int rows = Started(next);
        EXPECT_TRUE(rows == previousRows || rows == restoredRows) << rows << " destinations; " << next.Out.toStdString();
        EXPECT_EQ(QDir(folder).entryList({QStringLiteral("*.restore-*")}, QDir::Files | QDir::Hidden), QStringList());
        EXPECT_EQ(QDir(folder).entryList({KeptFiles::Prefix() + QLatin1Char('*')}, QDir::Dirs), QStringList());
        EXPECT_FALSE(next.Out.contains(QStringLiteral("damaged"))) << next.Out.toStdString();
    }
    // (each point is a call of that number as the swap makes them today;
    // one that a later SQLite makes no longer runs through)
    EXPECT_GE(kills, int(std::size(points)) - 2);
}
