/*
 * Tests the merge of a second copy of the vault, held open as Other, into the user's vault. Some
 * tests drive TSyncManager step by step: ConnectTargetDB first, then SyncGroups, SyncRecords or
 * SyncImages. Others pass a password-protected zip of Other to SyncDatabase and check the Errors
 * and Messages it leaves and the vault's rows. SetUp installs a recording faces import page and
 * gives Other the current schema, so the copy is accepted unless a case lowers its version. Backup
 * closes and reopens Other around the zipping, so later steps of a test can keep writing to it.
 */
#include "MessageWindows.h"
#include "SchemaEdit.h"
#include "Screenshot.h"
#include "SyncFixture.h"
#include "TimeZone.h"
#include "challenge/library/LibraryManager.h"
#include "core/AppSettings.h"
#include "core/DayNumber.h"
#include "core/model/Model.h"
#include "core/services/FacesImportPageService.h"
#include "core/zip/Zip.h"
#include "exchange/sync/DatabaseSync.h"
#include "exchange/sync/SyncManager.h"
#include "records/main/UnickIdRepair.h"

#include <QFile>

using namespace qm;
using namespace qm::test;

namespace {

// Records what the sync asks of the faces import page.
struct TPageCalls {
    // Counts calls to PrepareForSyncedPictures; Shown keeps each ShowSyncedPictures argument in
    // call order, so one call shows as a list of one flag.
    int Prepared = 0;
    QList<bool> Shown;
};

// Writes into a TPageCalls that it only references; the fixture's Page member outlives it, because
// TearDown removes the service before the fixture goes away.
class TRecordingPage final : public IFacesImportPageService {
public:
    explicit TRecordingPage(TPageCalls& calls) : FCalls(calls) {}
    void PrepareForSyncedPictures() override { ++FCalls.Prepared; }
    void ShowSyncedPictures(bool lookAlikes) override { FCalls.Shown << lookAlikes; }

private:
    // A reference, so a test that resets Page with Page = {} also resets what the installed
    // service records.
    TPageCalls& FCalls;
};

// Each test starts with the user's vault from SyncFixture and an empty Other at the current schema
// version.
class DatabaseSyncTest : public SyncFixture {
protected:
    void SetUp() override
    {
        SyncFixture::SetUp();
        // The page service is set before any sync runs, because SyncImages reports to it (checked
        // through Page.Prepared and Page.Shown).
        SetFacesImportPageService(std::make_unique<TRecordingPage>(Page));
        // Other is created at OtherPath and given the current schema. Tests then edit it directly
        // to shape each case.
        Other.Open(OtherPath());
        UserSchema::CreateCurrent(Other);
    }
    void TearDown() override
    {
        // Other is closed first and the page service cleared, so the SyncFixture teardown runs
        // with no extra connection open and no service left referring to Page.
        Other.Close();
        SetFacesImportPageService(nullptr);
        SyncFixture::TearDown();
    }
    QString OtherPath() const { return Home.Root() + QStringLiteral("/other.s3db"); }

    // The other copy as a database backup: a zip with the backup password.
    QString Backup()
    {
        // Leaving WAL mode writes everything into the main file, and only OtherPath() goes into
        // the zip.
        Other.Exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
        // The file is closed while it is zipped and reopened read-write at 193, so the caller can
        // keep changing Other after taking a backup.
        Other.Close();
        const QString zipPath = Home.Root() + QStringLiteral("/backup.zip");
        TZip zip = TZip::CreateZipper();
        EXPECT_TRUE(zip.Open(zipPath, AppSettings::DatabaseBackupPassword()));
        // The database goes into the archive under a fixed entry name, encrypted with the
        // program's backup password given at 190.
        zip.AddFile(OtherPath(), QStringLiteral("20230316.s3db"));
        EXPECT_TRUE(zip.Close());
        Other.Open(OtherPath(), TSqliteConnection::TOpenMode::ReadWrite);
        return zipPath;
    }
    // A picture of one colour; its identity is U and the colour in hex
    // unless given.
    void AddPicture(TSqliteConnection& db, int type, QRgb color, const QString& unickId = {})
    {
        // Every picture is a 300x200 PNG tagged WMEY and created at 45000.25; the tests at 330 and
        // 331 check these two values. Without a given identity, qRgb(1, 2, 3), which is
        // 0xff010203, becomes "Uff010203".
        db.Exec(QStringLiteral("INSERT INTO USERIMAGE (IMG, IMGTYPE, IMAGETAG, DATECREATED, ANAME, UNICKID) VALUES (:IMG, "
                               ":T, 'WMEY', 45000.25, 'n', :U)"),
                {{QStringLiteral("IMG"), Picture("PNG", color, QSize(300, 200))},
                 {QStringLiteral("T"), type},
                 {QStringLiteral("U"), unickId.isEmpty() ? QStringLiteral("U%1").arg(color, 0, 16) : unickId}});
    }

