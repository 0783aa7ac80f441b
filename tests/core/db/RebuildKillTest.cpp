// The rebuild of a vault from its log, run by the start as a program of its
// own and stopped by a signal at each of its writes, syncs, renames, links
// and removals: the next start opens the rebuilt vault with every committed
// row, says so naming the one folder that keeps the files as they were, and
// the start after it says nothing more.
#include "DatabaseFixtures.h"
#include "HelperRun.h"
#include "LogOnlyDatabases.h"
#include "TempHome.h"
#include "core/AppPaths.h"
#include "core/db/LogRebuild.h"
#include "core/db/SqliteConnection.h"
#include "core/files/KeptFiles.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>

using namespace qm;

namespace {

constexpr int kRebuildRows = 40;

class RebuildKillTest : public test::TTempHomeTest {
protected:
    void SetUp() override
    {
        Temp = Home.Root() + QStringLiteral("/tmp");
        QDir().mkpath(Temp);
    }
    test::THelperRun Start(const QStringList& prefix = {}) const
    {
        return test::RunHelper(Home, Temp, QStringLiteral("qm-start-files"), prefix);
    }
    QString Temp;
};

// A system call of the start's main thread: its name, and which of the
// thread's calls of that name it is (strace counts them so, per thread).
struct TCall {
    QString Name;
    int Number = 0;
    QString Line;
};

// The calls of the main thread that change the files of the database folder
// while the start rebuilds the vault, from the first touch of the rebuilt
// file to the removal of the rebuild's note, read from a trace of a start
// (strace -f -y). Of the writes to one file, the first and the last.
QList<TCall> RebuildCalls(const QString& trace, const QString& folder)
{
    static const QRegularExpression line(QStringLiteral("^(\\d+) +([a-z0-9_]+)\\((.*)$"));
    const QStringList changing{QStringLiteral("write"),  QStringLiteral("pwrite64"), QStringLiteral("fsync"),
                               QStringLiteral("fdatasync"), QStringLiteral("rename"), QStringLiteral("renameat2"),
                               QStringLiteral("link"),   QStringLiteral("linkat"),   QStringLiteral("unlink"),
                               QStringLiteral("unlinkat"), QStringLiteral("mkdir"), QStringLiteral("mkdirat")};
    QFile f(trace);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString mainThread;
    QMap<QString, int> numbers;
    QList<TCall> calls;
    QMap<QString, QList<int>> writesTo; // a written file -> its writes in calls
    bool within = false;
    for (const QString& text : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = line.match(text);
        if (!m.hasMatch())
            continue;
        if (mainThread.isEmpty())
            mainThread = m.captured(1);
        if (m.captured(1) != mainThread)
            continue;
        const QString name = m.captured(2);
        const int number = ++numbers[name];
        const QString args = m.captured(3);
        if (!within && args.contains(QStringLiteral(".rebuilt")))
            within = true;
        if (!within || !changing.contains(name) || !args.contains(folder))
            continue;
        if (name.startsWith(QLatin1String("write")) || name == QLatin1String("pwrite64")) {
            const QString file = args.section(QLatin1Char('<'), 1, 1).section(QLatin1Char('>'), 0, 0);
            writesTo[file] << int(calls.size());
        }
        calls.append({name, number, text.left(200)});
        if (name.startsWith(QLatin1String("unlink")) && args.contains(QStringLiteral(".rebuild-note")))
            break;
    }
    // Of each file's writes, the first and the last.
    QList<int> drop;
    for (const QList<int>& writes : writesTo)
        for (int i = 1; i + 1 < writes.size(); ++i)
            drop << writes[i];
    std::sort(drop.begin(), drop.end(), std::greater<int>());
    for (const int i : drop)
        calls.removeAt(i);
    return calls;
}

int VaultDestinations()
{
    TSqliteConnection db;
    db.Open(AppPaths::UserDatabasePath(), TSqliteConnection::TOpenMode::ReadOnly);
    return db.QueryValue(QStringLiteral("SELECT COUNT(*) FROM RECORDS")).toInt();
}

} // namespace

