/*
 * Runs the real program from the build tree through ProgramRunFixture, each test in its own
 * temporary home, and checks what a start leaves behind: the single-instance guard across a second
 * start and a SIGKILL, the error when the picture library is missing, and the library tool that
 * prepares it. Starts are counted by the "TMainDM.DataModuleCreate" lines in the daily logs, and
 * readiness by WaitForVault seeing the ten GROUPS rows of a new user database.
 */
#include "ProgramRunFixture.h"

#include <QDateTime>
#include <csignal>

using namespace qm;

namespace {
using ProgramRunTest = test::ProgramRunFixture;
} // namespace

TEST_F(ProgramRunTest, SingleInstanceAcrossNormalRunsSecondStartsAndAKill)
{
    // Without a library file the program ends with an error, as the next test shows.
    WriteLibrary();
    auto first = Start();
    ASSERT_TRUE(WaitForVault(*first)) << first->readAllStandardError().constData();
    EXPECT_EQ(LogEntries(), 1);
    const QDateTime stamp = QFileInfo(UserDb()).lastModified();

    // A second start ends at once, silently, touching nothing.
    auto second = Start();
    ASSERT_TRUE(second->waitForFinished(20000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(second->readAllStandardError().isEmpty());
    EXPECT_EQ(LogEntries(), 1);
    // An unchanged modification time shows that the second start did not write the user database.
    EXPECT_EQ(QFileInfo(UserDb()).lastModified(), stamp);
    EXPECT_EQ(first->state(), QProcess::Running);

    // The kernel frees the guard with a killed process.
    ::kill(pid_t(first->processId()), SIGKILL);
    ASSERT_TRUE(first->waitForFinished(10000));
    auto third = Start();
    // Its result is not asserted; the count below checks the same thing.
    WaitForLog(*third, "TMainDM.DataModuleCreate", 2);
    EXPECT_EQ(LogEntries(), 2);
    EXPECT_EQ(third->state(), QProcess::Running);
    third->kill();
    third->waitForFinished(10000);
}

TEST_F(ProgramRunTest, MissingPictureLibraryShowsTheErrorAndEndsWithoutAVault)
{
    // No WriteLibrary here, so default_lib.s3db does not exist under DbDir.
    auto p = Start();
    ASSERT_TRUE(p->waitForFinished(30000));
    EXPECT_NE(p->exitCode(), 0);
    EXPECT_TRUE(p->readAllStandardError().contains("default_lib.s3db"));
    EXPECT_FALSE(QFile::exists(UserDb()));
}

// The library tool writes where the program looks, and only once.
TEST_F(ProgramRunTest, LibraryToolPreparesTheFolderTheProgramOpens)
{
    ASSERT_EQ(RunLibraryTool({QStringLiteral("--if-missing"), QStringLiteral("--count"), QStringLiteral("8")}), 0);
    const QString lib = DbDir() + QStringLiteral("/default_lib.s3db");
    ASSERT_TRUE(QFile::exists(lib));
    // Others may neither list nor enter the data folder: both bits must be clear.
    EXPECT_EQ(QFileInfo(DbDir()).permissions() & (QFile::ReadOther | QFile::ExeOther), QFile::Permissions());
    const QDateTime written = QFileInfo(lib).lastModified();
    {
        TSqliteConnection db;
        db.Open(lib, TSqliteConnection::TOpenMode::ReadOnlyForeign);
        EXPECT_EQ(db.QueryValue(QStringLiteral("SELECT COUNT(*) FROM IDENTIMAGE")).toInt(), 8);
    }
    // With --if-missing and the file present, the tool leaves it untouched.
    ASSERT_EQ(RunLibraryTool({QStringLiteral("--if-missing")}), 0);
    EXPECT_EQ(QFileInfo(lib).lastModified(), written);
    // A count that is not a number gives exit code 2.
    EXPECT_EQ(RunLibraryTool({QStringLiteral("--count"), QStringLiteral("many")}), 2);

    auto program = Start();
    EXPECT_TRUE(WaitForVault(*program)) << program->readAllStandardError().constData();
    program->kill();
    program->waitForFinished(10000);
}
