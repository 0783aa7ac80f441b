// The start run as a program of its own: as an ordinary user, whose rights
// the file modes limit (root's are not), and stopped by a signal at each
// step of its look at the files.
#include "DatabaseFixtures.h"
#include "LogOnlyDatabases.h"
#include "HelperRun.h"
#include "OrdinaryUser.h"
#include "TempHome.h"
#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/DailyBackup.h"
#include "core/db/SqliteConnection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <functional>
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

    // Everything below the home folder belongs to the user.
    void GiveTo(uid_t uid, gid_t gid) const { test::GiveTree(Home.Root(), uid, gid); }

    // A new vault, made by a first start of the test's own account (the
    // home given back to it first: an earlier case gave it to another, and
    // a start takes no vault of another account).
    bool NewVault() const
    {
        GiveTo(::geteuid(), ::getegid());
        QDir(AppPaths::DatabaseDir()).removeRecursively();
        return test::MakeVaultByAFirstStart(Home);
    }

    QString Temp;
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
    const test::TOrdinaryUser user = test::OrdinaryUser();
    if (!user.Missing.isEmpty())
        GTEST_SKIP() << user.Missing.toStdString();
    const QStringList asUser = user.Prefix;
    const uid_t uid = user.Uid;
    const gid_t gid = user.Gid;
    const test::TPassableAbove passable(Home.Root());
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
        ASSERT_TRUE(NewVault());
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

namespace {
mode_t ModeOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 07777;
}
} // namespace

