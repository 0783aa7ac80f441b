/*
 * Tests how the vault ladders behave when a step fails part-way. A trigger, an undecryptable
 * stored script or a hidden default picture makes one step throw TLadderError. The tests then
 * check the stored version, that no transaction stays open and that the step's partial writes are
 * gone, then run again once the cause is removed. The fixture opens one SQLite file under the
 * temporary home; FailedStep runs TUserLadder and keeps the error text, and the picture helpers
 * rename the default picture away and back, so each hide needs a later restore. Further tests
 * cover a failed first build, the start-up path through TMainDM and TLibraryLadder on small
 * library files.
 */
#include "LadderTestSupport.h"
#include "OldVaults.h"
#include "core/AppPaths.h"
#include "core/ErrorReporter.h"
#include "core/MainDM.h"
#include "core/ProgramExit.h"
#include "core/db/UserSchema.h"
#include "core/db/ladder/DefaultContent.h"
#include "core/db/ladder/LadderError.h"
#include "core/db/ladder/LibraryLadder.h"
#include "core/db/ladder/UserLadder.h"

#include <QDir>
#include <QFile>

using namespace qm;
using namespace qm::test;

namespace {

class LadderFaultTest : public TTempHomeTest {
protected:
    // Every test starts on this path; the table-driven test closes, deletes and reopens it for
    // each case.
    void SetUp() override { Db.Open(Home.Root() + QStringLiteral("/fault.s3db")); }

    // Reads VER from VERSION as an integer, the version the ladder has recorded for the file.
    int Version() { return Db.QueryValue(QStringLiteral("SELECT VER FROM VERSION")).toInt(); }

    // Runs the ladder and gives the step it failed at (0: it did not fail).
    int FailedStep()
    {
        // Only TLadderError is caught; any other exception from Run ends the test as an error
        // instead of being mapped to a step.
        try {
            TUserLadder(Db).Run();
            return 0;
        } catch (const TLadderError& e) {
            LastError = e.Message();
            return e.Step();
        }
    }

    void HideDefaultPicture()
    {
        // Renamed rather than deleted so RestoreDefaultPicture can put back the same file; a
        // failed ASSERT here returns only from the helper, not from the test.
        ASSERT_TRUE(QFile::rename(DefaultContent::DefaultPicturePath(), DefaultContent::DefaultPicturePath() + ".away"));
    }
    void RestoreDefaultPicture()
    {
        ASSERT_TRUE(QFile::rename(DefaultContent::DefaultPicturePath() + ".away", DefaultContent::DefaultPicturePath()));
    }

    TSqliteConnection Db;
    QString LastError;
};

} // namespace