    // Shared with TRecordingPage by reference; reset per case where a test loops.
    TPageCalls Page;
    TSqliteConnection Other;
};

} // namespace

// A copy is accepted only from schema version 52. Version 51 is refused with an out-of-date error,
// and a copy with no version row or no file is refused without one.
TEST_F(DatabaseSyncTest, TheOtherCopyIsAcceptedFromVersion52)
{
    // The cases run in order on the same Other, so each one sets or removes the version row
    // itself. The missing-file case does not touch Other.
    const struct {
        const char* name;
        std::function<QString()> prepare;
        bool accepted;
        bool outOfDate;
    } cases[] = {
        {"version 51",
         [this] {
             Other.Exec(QStringLiteral("UPDATE VERSION SET VER = 51"));
             return OtherPath();
         },
         false, true},
        {"version 52",
         [this] {
             Other.Exec(QStringLiteral("UPDATE VERSION SET VER = 52"));
             return OtherPath();
         },
         true, false},
        {"no version row",
         [this] {
             Other.Exec(QStringLiteral("DELETE FROM VERSION"));
             return OtherPath();
         },
         false, false},
        {"a missing file", [this] { return Home.Root() + QStringLiteral("/missing.s3db"); }, false,
         false},
    };
    // Errors is cleared per case so that only this case's messages are compared.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Errors.clear();
        const QString path = c.prepare();
        TSyncManager manager;
        // ConnectTargetDB returns whether the copy was accepted.
        EXPECT_EQ(manager.ConnectTargetDB(path), c.accepted);
        // Only version 51 gives a message; the copy with no version row is refused silently.
        EXPECT_EQ(Errors, c.outOfDate ? QStringList{QStringLiteral("The database is out of date. Please update.")}
                                      : QStringList{});
        // The manager counts as connected exactly when a file exists at the path after the call,
        // so a refused copy that exists still counts as connected.
        EXPECT_EQ(manager.TargetConnected(), QFile::exists(path));
    }
    // The destructor closes the connection.
    EXPECT_FALSE(DM.TestDB().IsOpen());
}

// A group of Other renames the local one only if it has the same ID at the same position and its
// LASTUPDATED is newer.
TEST_F(DatabaseSyncTest, GroupsTakeANewerNameOnlyWhereBothCopiesHoldTheSameGroup)
{
    // Here group 6 is newer (45001) than Other's 45000.5, so Other's 'Older name' is not taken.
    User().Exec(QStringLiteral("UPDATE GROUPS SET LASTUPDATED = 45001 WHERE ID = 6"));
    Other.Exec(QStringLiteral("UPDATE GROUPS SET NAME = 'Apps renamed', LASTUPDATED = 45000.5 WHERE ID = 1"));
    // Newer but with an unchanged name, so it is not counted in group_updated.
    Other.Exec(QStringLiteral("UPDATE GROUPS SET LASTUPDATED = 45000.5 WHERE ID = 2")); // newer, same name
    // Positions 4 and 5 hold other groups there: left alone.
    Other.Exec(QStringLiteral("UPDATE GROUPS SET POS = 5, NAME = 'Three?', LASTUPDATED = 45000.5 WHERE ID = 3"));
    // Groups 3 and 4 swap positions in Other, so neither position holds the same ID in both
    // copies, and both renames are ignored.
    Other.Exec(QStringLiteral("UPDATE GROUPS SET POS = 4, NAME = 'Four?', LASTUPDATED = 45000.5 WHERE ID = 4"));
    Other.Exec(QStringLiteral("UPDATE GROUPS SET NAME = 'Older name', LASTUPDATED = 45000.5 WHERE ID = 6"));
    // The other copy's extra group has no place here.
    Other.Exec(QStringLiteral("INSERT INTO GROUPS (ID, NAME, POS, LASTUPDATED) VALUES (10, 'Eleventh', 11, 45000.5)"));
    // The snapshot is taken before the sync, so the expected list can be built from it with only
    // the one rename changed.
    const QStringList before = Rows(QStringLiteral("SELECT ID, NAME FROM GROUPS ORDER BY ID"));

    TSyncManager manager;
    ASSERT_TRUE(manager.ConnectTargetDB(OtherPath()));
    // The start time is taken before SyncGroups. The check at 277 then shows that the renamed
    // group gets a stamp from the sync itself, not Other's 45000.5.
    const double start = NowAsStamp();
    manager.SyncGroups();
    EXPECT_EQ(manager.Stats().group_updated, 1);
    QStringList expected = before;
    // Index 1 is ID 1, because the rows are ordered by ID and group 0 comes first.
    expected[1] = QStringLiteral("1|Apps renamed");
    EXPECT_EQ(Rows(QStringLiteral("SELECT ID, NAME FROM GROUPS ORDER BY ID")), expected);
    EXPECT_GE(Value(QStringLiteral("SELECT LASTUPDATED FROM GROUPS WHERE ID = 1")).toDouble(), start);
}