// As an ordinary user, the database folder, the vault, the settings file
// (which holds the count of wrong picks that a lock-out keeps across a
// restart) or its folder made read-only for everyone (as a copy from a
// read-only medium leaves them): the start takes away only what group and
// others may do, gives the user back no right taken away, and names what it
// still cannot do, with the fix, and what it took away; it opens nothing
// meanwhile. Once mended, every row is there.
TEST_F(StartFilesRunTest, AStartGivesBackNoRightTheUserTookAwayAndNamesWhatItCannotDo)
{
    const test::TOrdinaryUser user = test::OrdinaryUser();
    if (!user.Missing.isEmpty())
        GTEST_SKIP() << user.Missing.toStdString();
    const test::TPassableAbove passable(Home.Root());
    const QString vault = AppPaths::UserDatabasePath();
    const QString folder = AppPaths::DatabaseDir();
    const QString settings = AppSettings::FilePath();
    const QString settingsFolder = QFileInfo(settings).absolutePath();
    const struct {
        QString Path;
        const char* What;
        mode_t Before;
        mode_t After; // the owner's bits as they were
        QString Fix;
    } cases[] = {
        {folder, "the folder", 0555, 0500, QStringLiteral("chmod 700 '%1'").arg(folder)},
        {vault, "your vault", 0444, 0400, QStringLiteral("chmod 600 '%1'").arg(vault)},
        {settings, "the settings file", 0444, 0400, QStringLiteral("chmod 600 '%1'").arg(settings)},
        {settingsFolder, "the folder", 0555, 0500, QStringLiteral("chmod u+rwx '%1'").arg(settingsFolder)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 at %2").arg(QLatin1String(c.What)).arg(c.Before, 4, 8, QLatin1Char('0')).toStdString());
        ASSERT_TRUE(NewVault());
        test::LeaveRowsInLog(vault, test::AddRowsSql(true, kRunRows), false);
        const QString started = QStringLiteral("STARTED %1 ").arg(Destinations());
        ASSERT_TRUE(AppSettings::SetValue(QStringLiteral("Challenge/FailureCount"), 2));
        GiveTo(user.Uid, user.Gid);
        const QMap<QString, QByteArray> before = test::FilesBelow(folder);
        const QMap<QString, QByteArray> settingsBefore = test::FilesBelow(settingsFolder);
        const bool isFolder = QFileInfo(c.Path).isDir();
        ASSERT_EQ(::chmod(QFile::encodeName(c.Path).constData(), c.Before), 0);

        const test::THelperRun refused = Start(user.Prefix);
        EXPECT_FALSE(refused.Crashed);
        EXPECT_EQ(refused.Exit, 2) << refused.Out.toStdString();
        EXPECT_EQ(ModeOf(c.Path), c.After) << "only the group's and others' bits are gone";
        for (const QString& text :
             {QStringLiteral("cannot write to %1 %2 (Permission denied)").arg(QLatin1String(c.What), c.Path),
              QStringLiteral("it belongs to %1 and its mode is %2").arg(user.Name).arg(c.After, 4, 8, QLatin1Char('0')),
              QStringLiteral("To mend it: ") + c.Fix, QStringLiteral("runs as ") + user.Name,
              QStringLiteral("Only what the group and other accounts could do with it was taken away; nothing else "
                             "has been changed and nothing is damaged.")})
            EXPECT_TRUE(refused.Out.contains(text)) << text.toStdString() << "\nin:\n" << refused.Out.toStdString();
        EXPECT_EQ(test::FilesBelow(folder), before) << "nothing changed";
        EXPECT_EQ(test::FilesBelow(settingsFolder), settingsBefore) << "nothing changed";

        // The fix as named, and the start goes on.
        ASSERT_EQ(::chmod(QFile::encodeName(c.Path).constData(), isFolder ? 0700 : 0600), 0);
        const test::THelperRun mended = Start(user.Prefix);
        EXPECT_EQ(mended.Exit, 0) << mended.Out.toStdString();
        EXPECT_TRUE(mended.Out.contains(started)) << mended.Out.toStdString();
    }
}

// As an ordinary user, the vault a link to a file elsewhere (as a vault kept
// in a folder of its own is), that file, its log and its shared-memory file
// open to everyone: the start makes private the file the link leads to and
// the -wal and -shm that SQLite keeps beside it (it makes them with that
// file's mode), and opens every row through the link. The folder the link
// leads to that this account cannot write into, or the vault, or a folder
// that holds it, that another account owns, or that others may still
// change once the start has taken away what it could, is named with what
// mends it, and nothing is opened; once mended, every row is there.
TEST_F(StartFilesRunTest, AVaultThroughALinkIsMadePrivateAndOneNotTheUsersAloneIsNamed)
{
    const test::TOrdinaryUser user = test::OrdinaryUser();
    if (!user.Missing.isEmpty())
        GTEST_SKIP() << user.Missing.toStdString();
    const test::TPassableAbove passable(Home.Root());
    const bool asRoot = ::geteuid() == 0; // (only root gives a file to another account)
    const QString vault = AppPaths::UserDatabasePath();
    const QString folder = AppPaths::DatabaseDir();
    const QString elsewhere = Home.Root() + QStringLiteral("/elsewhere");
    const QString target = elsewhere + QStringLiteral("/vault.s3db");
    const QStringList sides{QString(), QStringLiteral("-wal"), QStringLiteral("-shm")};
    const auto mode = [](const QString& path, mode_t m) { ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), m), 0); };
    const auto owner = [](const QString& path, uid_t uid, gid_t gid) {
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), uid, gid), 0);
    };
    // A vault with rows in its log, its three files open to everyone; with
    // link, moved elsewhere and a link in its place.
    QString started;
    const auto prepare = [&](bool link) {
        QDir(elsewhere).removeRecursively();
        ASSERT_TRUE(NewVault());
        test::LeaveRowsInLog(vault, test::AddRowsSql(true, kRunRows), false);
        started = QStringLiteral("STARTED %1 ").arg(Destinations());
        if (link) {
            QDir().mkpath(elsewhere);
            for (const QString& side : sides)
                ASSERT_TRUE(QFile::rename(vault + side, target + side));
            ASSERT_TRUE(QFile::link(target, vault));
        }
        GiveTo(user.Uid, user.Gid);
        for (const QString& side : sides)
            mode((link ? target : vault) + side, 0644);
    };

    // Through the link: private, and opened. (A connection of the test's
    // own keeps the log and the shared-memory file beside the file once the
    // start has ended, to be looked at.)
    {
        SCOPED_TRACE("a link to a file open to everyone");
        prepare(true);
        if (HasFatalFailure())
            return;
        TSqliteConnection keeper;
        keeper.Open(target, TSqliteConnection::TOpenMode::ReadOnly);
        keeper.QueryValue(QStringLiteral("SELECT COUNT(*) FROM RECORDS"));
        const test::THelperRun run = Start(user.Prefix);
        EXPECT_EQ(run.Exit, 0) << run.Out.toStdString();
        EXPECT_TRUE(run.Out.contains(started)) << run.Out.toStdString();
        for (const QString& side : sides)
            EXPECT_EQ(ModeOf(target + side), mode_t(0600)) << (target + side).toStdString();
        EXPECT_TRUE(QFileInfo(vault).isSymLink());
        EXPECT_FALSE(QFileInfo::exists(vault + QStringLiteral("-wal")));
    }

    const struct {
        const char* What;
        bool Link;
        bool NeedsRoot;
        std::function<void()> Make, Mend;
        QStringList Said;
    } cases[] = {
        {"the folder the link leads to, open to others", true, false, [&] { mode(elsewhere, 0777); },
         [&] { mode(elsewhere, 0755); },
         {QStringLiteral("cannot safely use the folder %1 (other accounts may put files in it or take them away), "
                         "which holds your vault: it belongs to %2 and its mode is 0777. To mend it: chmod go-w '%1'.")
              .arg(elsewhere, user.Name)}},
        {"the folder the link leads to, read-only", true, false, [&] { mode(elsewhere, 0555); },
         [&] { mode(elsewhere, 0755); },
         {QStringLiteral("cannot write to the folder %1 (Permission denied), which holds your vault: it belongs to %2 "
                         "and its mode is 0555. To mend it: chmod u+rwx '%1'.")
              .arg(elsewhere, user.Name)}},
        {"the file the link leads to, another account's", true, true, [&] { owner(target, 0, 0); mode(target, 0666); },
         [&] { owner(target, user.Uid, user.Gid); },
         {QStringLiteral("cannot safely use your vault %1 (another account owns it): it belongs to root and its mode is "
                         "0666. To mend it: sudo chown %2 '%1' (as an administrator), then chmod go-rwx '%1'.")
              .arg(target, user.Name)}},
        {"a vault of another account, open to its group", false, true, [&] { owner(vault, 0, user.Gid); mode(vault, 0660); },
         [&] { owner(vault, user.Uid, user.Gid); },
         {QStringLiteral("cannot safely use your vault %1 (another account owns it): it belongs to root and its mode is "
                         "0660. To mend it: sudo chown %2 '%1' (as an administrator), then chmod go-rwx '%1'.")
              .arg(vault, user.Name)}},
        {"the database folder of another account, open to everyone", false, true,
         [&] { owner(folder, 0, 0); mode(folder, 0777); }, [&] { owner(folder, user.Uid, user.Gid); },
         {QStringLiteral("cannot safely use the folder %1 (another account owns it), which holds your vault and the "
                         "picture library: it belongs to root and its mode is 0777. To mend it: sudo chown %2 '%1' (as "
                         "an administrator), then chmod go-w '%1'.")
              .arg(folder, user.Name)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        if (c.NeedsRoot && !asRoot)
            continue;
        prepare(c.Link);
        if (HasFatalFailure())
            return;
        c.Make();
        const QMap<QString, QByteArray> before = test::FilesBelow(folder);
        const QMap<QString, QByteArray> beforeElsewhere = test::FilesBelow(elsewhere);
        const test::THelperRun refused = Start(user.Prefix);
        EXPECT_FALSE(refused.Crashed);
        EXPECT_EQ(refused.Exit, 2) << refused.Out.toStdString();
        for (const QString& text : c.Said + QStringList{QStringLiteral("runs as ") + user.Name})
            EXPECT_TRUE(refused.Out.contains(text)) << text.toStdString() << "\nin:\n" << refused.Out.toStdString();
        EXPECT_FALSE(refused.Out.contains(QStringLiteral("STARTED")));
        EXPECT_EQ(test::FilesBelow(folder), before) << "nothing opened";
        EXPECT_EQ(test::FilesBelow(elsewhere), beforeElsewhere) << "nothing opened";

        c.Mend();
        const test::THelperRun mended = Start(user.Prefix);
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
        ASSERT_TRUE(NewVault());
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

namespace {
// A path as the fixes give it to the shell.
QString Word(const QString& path) { return QLatin1Char('\'') + path + QLatin1Char('\''); }
} // namespace

// As an ordinary user: the Documents folder, the data folder or the
// database folder that keeps the user out (mode 0000, or owned by another
// account) is named as such, with its owner and mode, the account the
// start runs as and the command that mends it, never as a picture library
// that is missing; files that another account owns, at mode 0600, are all
// named at once, each with the chown that mends it (a chmod would not).
// Nothing changes, and once mended the start opens every row.
TEST_F(StartFilesRunTest, EveryFolderAndFileTheUserCannotReachIsNamedAtOnceWithTheFixThatWorks)
{
    const test::TOrdinaryUser user = test::OrdinaryUser();
    if (!user.Missing.isEmpty())
        GTEST_SKIP() << user.Missing.toStdString();
    const test::TPassableAbove passable(Home.Root());
    const QString vault = AppPaths::UserDatabasePath();
    const QString library = AppPaths::LibraryDatabasePath();
    const QString folder = AppPaths::DatabaseDir();
    const bool asRoot = ::geteuid() == 0; // (only root gives a file to another account)
    const auto prepare = [&](QString* started) {
        ASSERT_TRUE(NewVault());
        test::LeaveRowsInLog(vault, test::AddRowsSql(true, kRunRows), false);
        *started = QStringLiteral("STARTED %1 ").arg(Destinations());
        GiveTo(user.Uid, user.Gid);
    };
    const auto refusedAndMended = [&](const QString& started, const std::function<void()>& mend, const QStringList& said,
                                      const QStringList& notSaid) {
        const QMap<QString, QByteArray> before = test::FilesBelow(folder);
        const test::THelperRun refused = Start(user.Prefix);
        EXPECT_FALSE(refused.Crashed);
        EXPECT_EQ(refused.Exit, 2) << refused.Out.toStdString();
        for (const QString& text : said)
            EXPECT_TRUE(refused.Out.contains(text)) << text.toStdString() << "\nin:\n" << refused.Out.toStdString();
        for (const QString& text : notSaid)
            EXPECT_FALSE(refused.Out.contains(text)) << text.toStdString() << "\nin:\n" << refused.Out.toStdString();
        EXPECT_TRUE(refused.Out.contains(QStringLiteral("runs as ") + user.Name)) << refused.Out.toStdString();
        mend();
        EXPECT_EQ(test::FilesBelow(folder), before) << "nothing changed";
        const test::THelperRun mended = Start(user.Prefix);
        EXPECT_EQ(mended.Exit, 0) << mended.Out.toStdString();
        EXPECT_TRUE(mended.Out.contains(started)) << mended.Out.toStdString();
    };

    const test::TUnreachable folders[] = {
        {Home.Documents(), "your Documents folder", 0000, false, QStringLiteral("chmod u+rwx ") + Word(Home.Documents())},
        {AppPaths::DataFolder(), "the folder", 0000, false, QStringLiteral("chmod 700 ") + Word(AppPaths::DataFolder())},
        {folder, "the folder", 0000, false, QStringLiteral("chmod 700 ") + Word(folder)},
        {folder, "the folder", 0700, true, QStringLiteral("sudo chown -R %1 %2").arg(user.Name, Word(folder))},
    };
    for (const auto& c : folders) {
        SCOPED_TRACE(QStringLiteral("%1 %2, mode %3%4")
                         .arg(QLatin1String(c.What), c.Path)
                         .arg(c.Mode, 4, 8, QLatin1Char('0'))
                         .arg(c.OtherOwner ? QStringLiteral(", another account's") : QString())
                         .toStdString());
        if (c.OtherOwner && !asRoot)
            continue;
        QString started;
        prepare(&started);
        if (HasFatalFailure())
            return;
        const QByteArray name = QFile::encodeName(c.Path);
        if (c.OtherOwner) {
            ASSERT_EQ(::chown(name.constData(), 0, 0), 0);
        }
        ASSERT_EQ(::chmod(name.constData(), mode_t(c.Mode)), 0);
        refusedAndMended(
            started,
            [&] {
                ::chmod(name.constData(), 0700);
                if (c.OtherOwner) {
                    ASSERT_EQ(::chown(name.constData(), user.Uid, user.Gid), 0);
                }
            },
            {QStringLiteral("cannot open %1 %2 (Permission denied), which holds your vault and the picture library")
                 .arg(QLatin1String(c.What), c.Path),
             QStringLiteral("it belongs to %1 and its mode is %2")
                 .arg(c.OtherOwner ? QStringLiteral("root") : user.Name)
                 .arg(c.Mode, 4, 8, QLatin1Char('0')),
             c.Fix, QStringLiteral("nothing is damaged")},
            {QStringLiteral("missing")});
    }

    if (!asRoot)
        return;
    // Every file of both databases another account's, at mode 0600 (as a
    // folder copied back with the wrong owner leaves them): all at once.
    QString started;
    prepare(&started);
    if (HasFatalFailure())
        return;
    const QStringList files{library, vault, vault + QStringLiteral("-wal"), vault + QStringLiteral("-shm")};
    QStringList said{QStringLiteral("cannot reach 4 of its files and folders")};
    for (const QString& file : files) {
        ASSERT_EQ(::chown(QFile::encodeName(file).constData(), 0, 0), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0600), 0);
        said << QStringLiteral(" %1 (Permission denied): it belongs to root and its mode is 0600. To mend it: sudo chown %2 %3 (as an administrator).")
                    .arg(file, user.Name, Word(file));
    }
    refusedAndMended(
        started,
        [&] {
            for (const QString& file : files)
                ASSERT_EQ(::chown(QFile::encodeName(file).constData(), user.Uid, user.Gid), 0);
        },
        said, {QStringLiteral("chmod"), QStringLiteral("missing")});
}

// As an ordinary user, with the data folder at mode 0500 (the backup folder
// cannot be made in it): the start goes on, and the user is told, once on
// that day, that the day's backup could not be made, why (the folder, its
// owner and mode) and what mends it; once mended, the backup is made.
TEST_F(StartFilesRunTest, ADayWhoseBackupCannotBeMadeIsToldOnceWithTheReason)
{
    const test::TOrdinaryUser user = test::OrdinaryUser();
    if (!user.Missing.isEmpty())
        GTEST_SKIP() << user.Missing.toStdString();
    const test::TPassableAbove passable(Home.Root());
    ASSERT_TRUE(test::MakeVaultByAFirstStart(Home));
    const QString backups = AppPaths::DataSubFolder(QStringLiteral("QMBackups"));
    QDir(backups).removeRecursively();
    GiveTo(user.Uid, user.Gid);
    const QByteArray data = QFile::encodeName(AppPaths::DataFolder());
    ASSERT_EQ(::chmod(data.constData(), 0500), 0);
    const QString started = QStringLiteral("STARTED %1 ").arg(Destinations());

    const test::THelperRun first = Start(user.Prefix);
    EXPECT_EQ(first.Exit, 0) << first.Out.toStdString();
    EXPECT_TRUE(first.Out.contains(started)) << first.Out.toStdString();
    for (const QString& text :
         {QStringLiteral("Quillmere could not make the backup of your vault for "),
          QStringLiteral("cannot make the folder %1 in the folder %2 (Permission denied): it belongs to %3 and its mode is 0500")
              .arg(backups, AppPaths::DataFolder(), user.Name),
          QStringLiteral("To mend it: chmod 700 ") + Word(AppPaths::DataFolder()),
          QStringLiteral("runs as ") + user.Name, QStringLiteral("Your vault itself is not affected")})
        EXPECT_TRUE(first.Out.contains(text)) << text.toStdString() << "\nin:\n" << first.Out.toStdString();
    EXPECT_EQ(first.Out.count(QStringLiteral("could not make the backup")), 1);

    const test::THelperRun again = Start(user.Prefix);
    EXPECT_TRUE(again.Out.contains(started)) << again.Out.toStdString();
    EXPECT_FALSE(again.Out.contains(QStringLiteral("could not make the backup"))) << "told once that day";

    ASSERT_EQ(::chmod(data.constData(), 0700), 0);
    const test::THelperRun mended = Start(user.Prefix);
    EXPECT_TRUE(mended.Out.contains(started)) << mended.Out.toStdString();
    EXPECT_FALSE(mended.Out.contains(QStringLiteral("could not make the backup"))) << mended.Out.toStdString();
    EXPECT_TRUE(QFileInfo::exists(DailyBackupPath(QDate::currentDate())));
}