// A step that fails part-way takes none of its statements with it: the file
// keeps the version and the layout of the last completed step, and the next
// run repeats the step from its start.
TEST_F(LadderFaultTest, InterruptedStepLeavesThePreviousVersionIntact)
{
    struct TCase {
        const char* name;
        int version;        // the old file
        const char* fault;  // installed before the run; empty: the picture file is hidden
        // The step that throws, while versionAfter is what VERSION holds afterwards: 102 fails at
        // 104 with 103 kept, and 86 fails at 88 keeping 86 because 87 is no step.
        int failingStep;
        int versionAfter;
        const char* check;  // a query whose answer shows the step left nothing behind
        const char* expected;
    };
    // The per-row faults are triggers that abort one row's update mid-step; the missing picture
    // hits the step after its table change; the damaged Mail script stops the default-flag repair.
    const TCase cases[] = {
        {"per-row error while encrypting scripts", 22,
         "CREATE TRIGGER fault BEFORE UPDATE OF COMMANDTEXT ON RECORDS WHEN OLD.NAME = 'Bank' "
         "BEGIN SELECT RAISE(ABORT, 'disk full'); END",
         23, 22, "SELECT COUNT(*) FROM RECORDS WHERE COMMANDTEXT LIKE 'COMMAND=%'", "2"},
        {"per-row error while giving identities", 102,
         "CREATE TRIGGER fault BEFORE UPDATE OF UNICKID ON USERIMAGE BEGIN SELECT RAISE(ABORT, 'disk full'); END",
         104, 103, "SELECT COUNT(*) FROM USERIMAGE WHERE UNICKID IS NULL", "1"},
        {"per-row error while encrypting cards", 56,
         "CREATE TRIGGER fault BEFORE UPDATE ON CARDS BEGIN SELECT RAISE(ABORT, 'disk full'); END", 57, 56,
         "SELECT No FROM CARDS", "4111 1111 1111 1111"},
        {"missing default picture after the layout change of the step", 86, "", 88, 86,
         "SELECT COUNT(*) FROM pragma_table_info('SPLASHIMAGES') WHERE name IN ('UNICKID', 'LASTUPDATED')", "0"},
        {"undecryptable script in the repair of default flags", 71,
         "UPDATE RECORDS SET COMMANDTEXT = 'AAAAAAAAAAA/////////w==' WHERE NAME = 'Mail'", 72, 71,
         "SELECT COUNT(*) FROM RECORDS WHERE ISDEFAULT = 1", "0"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh file per case, since the previous case left a fully upgraded one behind.
        Db.Close();
        QFile::remove(Db.Path());
        Db.Open(Home.Root() + QStringLiteral("/fault.s3db"));
        OldVaults::Build(Db, c.version);
        // Tests for an empty C string: an empty fault means the default picture is hidden instead.
        if (*c.fault)
            Db.Exec(QLatin1String(c.fault));
        else
            HideDefaultPicture();

        EXPECT_EQ(FailedStep(), c.failingStep) << LastError.toStdString();
        EXPECT_EQ(Version(), c.versionAfter);
        // The failed step must not leave a transaction open on the connection.
        EXPECT_FALSE(Db.InTransaction());
        // Each check shows the failing step's earlier rows or columns were rolled back with it,
        // not just the row that raised.
        EXPECT_EQ(Rows(Db, QLatin1String(c.check)), QStringList(QLatin1String(c.expected)));

        // With the fault gone the next run completes from the failed step.
        if (*c.fault)
            Db.ExecScript(QStringLiteral("DROP TRIGGER IF EXISTS fault"));
        else
            RestoreDefaultPicture();
        if (QLatin1String(c.name).startsWith(QLatin1String("undecryptable")))
            continue; // the damaged script stays damaged: the file cannot go further
        // The second run starts from versionAfter and must reach the current version, so the
        // failed step is retried from its start.
        EXPECT_EQ(FailedStep(), 0) << LastError.toStdString();
        EXPECT_EQ(Version(), UserSchema::CurrentVersion);
    }
}

// On an empty file the first build stops at step 88, and the error names the default picture file.
TEST_F(LadderFaultTest, InterruptedFirstBuildLeavesNoHalfMadeVault)
{
    HideDefaultPicture();
    EXPECT_EQ(FailedStep(), 88);
    EXPECT_TRUE(LastError.contains(QStringLiteral("def1.png")));
    // Only an empty VERSION table may remain, so the next run treats the file as new again.
    EXPECT_EQ(Layout(Db).keys(), QStringList({"VERSION"}));
    EXPECT_EQ(Db.QueryValue(QStringLiteral("SELECT COUNT(*) FROM VERSION")).toInt(), 0);

    // The next start builds a new vault again, default destination included.
    RestoreDefaultPicture();
    const TLadderResult result = TUserLadder(Db).Run();
    // The rerun is reported as a new vault and stores the default destination with its fixed
    // identity and an empty partner code.
    EXPECT_TRUE(result.IsNewDatabase);
    EXPECT_EQ(Db.QueryValue(QStringLiteral("SELECT UNICKID FROM RECORDS")).toString(),
              QLatin1String(DefaultContent::DefaultDestinationUnickID));
    EXPECT_EQ(Db.QueryValue(QStringLiteral("SELECT PARTNER_CODE FROM OPTIONS")).toString(), QString(""));
}

// Through the start-up path: a library file and a version-86 vault in the user's place with the
// default picture hidden; TMainDM must refuse, report one error naming step 88, mark the program
// as exiting and leave the file at 86.
TEST_F(LadderFaultTest, StartShowsTheFailedStepAndEndsWithTheOldVersion)
{
    Home.WriteLibrary();
    Db.Close();
    {
        // Built in an inner block so this connection is closed before TMainDM opens the same file.
        TSqliteConnection old;
        old.Open(AppPaths::UserDatabasePath());
        OldVaults::Build(old, 86);
    }
    HideDefaultPicture();
    QStringList errors;
    // Error messages are collected into the local list instead of shown; the sink is cleared right
    // after the block so nothing writes into the list once it is gone.
    SetErrorMessageSink([&errors](const QString& m) { errors << m; });
    {
        // Destroyed at the end of its block, before the sink is reset and the file is reopened for
        // the version check.
        TMainDM dm;
        EXPECT_FALSE(dm.DataModuleCreate());
        EXPECT_FALSE(dm.IsFirstStartProgram());
    }
    SetErrorMessageSink({});
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("step 88"))) << errors[0].toStdString();
    EXPECT_TRUE(IsProgramExiting());

    TSqliteConnection after;
    after.Open(AppPaths::UserDatabasePath());
    EXPECT_EQ(after.QueryValue(QStringLiteral("SELECT VER FROM VERSION")).toInt(), 86);
}

