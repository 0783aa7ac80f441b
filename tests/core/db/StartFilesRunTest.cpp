// The start run as a program of its own: as an ordinary user, whose rights
// the file modes limit (root's are not), and stopped by a signal at each
// step of its look at the files.
#include "DatabaseFixtures.h"
#include "LogOnlyDatabases.h"
#include "HelperRun.h"
#include "TempHome.h"
#include "core/AppPaths.h"
#include "core/db/SqliteConnection.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qm;

namespace {

constexpr int kRunRows = 40;

class StartFilesRunTest : public test::TTempHomeTest {
protected:
    void SetUp() override
    {
        Temp = Home.Root() + QStringLiteral("/tmp");
        QDir().mkpath(Temp);
    }

    // Runs the start as the prefix says (another user, a tracer).
    test::THelperRun Start(const QStringList& prefix = {}, const QStringList& extra = {}) const
    {
        return test::RunHelper(Home, Temp, QStringLiteral("qm-start-files"), prefix, extra);
    }

    // Everything below the Documents folder belongs to the user.
    void GiveTo(uid_t uid, gid_t gid) const
    {
        const auto own = [&](const QString& path) { ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), uid, gid), 0); };
        own(Home.Root());
        QDirIterator it(Home.Root(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            own(it.next());
    }

    QString Temp;
};

// While it stands, every folder above path lets other users pass through
// it (as the system's own temporary folder does), so that a start run as
// another user reaches the home the test gave to that user; a temporary
// folder made for the tests alone (mode 0700) would stop it at the door.
class TPassableAbove {
public:
    explicit TPassableAbove(const QString& path)
    {
        for (QString dir = QFileInfo(path).absolutePath(); !dir.isEmpty() && dir != QStringLiteral("/");
             dir = QFileInfo(dir).absolutePath()) {
            struct stat st {};
            const QByteArray name = QFile::encodeName(dir);
            if (::stat(name.constData(), &st) == 0 && (st.st_mode & S_IXOTH) == 0
                && ::chmod(name.constData(), (st.st_mode & 07777) | S_IXOTH) == 0)
                FChanged.append({name, st.st_mode & 07777});
        }
    }
    ~TPassableAbove()
    {
        for (const auto& [name, mode] : FChanged)
            ::chmod(name.constData(), mode);
    }
    TPassableAbove(const TPassableAbove&) = delete;
    TPassableAbove& operator=(const TPassableAbove&) = delete;

private:
    QList<std::pair<QByteArray, mode_t>> FChanged;
};

// The destinations a start is to find: those of a first start, and the
// test's rows.
int Destinations()
{
    TSqliteConnection db;
    db.Open(AppPaths::UserDatabasePath(), TSqliteConnection::TOpenMode::ReadOnly);
    return db.QueryValue(QStringLiteral("SELECT COUNT(*) FROM RECORDS")).toInt();
}

QString ReadCopies(const QString& temp)
{
    return QDir(temp).entryList({TSqliteConnection::PrivateCopyPrefix() + QLatin1Char('*')}, QDir::AllEntries).join(QLatin1Char(','));
}

} // namespace

// As an ordinary user, the vault, its log, its shared-memory file, the
// picture library and the folder each without read or write permission:
// the start names the file, its owner and mode and the cause, calls
// nothing damaged and changes nothing; with the permission back, every row
// is there.
TEST_F(StartFilesRunTest, AFileTheUserMayNotReadOrWriteIsNamedAndNothingChanges)
{
    QStringList asUser;
    uid_t uid = ::geteuid();
    gid_t gid = ::getegid();
    if (::geteuid() == 0) {
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        const passwd* nobody = ::getpwnam("nobody");
        if (setpriv.isEmpty() || !nobody)
            GTEST_SKIP() << "running as root, without setpriv or the user nobody to run the start as an ordinary user";
        uid = nobody->pw_uid;
        gid = nobody->pw_gid;
        asUser = {setpriv, QStringLiteral("--reuid=%1").arg(uid), QStringLiteral("--regid=%1").arg(gid),
                  QStringLiteral("--clear-groups"), QStringLiteral("--")};
    }
    const TPassableAbove passable(Home.Root());
    const QString vault = AppPaths::UserDatabasePath();
    const QString library = AppPaths::LibraryDatabasePath();
    const QString folder = AppPaths::DatabaseDir();
    const struct {
        QString Path;
        const char* What;
        int Mode;
        const char* Said;
    } cases[] = {
        {vault, "your vault", 0000, "cannot read your vault"},
        {vault, "your vault", 0400, "cannot write to your vault"},
        {vault + QStringLiteral("-wal"), "the log of your vault", 0000, "cannot read the log of your vault"},
        {vault + QStringLiteral("-wal"), "the log of your vault", 0400, "cannot write to the log of your vault"},
        {vault + QStringLiteral("-shm"), "the shared-memory file of your vault", 0000,
         "cannot read the shared-memory file of your vault"},
        {vault + QStringLiteral("-shm"), "the shared-memory file of your vault", 0400,
         "cannot write to the shared-memory file of your vault"},
        {library, "the picture library", 0000, "cannot read the picture library"},
        {folder, "the folder", 0500, "cannot write to the folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1, mode %2").arg(QLatin1String(c.What)).arg(c.Mode, 4, 8, QLatin1Char('0')).toStdString());
        QDir(folder).removeRecursively();
        ASSERT_TRUE(test::MakeVaultByAFirstStart(Home));
        test::LeaveRowsInLog(vault, test::AddRowsSql(true, kRunRows), false);
        ASSERT_TRUE(QFile::exists(vault + QStringLiteral("-shm")));
        const QString started = QStringLiteral("STARTED %1 ").arg(Destinations());
        GiveTo(uid, gid);
        const QMap<QString, QByteArray> before = test::FilesBelow(folder);
        ASSERT_EQ(::chmod(QFile::encodeName(c.Path).constData(), mode_t(c.Mode)), 0);

        const test::THelperRun refused = Start(asUser);
        EXPECT_FALSE(refused.Crashed);
        EXPECT_EQ(refused.Exit, 2) << refused.Out.toStdString();
        EXPECT_TRUE(refused.Out.contains(QLatin1String(c.Said) + QLatin1Char(' ') + c.Path + QStringLiteral(" (Permission denied)")))
            << refused.Out.toStdString();
        EXPECT_TRUE(refused.Out.contains(QStringLiteral("its mode is %1").arg(c.Mode, 4, 8, QLatin1Char('0'))))
            << refused.Out.toStdString();
        EXPECT_FALSE(refused.Out.contains(QStringLiteral("damaged")) && !refused.Out.contains(QStringLiteral("nothing is damaged")))
            << refused.Out.toStdString();
        ::chmod(QFile::encodeName(c.Path).constData(), c.Path == folder ? 0700 : 0600);
        EXPECT_EQ(test::FilesBelow(folder), before) << "nothing changed";

        const test::THelperRun mended = Start(asUser);
        EXPECT_EQ(mended.Exit, 0) << mended.Out.toStdString();
        EXPECT_TRUE(mended.Out.contains(started)) << mended.Out.toStdString();
    }
}