// Both copies move groups 2 and 5 in the same way, so their positions agree. The rename then has
// to land on ID 5 at its new position 3, not on group 2, which now sits at 6.
TEST_F(DatabaseSyncTest, ARenameAfterAReorderGoesToTheRenamedGroup)
{
    // The same reordering is applied to both copies, so only the name differs between them.
    for (TSqliteConnection* db : {&User(), &Other}) {
        db->Exec(QStringLiteral("UPDATE GROUPS SET POS = 6 WHERE ID = 2"));
        db->Exec(QStringLiteral("UPDATE GROUPS SET POS = 3 WHERE ID = 5"));
    }
    Other.Exec(QStringLiteral("UPDATE GROUPS SET NAME = 'Renamed five', LASTUPDATED = 45000.5 WHERE ID = 5"));
    TSyncManager manager;
    ASSERT_TRUE(manager.ConnectTargetDB(OtherPath()));
    manager.SyncGroups();
    EXPECT_EQ(manager.Stats().group_updated, 1);
    // Group 2 keeps its name and its new position; only group 5 changes name.
    EXPECT_EQ(Rows(QStringLiteral("SELECT ID, NAME, POS FROM GROUPS WHERE ID IN (2, 5) ORDER BY ID")),
              (QStringList{QStringLiteral("2|News/Sports|6"), QStringLiteral("5|Renamed five|3")}));
}

// Own faces (IMGTYPE 0) fill the first import list and look-alikes (1) the second. With no own
// faces, the look-alikes go to the first list and the page shows them with the flag true.
TEST_F(DatabaseSyncTest, PicturesGoToTheImportPageInTheRightLists)
{
    // forImport and forImport2 are the expected list sizes; lookAlikesFirst is the single argument
    // expected for ShowSyncedPictures.
    const struct {
        const char* name;
        int own;
        int lookAlikes;
        int forImport;
        int forImport2;
        bool lookAlikesFirst;
    } cases[] = {
        {"own faces and look-alikes", 2, 3, 2, 3, false},
        {"look-alikes only", 0, 3, 3, 0, true},
        {"no pictures", 0, 0, 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Pictures from the previous case are removed so the counts are per case.
        Other.Exec(QStringLiteral("DELETE FROM USERIMAGE"));
        for (int i = 0; i < c.own; ++i)
            AddPicture(Other, 0, qRgb(200, 0, i));
        for (int i = 0; i < c.lookAlikes; ++i)
            AddPicture(Other, 1, qRgb(0, 200, i));
        Page = {};
        TLibraryManager& library = Model::LibraryManager();
        // A leftover entry is planted; the exact count at 323 shows the sync empties the list
        // before filling it.
        library.ForImport().push_back(std::make_shared<TImageObject>()); // left over from before

        TSyncManager manager;
        ASSERT_TRUE(manager.ConnectTargetDB(OtherPath()));
        manager.SyncImages();
        // These are ASSERTs because the loops below index the lists by these counts.
        ASSERT_EQ(library.GetForImportCount(), c.forImport);
        ASSERT_EQ(library.GetForImport2Count(), c.forImport2);
        for (int i = 0; i < c.forImport; ++i) {
            const TImageObject* p = library.GetForImportByIndex(i);
            // The first list holds iotUser items when own faces exist, and look-alikes as
            // iotCustom otherwise.
            EXPECT_EQ(p->AType(), c.own > 0 ? iotUser : iotCustom);
            // The 300x200 source is brought to 240x240.
            EXPECT_EQ(p->Image().size(), QSize(240, 240));
            EXPECT_FALSE(p->Used());
            EXPECT_EQ(p->ImageTag(), QStringLiteral("WMEY"));
            EXPECT_DOUBLE_EQ(p->DateCreated(), 45000.25);
        }
        for (int i = 0; i < c.forImport2; ++i)
            EXPECT_EQ(library.GetForImport2ByIndex(i)->AType(), iotCustom);
        // For every case, even with no pictures, the page is prepared once and shown once.
        EXPECT_EQ(Page.Prepared, 1);
        EXPECT_EQ(Page.Shown, QList<bool>{c.lookAlikesFirst});
        // The add page's stock pictures are ready.
        EXPECT_FALSE(library.AddFaceImage.isNull());
    }
    // Nothing of the pictures went into the vault.
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM USERIMAGE")).toInt(), 0);
}

// The other copy's faces that the vault holds (by identity, or as the same
// picture in either list) are not offered; those offered keep their
// identity when stored, unless the vault holds it by then.
TEST_F(DatabaseSyncTest, FacesTheVaultHoldsAreNotOfferedAndTheOthersKeepTheirIdentity)
{
    // Red and grey are in the vault already; blue and green are new to it.
    const QRgb red = qRgb(200, 0, 0);
    const QRgb blue = qRgb(0, 0, 200);
    const QRgb green = qRgb(0, 200, 0);
    const QRgb grey = qRgb(90, 90, 90);
    // The vault holds red as an own face and grey as a look-alike.
    AddPicture(User(), 0, red, QStringLiteral("RED"));
    AddPicture(User(), 1, grey, QStringLiteral("GREY"));
    AddPicture(Other, 0, red, QStringLiteral("RED"));          // the same face
    AddPicture(Other, 0, grey, QStringLiteral("GREY-THERE"));  // a look-alike here, as an own face
    AddPicture(Other, 0, blue, QStringLiteral("BLUE"));        // new
    AddPicture(Other, 1, red, QStringLiteral("RED-AS-DECOY")); // an own face here, as a look-alike
    AddPicture(Other, 1, blue, QStringLiteral("BLUE-TWICE"));  // the copy's own face again
    AddPicture(Other, 1, green, QStringLiteral("GREEN"));      // new
    TSyncManager manager;
    ASSERT_TRUE(manager.ConnectTargetDB(OtherPath()));
    manager.SyncImages();
    // Of Other's six pictures, two are offered (BLUE and GREEN), and the other four count as
    // known.
    EXPECT_EQ(manager.KnownPictures(), 4);
    TLibraryManager& library = Model::LibraryManager();
    ASSERT_EQ(library.GetForImportCount(), 1);
    ASSERT_EQ(library.GetForImport2Count(), 1);
    TImageObject* blueFace = library.GetForImportByIndex(0);
    TImageObject* greenFace = library.GetForImport2ByIndex(0);
    EXPECT_EQ(blueFace->UnickID(), QStringLiteral("BLUE"));
    EXPECT_EQ(greenFace->UnickID(), QStringLiteral("GREEN"));

    // Stored from the import page: the identity stays, unless held.
    blueFace->SetID(-1);
    ASSERT_TRUE(blueFace->StoreToDB(false, true));
    // Renaming the vault's GREY to GREEN means GREEN is already held when the green face is
    // stored, so that face must get a new identity.
    User().Exec(QStringLiteral("UPDATE USERIMAGE SET UNICKID = 'GREEN' WHERE UNICKID = 'GREY'"));
    greenFace->SetID(-1);
    ASSERT_TRUE(greenFace->StoreToDB(false, true));
    EXPECT_EQ(Value(QStringLiteral("SELECT UNICKID FROM USERIMAGE WHERE ID = %1").arg(blueFace->ID())).toString(),
              QStringLiteral("BLUE"));
    const QString green2 = Value(QStringLiteral("SELECT UNICKID FROM USERIMAGE WHERE ID = %1").arg(greenFace->ID())).toString();
    // The new identity is 32 characters long, unlike anything the test set.
    EXPECT_EQ(green2.size(), 32);
    // No identity appears twice in USERIMAGE after both stores.
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM (SELECT UNICKID FROM USERIMAGE GROUP BY UNICKID "
                                   "HAVING COUNT(*) > 1)"))
                  .toInt(),
              0);
}