TEST_F(RebuildKillTest, ARebuildStoppedAtAnyStepIsFinishedAndToldByTheNextStart)
{
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty())
        GTEST_SKIP() << "strace is not installed (scripts/setup.sh installs it)";
    const QString vault = AppPaths::UserDatabasePath();
    const QString folder = AppPaths::DatabaseDir();
    // The vault's file emptied beside a log that holds all of it, with the
    // test's rows committed in it.
    QString started;
    QMap<QString, QByteArray> asTheyWere; // the vault's files
    const auto prepare = [&] {
        QDir(folder).removeRecursively();
        ASSERT_TRUE(test::MakeVaultByAFirstStart(Home));
        test::LeaveRowsInLog(vault, test::AddRowsSql(true, kRebuildRows), true);
        started = QStringLiteral("STARTED %1 ").arg(VaultDestinations());
        ASSERT_TRUE(QFile(vault).resize(0));
        asTheyWere.clear();
        const QMap<QString, QByteArray> files = test::FilesBelow(folder);
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            if (it.key().startsWith(QStringLiteral("user.s3db")))
                asTheyWere.insert(it.key(), it.value());
    };
    const auto keptFolders = [&] {
        return QDir(folder).entryList({KeptFiles::Prefix() + QLatin1Char('*')}, QDir::Dirs);
    };

    // Where the rebuild changes the files, as a start traced through makes it.
    prepare();
    if (HasFatalFailure())
        return;
    const QString trace = Home.Root() + QStringLiteral("/start.trace");
    const test::THelperRun traced = Start({strace, QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-y"),
                                           QStringLiteral("-o"), trace});
    ASSERT_TRUE(traced.Out.contains(started)) << traced.Out.toStdString();
    const QList<TCall> calls = RebuildCalls(trace, folder);
    QStringList names;
    for (const TCall& c : calls)
        names << c.Name;
    // the rebuilt file written and synced, the note written and synced, the
    // kept folder made, the files linked into it and synced, the rename and
    // its sync, the old log removed, the note removed
    for (const char* expected : {"write", "fsync", "mkdir", "link", "rename", "unlink"})
        EXPECT_TRUE(names.contains(QLatin1String(expected))) << expected << " in " << names.join(QLatin1Char(' ')).toStdString();
    ASSERT_GE(calls.size(), 12) << names.join(QLatin1Char(' ')).toStdString();

    int kills = 0;
    for (const TCall& c : calls) {
        SCOPED_TRACE(QStringLiteral("killed at %1 number %2: %3").arg(c.Name).arg(c.Number).arg(c.Line).toStdString());
        prepare();
        if (HasFatalFailure())
            return;
        const test::THelperRun killed =
            Start({strace, QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                   QStringLiteral("-e"), QStringLiteral("inject=%1:signal=KILL:when=%2").arg(c.Name).arg(c.Number)});
        EXPECT_TRUE(killed.Crashed) << killed.Out.toStdString();
        if (!killed.Crashed)
            continue;
        ++kills;

        // The next start: the rebuilt vault, every row, told with the one
        // kept folder, which holds the files as they were.
        const test::THelperRun next = Start();
        EXPECT_EQ(next.Exit, 0) << next.Out.toStdString();
        EXPECT_TRUE(next.Out.contains(started)) << next.Out.toStdString();
        const QStringList kept = keptFolders();
        ASSERT_EQ(kept.size(), 1) << kept.join(QLatin1Char(' ')).toStdString();
        const QString keptPath = QDir::toNativeSeparators(folder + QLatin1Char('/') + kept[0]);
        EXPECT_EQ(next.Out.count(QStringLiteral("MESSAGE: ")), 1) << next.Out.toStdString();
        EXPECT_TRUE(next.Out.contains(QStringLiteral("Quillmere has rebuilt your vault from the log, with everything in it")))
            << next.Out.toStdString();
        EXPECT_TRUE(next.Out.contains(QStringLiteral("kept, unchanged, in ") + keptPath)) << next.Out.toStdString();
        EXPECT_EQ(test::FilesBelow(folder + QLatin1Char('/') + kept[0]), asTheyWere);
        EXPECT_FALSE(QFile::exists(vault + QStringLiteral(".rebuilt")));
        EXPECT_FALSE(QFile::exists(LogRebuild::NotePath(vault)));

        // The start after it opens the same and says nothing.
        const test::THelperRun after = Start();
        EXPECT_TRUE(after.Out.contains(started)) << after.Out.toStdString();
        EXPECT_FALSE(after.Out.contains(QStringLiteral("MESSAGE: "))) << after.Out.toStdString();
        EXPECT_EQ(keptFolders(), kept);
    }
    EXPECT_EQ(kills, calls.size());
}