// The start stopped by a signal at each step of its look at the files, here
// a vault whose file is empty beside a log that holds all of it: the next
// start rebuilds it or opens it with every row, nothing else, and nothing
// of the vault is left in the temporary folder. Copies that earlier runs
// left there (a read of a foreign file stopped halfway) go at the next
// start; those of a process still running stay.
TEST_F(StartFilesRunTest, AStartStoppedAtAnyStepLosesNothingAndLeavesNoCopy)
{
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty())
        GTEST_SKIP() << "strace is not installed (scripts/setup.sh installs it)";
    const QString vault = AppPaths::UserDatabasePath();
    QString started;
    const auto prepare = [&] {
        QDir(AppPaths::DatabaseDir()).removeRecursively();
        ASSERT_TRUE(test::MakeVaultByAFirstStart(Home));
        test::LeaveRowsInLog(vault, test::AddRowsSql(true, kRunRows), true);
        started = QStringLiteral("STARTED %1 ").arg(Destinations());
        ASSERT_TRUE(QFile(vault).resize(0));
    };
    int kills = 0;
    // Each system call on the vault's files and folder, up to `most` of
    // each kind: the look at the files, the rebuild (the log read, the
    // file written and synced, the files kept aside, the rename, the log
    // removed) and the first reads of SQLite's opening after it.
    const QString folder = AppPaths::DatabaseDir();
    const QStringList paths{folder, vault, vault + QStringLiteral("-wal"), vault + QStringLiteral("-shm"),
                            vault + QStringLiteral(".rebuilt")};
    const struct {
        const char* Call;
        int Most;
    } calls[] = {{"openat", 5}, {"pread64", 2}, {"write", 2}, {"fsync", 4}, {"link", 4}, {"rename", 2}, {"unlink", 4}};
    for (const auto& c : calls) {
        for (int n = 1; n <= c.Most; ++n) {
            SCOPED_TRACE(QStringLiteral("killed at %1 number %2").arg(QLatin1String(c.Call)).arg(n).toStdString());
            prepare();
            if (HasFatalFailure())
                return;
            QStringList tracer{strace, QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"), QStringLiteral("/dev/null")};
            for (const QString& path : paths)
                tracer << QStringLiteral("-P") << path;
            tracer << QStringLiteral("-e") << QStringLiteral("inject=%1:signal=KILL:when=%2").arg(QLatin1String(c.Call)).arg(n);
            const test::THelperRun killed = Start(tracer);
            if (!killed.Crashed) {
                EXPECT_TRUE(killed.Out.contains(started)) << killed.Out.toStdString();
                break; // fewer calls than n: the start ran through
            }
            ++kills;
            const test::THelperRun clean = Start();
            EXPECT_EQ(clean.Exit, 0) << clean.Out.toStdString();
            EXPECT_TRUE(clean.Out.contains(started)) << clean.Out.toStdString();
            EXPECT_EQ(ReadCopies(Temp), QString());
        }
    }
    EXPECT_GT(kills, 5);

    // A read of a foreign file (with its log beside it, so copied) stopped
    // halfway, and an older program's leftover: gone at the next start.
    // The copy of a process that still runs stays.
    const QString foreign = Home.Root() + QStringLiteral("/foreign.s3db");
    test::WriteSoundDatabase(foreign, 110, 10);
    test::LeaveRowsInLog(foreign, QStringLiteral("INSERT INTO T VALUES ('in the log')"), false);
    const test::THelperRun read = Start({strace, QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                                  QStringLiteral("-P"), foreign + QStringLiteral("-wal"), QStringLiteral("-e"),
                                  QStringLiteral("inject=openat:signal=KILL:when=1")},
                                 {QStringLiteral("read"), foreign});
    EXPECT_TRUE(read.Crashed);
    EXPECT_NE(ReadCopies(Temp), QString()) << "the copy the stopped read left";
    QDir().mkpath(Temp + QStringLiteral("/quillmere-read-Ab3xYz")); // an older program's, nobody's
    const QString running = Temp + QStringLiteral("/quillmere-read-%1-Qw3rty").arg(::getpid());
    QDir().mkpath(running);
    prepare();
    const test::THelperRun clean = Start();
    EXPECT_TRUE(clean.Out.contains(started)) << clean.Out.toStdString();
    EXPECT_EQ(ReadCopies(Temp), QFileInfo(running).fileName());
}