// A full SyncDatabase of a zipped backup merges groups, records and pictures, shows one message
// with the counts, and removes the unpacked copy.
TEST_F(DatabaseSyncTest, ABackupIsMergedAndTheCountsShown)
{
    // TMPDIR points at a new empty folder, so the check at 415 can show that nothing unpacked is
    // left there. The old value is put back at the end.
    const QString tmp = Home.Root() + QStringLiteral("/tmp");
    QDir().mkpath(tmp);
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", tmp.toUtf8());

    // SAME has equal stamps on both sides and keeps the local name. UPD is newer in Other and is
    // updated. N1 and N2 are new. This gives New record: 2 and Updated record: 1.
    PutDestination(User(), QStringLiteral("SAME"), QStringLiteral("Here"), 45000.5);
    PutDestination(User(), QStringLiteral("UPD"), QStringLiteral("Old name"), 45000.5);
    PutDestination(Other, QStringLiteral("SAME"), QStringLiteral("There"), 45000.5);
    PutDestination(Other, QStringLiteral("UPD"), QStringLiteral("New name"), 45000.75);
    PutDestination(Other, QStringLiteral("N1"), QStringLiteral("New one"), 45000.75);
    PutDestination(Other, QStringLiteral("N2"), QStringLiteral("New two"), 45000.75);
    // The group rename is counted as Updated group: 1.
    Other.Exec(QStringLiteral("UPDATE GROUPS SET NAME = 'Travel far', LASTUPDATED = 45000.5 WHERE ID = 9"));
    // The picture is offered through the import list (checked at 413) and is not written into the
    // vault (checked by the record rows).
    AddPicture(Other, 0, qRgb(1, 2, 3));

    const TDatabaseSyncResult result = SyncDatabase(Backup());
    EXPECT_TRUE(result.Synced);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
    // The counts are joined by carriage returns into one message.
    EXPECT_EQ(Messages, QStringList{QStringLiteral("Updated group: 1;\rNew record: 2;\rUpdated record: 1;")});
    EXPECT_EQ(Rows(QStringLiteral("SELECT UNICKID, NAME FROM RECORDS ORDER BY UNICKID")),
              (QStringList{QStringLiteral("N1|New one"), QStringLiteral("N2|New two"), QStringLiteral("SAME|Here"),
                           QStringLiteral("UPD|New name")}));
    EXPECT_EQ(Model::GroupManager().GetGroups(9).name, QStringLiteral("Travel far"));
    EXPECT_EQ(Model::LibraryManager().GetForImportCount(), 1);
    // The unpacked copy is gone, and with it its folder.
    EXPECT_TRUE(QDir(tmp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    // The target connection is closed once SyncDatabase returns.
    EXPECT_FALSE(DM.TestDB().IsOpen());

    if (oldTmp.isEmpty())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", oldTmp);
}

// A row of the backup that the vault cannot take (a destination whose note
// is longer than a merge takes, or whose time stamp is missing or lies a
// century ahead; a picture that does not decode) is left out, the others
// merged, and the user is told which one and why.
TEST_F(DatabaseSyncTest, ARowThatCannotBeRightIsLeftOutAndNamed)
{
    // For each case, the row is spoiled in Other and a backup is taken. The bad row must be named
    // in a single error while the rest still merge.
    const struct {
        const char* name;
        QString sql; // spoils the destination BAD of the backup, or adds a row
        QVariant value;
        const char* reason;
    } cases[] = {
        {"a note over the limit", QStringLiteral("UPDATE RECORDS SET NAME = 'Long note', COMMENT = :V WHERE UNICKID = 'BAD'"),
         QString(1200009, QLatin1Char('c')),
         "RECORDS row 2, column COMMENT: a text of 1200009 bytes is longer than the 1048576 allowed (the destination "
         "\"Long note\")"},
        {"no time stamp", QStringLiteral("UPDATE RECORDS SET LASTUPDATED = :V WHERE UNICKID = 'BAD'"), QVariant(),
         "RECORDS row 2, column LASTUPDATED: no time stamp (the destination \"Bad\")"},
        {"a time stamp in the middle of the year 9999",
         QStringLiteral("UPDATE RECORDS SET LASTUPDATED = :V WHERE UNICKID = 'BAD'"), 2958282.5,
         "RECORDS row 2, column LASTUPDATED: 9999-07-01 12:00:00 UTC lies more than a century ahead of this computer's "
         "clock (the destination \"Bad\")"},
        {"a picture that does not decode", QStringLiteral("INSERT INTO USERIMAGE (IMG, IMGTYPE) VALUES (:V, 1)"),
         QByteArray("\x01\x02", 2), "USERIMAGE row 1, column IMG: not a picture in a known format"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both copies are emptied so the vault's records after the sync come only from this case's
        // backup.
        Other.Exec(QStringLiteral("DELETE FROM RECORDS"));
        Other.Exec(QStringLiteral("DELETE FROM USERIMAGE"));
        User().Exec(QStringLiteral("DELETE FROM RECORDS"));
        Errors.clear();
        Messages.clear();
        PutDestination(Other, QStringLiteral("N1"), QStringLiteral("New one"), 45000.75);
        PutDestination(Other, QStringLiteral("BAD"), QStringLiteral("Bad"), 45000.75);
        PutDestination(Other, QStringLiteral("N2"), QStringLiteral("New two"), 45000.75);
        Other.Exec(c.sql, {{QStringLiteral("V"), c.value}});
        // UPDATE cases spoil BAD itself, so two destinations arrive. The INSERT case leaves BAD
        // intact and spoils only a picture, so three arrive.
        const bool badRow = c.sql.startsWith(QLatin1String("UPDATE"));

        const TDatabaseSyncResult result = SyncDatabase(Backup());
        EXPECT_TRUE(result.Synced);
        EXPECT_EQ(Rows(QStringLiteral("SELECT UNICKID FROM RECORDS ORDER BY UNICKID")),
                  badRow ? QStringList({"N1", "N2"}) : QStringList({"BAD", "N1", "N2"}));
        // New record counts only the destinations merged, so a left-out BAD row is not counted.
        EXPECT_EQ(Messages, QStringList{QStringLiteral("Updated group: 0;\rNew record: %1;\rUpdated record: 0;")
                                            .arg(badRow ? 2 : 3)});
        ASSERT_EQ(Errors.size(), 1) << Errors.join(QLatin1Char('\n')).toStdString();
        // The error names the zip's file name and lists the reason after "- ".
        EXPECT_EQ(Errors[0], QStringLiteral("backup.zip was merged without one of its rows, which this vault does not "
                                            "take:\n- ")
                                 + QLatin1String(c.reason));
        // In every case no picture is offered; in the picture case the bad picture is dropped.
        EXPECT_EQ(Model::LibraryManager().GetForImportCount(), 0);
    }
}

// A copy without the change indexes is read the same way, and the vault keeps its own indexes.
TEST_F(DatabaseSyncTest, ACopyWithoutTheChangeIndexesIsMergedAsOneWithThem)
{
    // The other copy as an older program left it: the same version without
    // the indexes of the sync look (this side has them, as CreateCurrent and
    // every opening make them).
    for (const QString& ddl : UserSchema::ChangeIndexDefinitions())
        Other.Exec(QStringLiteral("DROP INDEX ") + ddl.section(QLatin1Char(' '), 5, 5));
    // The copy ends with no index at all, so every change index is gone.
    ASSERT_EQ(Other.QueryValue(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index'")).toInt(), 0);
    PutDestination(User(), QStringLiteral("UPD"), QStringLiteral("Old name"), 45000.5);
    PutDestination(Other, QStringLiteral("UPD"), QStringLiteral("New name"), 45000.75);
    PutDestination(Other, QStringLiteral("N1"), QStringLiteral("New one"), 45000.75);

    const TDatabaseSyncResult result = SyncDatabase(Backup());
    EXPECT_TRUE(result.Synced);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Rows(QStringLiteral("SELECT UNICKID, NAME FROM RECORDS ORDER BY UNICKID")),
              (QStringList{QStringLiteral("N1|New one"), QStringLiteral("UPD|New name")}));
    // The vault's four indexes are still there after the merge.
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index'")).toInt(), 4);
}

// For every refused backup, Dump() shows the vault unchanged, the listed errors come in order
// (matched by prefix), and no counts message is shown.
TEST_F(DatabaseSyncTest, ARefusedBackupLeavesTheVaultAsItWas)
{
    const struct {
        const char* name;
        std::function<QString()> make;
        QStringList errors;
    } cases[] = {
        {"not a zip", [this] { return OtherPath(); }, {QStringLiteral("Cannot extract database")}},
        {"an empty zip",
         [this] {
             const QString path = Home.Root() + QStringLiteral("/empty.zip");
             QFile f(path);
             f.open(QIODevice::WriteOnly);
             // A zip end-of-central-directory record with zeroed fields, 22 bytes in all.
             f.write(QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0')); // an archive without entries
             return path;
         },
         {QStringLiteral("Cannot extract database")}},
        {"a version too old",
         [this] {
             Other.Exec(QStringLiteral("UPDATE VERSION SET VER = 51"));
             return Backup();
         },
         {QStringLiteral("The database is out of date. Please update."), QStringLiteral("Cannot sync database")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The dump is taken before the sync so any partial write would show as a difference at
        // 526.
        const QString before = Dump();
        Errors.clear();
        Messages.clear();
        EXPECT_FALSE(SyncDatabase(c.make()).Synced);
        EXPECT_EQ(Dump(), before);
        ASSERT_EQ(Errors.size(), c.errors.size()) << Errors.join(QLatin1Char('\n')).toStdString();
        for (int i = 0; i < Errors.size(); ++i)
            EXPECT_TRUE(Errors[i].startsWith(c.errors[i])) << Errors[i].toStdString();
        EXPECT_TRUE(Messages.isEmpty());
        // The version goes back after each case, because the third case lowers it and Other stays
        // open across cases.
        Other.Exec(QStringLiteral("UPDATE VERSION SET VER = :V"), {{QStringLiteral("V"), UserSchema::CurrentVersion}});
    }
}

// A copy of the vault that holds an identity stored as anything but text
// (a restore of an older program let such files in): the program reads the
// BLOB 'UID0' as its text twin 'UID0', the number 12 as '12'. Its database
// sync is refused until the identity repair has run on it; then every
// destination comes over with an identity of its own, stored as text.
TEST_F(DatabaseSyncTest, ACopyRepairedOfIdentitiesOfAnotherKindSyncsIntoThisOne)
{
    // Two rows share the text identity UID0, and Twin B's is then turned into a BLOB.
    PutDestination(Other, QStringLiteral("UID0"), QStringLiteral("Twin A"), 45000.75);
    PutDestination(Other, QStringLiteral("UID0"), QStringLiteral("Twin B"), 45000.75);
    PutDestination(Other, QStringLiteral("12"), QStringLiteral("Number"), 45000.75);
    Other.Exec(QStringLiteral("UPDATE RECORDS SET UNICKID = CAST('UID0' AS BLOB) WHERE NAME = 'Twin B'"));
    // Under INTEGER affinity the 12 is stored as an integer; switching back to TEXT does not
    // rewrite stored values, so it stays an integer.
    EditSchema(Other, "RECORDS", "UNICKID TEXT", "UNICKID INTEGER");
    Other.Exec(QStringLiteral("UPDATE RECORDS SET UNICKID = 12 WHERE NAME = 'Number'"));
    EditSchema(Other, "RECORDS", "UNICKID INTEGER", "UNICKID TEXT");
    // Checks the three storage types before the sync.
    ASSERT_EQ(test::Rows(Other, QStringLiteral("SELECT NAME || ':' || typeof(UNICKID) FROM RECORDS ORDER BY ID")),
              (QStringList{QStringLiteral("Twin A:text"), QStringLiteral("Twin B:blob"), QStringLiteral("Number:integer")}));

    const QString before = Dump();
    // The unrepaired copy is refused as corrupt, and the vault is left as it was.
    EXPECT_FALSE(SyncDatabase(Backup()).Synced);
    ASSERT_FALSE(Errors.isEmpty());
    EXPECT_EQ(Errors.last(), QStringLiteral("Database incorrect or corrupt"));
    EXPECT_EQ(Dump(), before);

    // The repair changes the BLOB and the integer identities, 2 rows; a second run finds nothing
    // to change.
    EXPECT_EQ(CheckEmptyUnickID(Other, {}), 2);
    EXPECT_EQ(test::Rows(Other, QStringLiteral("SELECT NAME || ':' || typeof(UNICKID) FROM RECORDS ORDER BY ID")),
              (QStringList{QStringLiteral("Twin A:text"), QStringLiteral("Twin B:text"), QStringLiteral("Number:text")}));
    EXPECT_EQ(CheckEmptyUnickID(Other, {}), 0);

    Errors.clear();
    const TDatabaseSyncResult result = SyncDatabase(Backup());
    EXPECT_TRUE(result.Synced);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
    // All three destinations are added, including both twins.
    EXPECT_EQ(result.Stats.records_adden, 3);
    // Twin A keeps UID0 and Number keeps '12', so Twin B came over under a different identity.
    EXPECT_EQ(Rows(QStringLiteral("SELECT NAME FROM RECORDS WHERE UNICKID IN ('UID0', '12') ORDER BY NAME")),
              (QStringList{QStringLiteral("Number"), QStringLiteral("Twin A")}));
    // The number of distinct text identities equals the number of rows: each identity is text and
    // none repeats.
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(DISTINCT UNICKID) FROM RECORDS WHERE typeof(UNICKID) = 'text'")).toInt(),
              Value(QStringLiteral("SELECT COUNT(*) FROM RECORDS")).toInt());
}

// Every message of the sync comes in the program's notice window, as the
// restore's do, with the texts the sinks collect: its own refusals, what the
// data module and the merge say on the way, and its counts and the rows it
// left out. Each is rendered to PNG.
TEST_F(DatabaseSyncTest, EveryMessageOfTheSyncComesInTheNoticeWindow)
{
    // Writes the given bytes as a database file and zips them the way Backup does, under the
    // backup password.
    const auto zipped = [this](const QByteArray& bytes) {
        const QString file = Home.Root() + QStringLiteral("/garbage.s3db");
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        f.close();
        const QString zipPath = Home.Root() + QStringLiteral("/garbage.zip");
        TZip zip = TZip::CreateZipper();
        EXPECT_TRUE(zip.Open(zipPath, AppSettings::DatabaseBackupPassword()));
        zip.AddFile(file, QStringLiteral("20230316.s3db"));
        EXPECT_TRUE(zip.Close());
        return zipPath;
    };
    const struct {
        const char* Name;
        std::function<QString()> Make;
        QStringList Texts; // a text ending in "*": its beginning
    } cases[] = {
        {"cannot_extract", [this] { return OtherPath(); }, {QStringLiteral("Cannot extract database")}},
        {"not_a_database", [&] { return zipped(QByteArray(8192, 'x')); },
         {QStringLiteral("*"), QStringLiteral("Database incorrect or corrupt")}},
        {"out_of_date",
         [this] {
             // Lowers the version of Other, which stays open across cases.
             Other.Exec(QStringLiteral("UPDATE VERSION SET VER = 51"));
             return Backup();
         },
         {QStringLiteral("The database is out of date. Please update."), QStringLiteral("Cannot sync database")}},
        {"merged",
         [this] {
             // Puts the version back after out_of_date lowered it, so the cases depend on this
             // order.
             Other.Exec(QStringLiteral("UPDATE VERSION SET VER = :V"), {{QStringLiteral("V"), UserSchema::CurrentVersion}});
             PutDestination(Other, QStringLiteral("N1"), QStringLiteral("New one"), 45000.75);
             // LONG has a note over the limit and is left out, along with the ten rows moved to
             // group 50. That makes 11 rows left out, and N1 is the only new record.
             PutDestination(Other, QStringLiteral("LONG"), QStringLiteral("Long note"), 45000.75);
             Other.Exec(QStringLiteral("UPDATE RECORDS SET COMMENT = :C WHERE UNICKID = 'LONG'"),
                        {{QStringLiteral("C"), QString(1200009, QLatin1Char('c'))}});
             // as many more as the message names (and one it only counts)
             for (int i = 1; i <= 10; ++i)
                 PutDestination(Other, QStringLiteral("G%1").arg(i), QStringLiteral("Group %1").arg(i), 45000.75);
             Other.Exec(QStringLiteral("UPDATE RECORDS SET GROUPID = 50 WHERE UNICKID LIKE 'G%'"));
             return Backup();
         },
         {QStringLiteral("Updated group: 0;\rNew record: 1;\rUpdated record: 0;"),
          QStringLiteral("backup.zip was merged without 11 of its rows*")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString backup = c.Make();
        // n numbers the windows within a case, giving each screenshot its own file name.
        int n = 0;
        // The callback runs for each window shown and saves it as a PNG.
        test::TMessageWindows windows([&](QDialog* w, const test::TMessageWindows::TShown&) {
            EXPECT_FALSE(SaveScreenshot(w, QStringLiteral("DatabaseSync_%1_%2").arg(QLatin1String(c.Name)).arg(++n))
                             .isEmpty());
        });
        SyncDatabase(backup);
        // Exactly as many windows as expected texts, so no message is lost or extra.
        ASSERT_EQ(windows.Shown.size(), c.Texts.size());
        for (qsizetype i = 0; i < c.Texts.size(); ++i) {
            EXPECT_EQ(windows.Shown[i].Window, QStringLiteral("notice")) << windows.Shown[i].Text.toStdString();
            const QString& text = c.Texts[i];
            // A trailing "*" turns the check into a prefix match on the text before it.
            if (text.endsWith(QLatin1Char('*')))
                EXPECT_TRUE(windows.Shown[i].Text.startsWith(text.chopped(1))) << windows.Shown[i].Text.toStdString();
            else
                EXPECT_EQ(windows.Shown[i].Text, text);
        }
    }
}

// A copy of the vault of an older version holds local times; one of this
// version holds UTC. A destination and a group of the other copy replace
// those here only when they were changed later in real time, whatever the
// time zone (here UTC+13:45).
TEST_F(DatabaseSyncTest, TheStampsOfAnOlderVersionsCopyAreReadAsLocalTime)
{
    // The local zone is UTC+13:45, so reading a local stamp as UTC would be off by 13:45.
    TTimeZone zone("Pacific/Chatham");
    // The instant is 00:15 UTC, which is 14:00 local.
    const qint64 t = Utc(2024, 1, 15, 0, 15);
    // there is the instant's UTC stamp, as a copy of this version stores it.
    const double there = StampOfInstant(t);
    const double thereLocally = ToDayNumber(QDateTime::fromMSecsSinceEpoch(t)); // 14:00 in Chatham
    const struct {
        const char* name;
        // Version 110 stands for a copy that stores local time.
        int version;     // the other copy's
        double stamp;    // its stamps
        qint64 here;     // when the destination and the group were changed here
        bool taken;
    } cases[] = {
        {"an older version's copy, changed later there", 110, thereLocally, t - 30 * 1000, true},
        {"an older version's copy, changed later here", 110, thereLocally, t + 30 * 1000, false},
        {"this version's copy, changed later there", UserSchema::CurrentVersion, there, t - 30 * 1000, true},
        {"this version's copy, changed later here", UserSchema::CurrentVersion, there, t + 30 * 1000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from one ECHO destination on each side and group 1 stamped on each
        // side.
        User().Exec(QStringLiteral("DELETE FROM RECORDS"));
        Other.Exec(QStringLiteral("DELETE FROM RECORDS"));
        PutDestination(User(), QStringLiteral("ECHO"), QStringLiteral("Echo here"), StampOfInstant(c.here));
        PutDestination(Other, QStringLiteral("ECHO"), QStringLiteral("Echo there"), c.stamp);
        User().Exec(QStringLiteral("UPDATE GROUPS SET NAME = 'Apps', LASTUPDATED = :LU WHERE ID = 1"),
                    {{QStringLiteral("LU"), StampOfInstant(c.here)}});
        Other.Exec(QStringLiteral("UPDATE GROUPS SET NAME = 'Apps there', LASTUPDATED = :LU WHERE ID = 1"),
                   {{QStringLiteral("LU"), c.stamp}});
        // The version is set last, and it decides how Other's stamps are read.
        Other.Exec(QStringLiteral("UPDATE VERSION SET VER = :V"), {{QStringLiteral("V"), c.version}});
        TSyncManager manager;
        ASSERT_TRUE(manager.ConnectTargetDB(OtherPath()));
        // Groups are merged before records, as each merge must follow real time.
        manager.SyncGroups();
        manager.SyncRecords();
        EXPECT_EQ(Rows(QStringLiteral("SELECT NAME FROM RECORDS WHERE UNICKID = 'ECHO'")),
                  QStringList{c.taken ? QStringLiteral("Echo there") : QStringLiteral("Echo here")});
        EXPECT_EQ(Rows(QStringLiteral("SELECT NAME FROM GROUPS WHERE ID = 1")),
                  QStringList{c.taken ? QStringLiteral("Apps there") : QStringLiteral("Apps")});
        // A destination taken from either version is stored with the UTC stamp there, within 1e-9
        // of a day (under 0.1 ms).
        if (c.taken) {
            EXPECT_NEAR(Value(QStringLiteral("SELECT LASTUPDATED FROM RECORDS WHERE UNICKID = 'ECHO'")).toDouble(), there,
                        1e-9);
        }
    }
}