// TLibraryLadder must bring a library file to version 2 from a version-1 file, a file with no
// version row, and a file whose IDENTIMAGE already has USED from an interrupted run; only the file
// without IDENTIMAGE must throw.
TEST_F(LadderFaultTest, LibraryLadderCases)
{
    struct TCase {
        const char* name;
        const char* setup;
        int version; // after the run; 0: the run fails
    };
    const TCase cases[] = {
        {"version 1", "CREATE TABLE IDENTIMAGE (ID INTEGER PRIMARY KEY, IMG BLOB, ImageTag TEXT); "
                      "CREATE TABLE VERSION (VER INTEGER); INSERT INTO VERSION VALUES (1); "
                      "INSERT INTO IDENTIMAGE (IMG) VALUES (x'01'), (x'02')", 2},
        {"no version row", "CREATE TABLE IDENTIMAGE (ID INTEGER PRIMARY KEY, IMG BLOB, ImageTag TEXT); "
                           "INSERT INTO IDENTIMAGE (IMG) VALUES (x'01')", 2},
        {"column from an interrupted run", "CREATE TABLE IDENTIMAGE (ID INTEGER PRIMARY KEY, IMG BLOB, ImageTag TEXT, "
                                           "USED INTEGER); INSERT INTO IDENTIMAGE (IMG, USED) VALUES (x'01', 1)", 2},
        {"no pictures table", "CREATE TABLE OTHER (X INTEGER)", 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TSqliteConnection lib;
        // One file per case, named from the case name with spaces turned into dashes.
        lib.Open(Home.Root() + QStringLiteral("/lib-%1.s3db").arg(QString::fromLatin1(c.name).replace(' ', '-')));
        lib.ExecScript(QLatin1String(c.setup));
        if (c.version == 0) {
            EXPECT_THROW(TLibraryLadder(lib).Run(), TLadderError);
            continue;
        }
        EXPECT_EQ(TLibraryLadder(lib).Run(), c.version);
        EXPECT_EQ(Rows(lib, QStringLiteral("SELECT VER FROM VERSION")), QStringList({"2"}));
        // USED IS NOT 0 also counts NULL, so every row must hold 0 after the run, including the
        // row an interrupted run had set to 1.
        EXPECT_EQ(lib.QueryValue(QStringLiteral("SELECT COUNT(*) FROM IDENTIMAGE WHERE USED IS NOT 0")).toInt(), 0);
        // A second run changes nothing.
        lib.Exec(QStringLiteral("UPDATE IDENTIMAGE SET USED = 1"));
        EXPECT_EQ(TLibraryLadder(lib).Run(), 2);
        EXPECT_EQ(lib.QueryValue(QStringLiteral("SELECT COUNT(*) FROM IDENTIMAGE WHERE USED = 1")).toInt(),
                  lib.QueryValue(QStringLiteral("SELECT COUNT(*) FROM IDENTIMAGE")).toInt());
    }
}
