#include "TempHome.h"
#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/files/PrivateModes.h"
#include "core/files/StartUpkeep.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace qm;

namespace {
mode_t Mode(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 07777;
}
void Make(const QString& path, mode_t mode)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}
} // namespace

class PrivateModesTest : public test::TTempHomeTest {};

// What the program keeps loses the bits it gave group and others; the
// owner's bits stay as they were, also where the user took a right away
// (a read-only vault, a database folder without write permission); what is
// private already, what is not the program's, links and their targets, and
// files of other accounts stay as they are.
TEST_F(PrivateModesTest, OnlyTheGroupsAndOthersBitsOfTheUsersOwnFilesAndFoldersGo)
{
    const QString data = AppPaths::DataFolder();
    const struct {
        QString Path;
        mode_t Before;
        mode_t After;
    } files[] = {
        {AppPaths::UserDatabasePath(), 0644, 0600},
        {AppPaths::UserDatabasePath() + QStringLiteral("-wal"), 0664, 0600},
        {AppPaths::UserDatabasePath() + QStringLiteral("-shm"), 0666, 0600},
        {AppPaths::LibraryDatabasePath(), 0444, 0400}, // read-only: stays so
        {AppPaths::DatabaseDir() + QStringLiteral("/user.s3db-journal"), 0604, 0600},
        {data + QStringLiteral("/QMLogs/20240301.txt"), 0644, 0600},
        {data + QStringLiteral("/QMLogs/20240302.txt"), 0244, 0200}, // write-only: stays so
        {data + QStringLiteral("/QMBackups/20240301.s3db"), 0640, 0600},
        {AppSettings::FilePath(), 0644, 0600},
        {data + QStringLiteral("/QMBackups/readonly.s3db"), 0400, 0400}, // already private
        {data + QStringLiteral("/QMBackups/nothing.s3db"), 0000, 0000},
        {data + QStringLiteral("/QMText/export.csv"), 0644, 0644}, // not listed: its folder guards it
    };
    for (const auto& f : files)
        Make(f.Path, f.Before);
    const QString outside = Home.Root() + QStringLiteral("/outside.txt");
    Make(outside, 0644);
    ASSERT_TRUE(QFile::link(outside, data + QStringLiteral("/QMBackups/link.s3db")));
    QDir().mkpath(Home.Root() + QStringLiteral("/outside-folder"));
    ::chmod(QFile::encodeName(Home.Root() + QStringLiteral("/outside-folder")).constData(), 0755);
    ASSERT_TRUE(QFile::link(Home.Root() + QStringLiteral("/outside-folder"), data + QStringLiteral("/QMPics")));
    const struct {
        QString Path;
        mode_t Before;
        mode_t After;
    } folders[] = {
        {data, 0755, 0700},
        {AppPaths::DatabaseDir(), 0555, 0500}, // without write permission: stays so
        {data + QStringLiteral("/QMLogs"), 0751, 0700},
        {data + QStringLiteral("/QMBackups"), 0775, 0700},
        {data + QStringLiteral("/QMText"), 0505, 0500},
        {QFileInfo(AppSettings::FilePath()).absolutePath(), 0750, 0700},
    };
    for (const auto& d : folders)
        ASSERT_EQ(::chmod(QFile::encodeName(d.Path).constData(), d.Before), 0);
    const bool root = ::geteuid() == 0;
    const QString foreign = data + QStringLiteral("/QMBackups/20240302.s3db");
    Make(foreign, 0644);
    if (root) {
        ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
    }

    const int changed = TightenPrivateModes();
    int expected = 0;
    for (const auto& f : files) {
        EXPECT_EQ(Mode(f.Path), f.After) << f.Path.toStdString();
        expected += f.Before != f.After ? 1 : 0;
    }
    for (const auto& d : folders) {
        EXPECT_EQ(Mode(d.Path), d.After) << d.Path.toStdString();
        expected += d.Before != d.After ? 1 : 0;
    }
    EXPECT_EQ(Mode(outside), 0644u) << "a link is not followed";
    EXPECT_EQ(Mode(Home.Root() + QStringLiteral("/outside-folder")), 0755u) << "a linked folder is not entered";
    EXPECT_EQ(Mode(foreign), root ? 0644u : 0600u) << "another account's file is left alone";
    EXPECT_EQ(changed, expected + (root ? 0 : 1));
    EXPECT_EQ(TightenPrivateModes(), 0) << "a second run finds nothing to do";
}

// A folder the program makes is private; one that is there already loses
// only what group and others had: a right the user took away is not given
// back.
TEST_F(PrivateModesTest, AFolderThatIsThereKeepsTheOwnersBits)
{
    const QString made = Home.Root() + QStringLiteral("/made/below");
    const QString there = Home.Root() + QStringLiteral("/there");
    QDir().mkpath(there);
    const struct {
        const char* What;
        QString Path;
        mode_t Before; // 0: not there
        mode_t After;
    } cases[] = {
        {"a folder made", made, 0, 0700},
        {"a folder there, open to all", there, 0777, 0700},
        {"a folder there, read-only", there, 0555, 0500},
        {"a folder there, private", there, 0500, 0500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        if (c.Before) {
            ASSERT_EQ(::chmod(QFile::encodeName(c.Path).constData(), c.Before), 0);
        }
        EXPECT_TRUE(AppPaths::MakePrivateFolder(c.Path));
        EXPECT_EQ(Mode(c.Path), c.After);
    }
}

// The start's upkeep begun ahead at exec: it runs on its own thread, the
// job after it (the vault's probe) runs there after it, and the data module
// takes it once; with none begun the module runs it itself.
TEST_F(PrivateModesTest, TheUpkeepBegunAheadRunsBeforeItsFollowerAndIsTakenOnce)
{
    const QString vault = AppPaths::UserDatabasePath();
    Make(vault, 0644);
    EXPECT_FALSE(StartUpkeep::TakeAhead()) << "none begun";

    mode_t seenByFollower = 0;
    bool followerOnOwnThread = false;
    const auto caller = std::this_thread::get_id();
    StartUpkeep::BeginAhead([&] {
        seenByFollower = Mode(vault);
        followerOnOwnThread = std::this_thread::get_id() != caller;
    });
    StartUpkeep::BeginAhead([] { ADD_FAILURE() << "a second one while the first is not taken"; });
    EXPECT_TRUE(StartUpkeep::TakeAhead());
    EXPECT_EQ(seenByFollower, 0600u) << "the follower runs after the upkeep";
    EXPECT_TRUE(followerOnOwnThread);
    EXPECT_EQ(Mode(vault), 0600u);
    EXPECT_FALSE(StartUpkeep::TakeAhead()) << "taken once";
    StartUpkeep::WaitAhead(); // nothing to wait for
}
