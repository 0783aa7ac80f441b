#include "QtText.h"
#include "SqlRows.h"
#include "TimeZone.h"
#include "TempHome.h"
#include "core/AppPaths.h"
#include "core/DayNumber.h"
#include "core/ErrorReporter.h"
#include "core/MainDM.h"
#include "core/db/SqlError.h"
#include "core/db/SqliteConnection.h"
#include "core/db/UserSchema.h"
#include "core/sync/SyncPartSchema.h"
#include "core/sync/SyncPartWriter.h"
#include "SyncDayNumbers.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qm;

namespace {

using test::kNoon;
using test::kOneSecond;
using test::Rows;

QByteArray Picture(const char* format, QRgb color)
{
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

class SyncPartWriterTest : public test::TTempHomeTest {
protected:
    void SetUp() override
    {
        User.Open(Home.Root() + QStringLiteral("/user.s3db"));
        UserSchema::CreateCurrent(User);
        User.Exec(QStringLiteral("DELETE FROM SPLASHIMAGES"));
        SetExportPoint(45000.0);
        Folder = Home.Documents() + QStringLiteral("/Quillmere/QMSyncParts");
    }

    TSyncPartReport Write()
    {
        return TSyncPartWriter(User, Folder, [this] { return Clock; }).Write();
    }

    void SetExportPoint(const QVariant& value)
    {
        User.Exec(QStringLiteral("UPDATE OPTIONS SET LASTEXPORT = :V"), {{QStringLiteral("V"), value}});
    }
    QVariant ExportPoint() { return User.QueryValue(QStringLiteral("SELECT LASTEXPORT FROM OPTIONS")); }

    void SaveDestination(int id, const QString& name, double lastUpdated)
    {
        User.Exec(QStringLiteral("INSERT OR REPLACE INTO RECORDS (ID, NAME, PARENTID, COMMENT, COMMANDTEXT, COMMANDTEXT2, "
                                 "DATECREATED, EXPIREDATA, ISDELETED, ISDEFAULT, POS, GROUPID, UNICKID, LASTUPDATED, "
                                 "DATEOPENED, ISMANUAL, CT2ENCRYPTED) VALUES (:ID, :NAME, 4, 'note', 'enc-a', 'enc-a', "
                                 "44000.123456789012, NULL, 0, 2, 5, 3, :U, :LU, 44999.75, 1, 1)"),
                  {{QStringLiteral("ID"), id},
                   {QStringLiteral("NAME"), name},
                   {QStringLiteral("U"), QStringLiteral("REC%1").arg(id)},
                   {QStringLiteral("LU"), lastUpdated}});
    }

    void AddFace(int type, double created, const QByteArray& img, const QString& unickId)
    {
        User.Exec(QStringLiteral("INSERT INTO USERIMAGE (IMG, IMGTYPE, IMAGETAG, DATECREATED, USED, ANAME, "
                                 "REJECTED_COMPARE_ID_LIST, UNICKID) VALUES (:IMG, :T, 'ABCD', :DC, 1, 'me', '5,6', :U)"),
                  {{QStringLiteral("IMG"), img},
                   {QStringLiteral("T"), type},
                   {QStringLiteral("DC"), created},
                   {QStringLiteral("U"), unickId}});
    }

    void AddCover(int typeUser, double lastUpdated, const QString& unickId)
    {
        User.Exec(QStringLiteral("INSERT INTO SPLASHIMAGES (IMG, TYPE_USER, CODE, NAMEDATE, MESSAGE, UNICKID, LASTUPDATED) "
                                 "VALUES (:IMG, :T, 'user', 'cover', NULL, :U, :LU)"),
                  {{QStringLiteral("IMG"), Picture("JPG", qRgb(200, 10, 10))},
                   {QStringLiteral("T"), typeUser},
                   {QStringLiteral("U"), unickId},
                   {QStringLiteral("LU"), lastUpdated}});
    }

    QStringList PartFiles() const { return QDir(Folder).entryList({QStringLiteral("*.s3db")}, QDir::Files); }

    TSqliteConnection User;
    QString Folder;
    double Clock = kNoon;
};

} // namespace

TEST_F(SyncPartWriterTest, NothingChangedWritesNoFileAndKeepsTheExportPoint)
{
    SaveDestination(1, QStringLiteral("Old"), 44999.0);
    SaveDestination(2, QStringLiteral("Exactly at the export point"), 45000.0);
    AddFace(0, 45000.0, Picture("PNG", qRgb(1, 2, 3)), QStringLiteral("F"));
    const TSyncPartReport report = Write();
    EXPECT_FALSE(report.Written());
    EXPECT_FALSE(QDir(Folder).exists());
    EXPECT_DOUBLE_EQ(ExportPoint().toDouble(), 45000.0);
}

TEST_F(SyncPartWriterTest, ChangedRowsAreWrittenRowByRowAndTheExportPointMoves)
{
    SaveDestination(7, QStringLiteral("Mail"), 45000.5);
    SaveDestination(8, QStringLiteral("Unchanged"), 44000.0);
    const QByteArray jpg = Picture("JPG", qRgb(0, 0, 255));
    AddFace(0, 45000.6, jpg, QStringLiteral("FACE1"));
    AddFace(1, 45000.6, jpg, QStringLiteral("LOOKALIKE"));
    AddCover(1, 45000.65, QStringLiteral("COVER1"));
    AddCover(0, 45000.65, QStringLiteral("PARTNER"));
    AddCover(3, 45000.65, QStringLiteral("DEFAULT"));
    User.Exec(QStringLiteral("INSERT INTO CARDS (POS, Issued, Brand, Name, No, CVV, ExpDate, Note, PROCBY, CARDNAME, "
                             "LASTUPDATED, UNICKID) VALUES (2, 'i', 'b', 'n', 'no', 'cvv', 'exp', NULL, 'p', 'c', "
                             "45000.7, 'CARD1')"));
    User.Exec(QStringLiteral("UPDATE OPTIONS SET FIRSTNAME = 'Ada', LASTNAME = 'Lovelace', EMAIL6 = 'a@b.example', "
                             "DOB = 12345.5, LASTUPDATED = 45000.8"));

    const TSyncPartReport report = Write();
    ASSERT_TRUE(report.Written());
    EXPECT_EQ(report.FileName, Folder + QStringLiteral("/230316120000.s3db"));
    EXPECT_EQ(PartFiles(), QStringList({"230316120000.s3db"}));
    EXPECT_EQ(std::make_tuple(report.Records, report.Faces, report.Cards, report.Covers, report.Options),
              std::make_tuple(1, 1, 1, 1, 1));
    EXPECT_TRUE(report.UndecodedPictures.isEmpty());
    EXPECT_DOUBLE_EQ(ExportPoint().toDouble(), kNoon);
    EXPECT_FALSE(QFile::exists(report.FileName + QStringLiteral("-wal")));

    TSqliteConnection part;
    part.Open(report.FileName, TSqliteConnection::TOpenMode::ReadOnlyForeign);
    EXPECT_EQ(Rows(part, QStringLiteral("SELECT VER FROM VERSION")), QStringList({"7"}));
    EXPECT_EQ(Rows(part, QStringLiteral("SELECT ID, NAME, PARENTID, COMMENT, COMMANDTEXT, COMMANDTEXT2, DATECREATED, "
                                        "EXPIREDATA, ISDELETED, ISDEFAULT, POS, GROUPID, UNICKID, LASTUPDATED, DATEOPENED, "
                                        "ISMANUAL, CT2ENCRYPTED FROM RECORDS")),
              QStringList({"7|Mail|4|note|enc-a|enc-a|44000.123456789|0|0|0|5|3|REC7|45000.5|44999.75|1|1"}));
    EXPECT_EQ(Rows(part, QStringLiteral("SELECT ID, IMGTYPE, IMAGETAG, DATECREATED, USED, ANAME, REJECTED_COMPARE_ID_LIST, "
                                        "UNICKID FROM USERIMAGE")),
              QStringList({"1|0|ABCD|45000.6|NULL|me|NULL|FACE1"}));
    EXPECT_EQ(Rows(part, QStringLiteral("SELECT ID, POS, Issued, Brand, Name, No, CVV, ExpDate, Note, PROCBY, CARDNAME, "
                                        "LASTUPDATED, UNICKID FROM CARDS")),
              QStringList({"1|2|i|b|n|no|cvv|exp||p|c|45000.7|CARD1"}));
    EXPECT_EQ(Rows(part, QStringLiteral("SELECT ID, TYPE_USER, CODE, NAMEDATE, MESSAGE, LASTUPDATED, UNICKID FROM SPLASHIMAGES")),
              QStringList({"1|1|user|cover||45000.65|COVER1"}));
    EXPECT_EQ(Rows(part, QStringLiteral("SELECT ID, FIRSTNAME, LASTNAME, MINAME, EMAIL6, DOB, LASTUPDATED FROM OPTIONS")),
              QStringList({"1|Ada|Lovelace||a@b.example|12345.5|45000.8"}));

    // Pictures travel as PNG, whatever they were stored as.
    for (const char* table : {"USERIMAGE", "SPLASHIMAGES"}) {
        const QByteArray img = part.QueryValue(QStringLiteral("SELECT IMG FROM %1").arg(QLatin1String(table))).toByteArray();
        EXPECT_TRUE(img.startsWith("\x89PNG")) << table;
        EXPECT_EQ(QImage::fromData(img).size(), QSize(3, 2)) << table;
    }
}

// Each stamp goes into the part exactly as the vault holds it, in UTC (the
// devices that merge the part then hold the very same stamp), and to ten
// decimal places as the local time older versions read.
TEST_F(SyncPartWriterTest, EachStampGoesIntoThePartExactlyInUtcAndRoundedAsLocalTime)
{
    test::TTimeZone zone("Pacific/Chatham");
    const double stamp = 45000.62345678901234; // more places than ten
    SaveDestination(7, QStringLiteral("Mail"), stamp);
    AddFace(0, stamp, Picture("PNG", qRgb(1, 2, 3)), QStringLiteral("FACE1"));
    AddCover(1, stamp, QStringLiteral("COVER1"));
    User.Exec(QStringLiteral("INSERT INTO CARDS (Name, UNICKID, LASTUPDATED) VALUES ('c', 'CARD1', :LU)"),
              {{QStringLiteral("LU"), stamp}});
    User.Exec(QStringLiteral("UPDATE OPTIONS SET LASTUPDATED = :LU"), {{QStringLiteral("LU"), stamp}});
    const TSyncPartReport report = Write();
    ASSERT_TRUE(report.Written());

    TSqliteConnection part;
    part.Open(report.FileName, TSqliteConnection::TOpenMode::ReadOnlyForeign);
    const struct {
        const char* table;
        const char* column;
        double stored;
    } stamps[] = {
        {"RECORDS", "LASTUPDATED", stamp},       {"RECORDS", "DATECREATED", 44000.123456789012},
        {"USERIMAGE", "DATECREATED", stamp},     {"SPLASHIMAGES", "LASTUPDATED", stamp},
        {"CARDS", "LASTUPDATED", stamp},         {"OPTIONS", "LASTUPDATED", stamp},
    };
    for (const auto& s : stamps) {
        SCOPED_TRACE(std::string(s.table) + "." + s.column);
        const auto value = [&](const QString& column) {
            return part.QueryValue(QStringLiteral("SELECT %1 FROM %2").arg(column, QLatin1String(s.table))).toDouble();
        };
        EXPECT_EQ(value(QLatin1String(s.column) + QStringLiteral("UTC")), s.stored);
        EXPECT_EQ(value(QLatin1String(s.column)), RoundedStamp(LocalDayNumberOfStamp(s.stored)));
    }
}

// A destination's values reach the part with the conversions of every
// table: NULL texts as empty texts, NULL or unreadable numbers as 0, flags
// as 0 or 1, whole numbers cut, texts (stored as BLOBs too) as their UTF-8.
TEST_F(SyncPartWriterTest, ADestinationsOddValuesReachThePartConverted)
{
    User.Exec(QStringLiteral("INSERT INTO RECORDS (ID, NAME, PARENTID, COMMENT, COMMANDTEXT, COMMANDTEXT2, DATECREATED, "
                             "EXPIREDATA, ISDELETED, ISDEFAULT, POS, GROUPID, UNICKID, LASTUPDATED, DATEOPENED, ISMANUAL, "
                             "CT2ENCRYPTED) VALUES (9, 'N', NULL, NULL, :SCRIPT, X'C3A9', NULL, 44000.25, 2, 1, 'abc', "
                             "2.75, 'U9', 45000.5, 'soon', NULL, NULL)"),
              {{QStringLiteral("SCRIPT"), QStringLiteral("Grüße, 日本")}});
    const TSyncPartReport report = Write();
    ASSERT_TRUE(report.Written());
    TSqliteConnection part;
    part.Open(report.FileName, TSqliteConnection::TOpenMode::ReadOnlyForeign);
    EXPECT_EQ(Rows(part, QStringLiteral("SELECT ID, NAME, PARENTID, typeof(PARENTID), COMMENT, typeof(COMMENT), COMMANDTEXT, "
                                        "COMMANDTEXT2, typeof(COMMANDTEXT2), DATECREATED, EXPIREDATA, ISDELETED, "
                                        "ISDEFAULT, POS, typeof(POS), GROUPID, UNICKID, LASTUPDATED, DATEOPENED, "
                                        "ISMANUAL, CT2ENCRYPTED, typeof(CT2ENCRYPTED) FROM RECORDS")),
              QStringList({QStringLiteral("9|N|0|integer||text|Grüße, 日本|é|text|0|44000.25|0|1|0|integer|2|U9|"
                                          "45000.5|0|0|0|integer")}));
}

TEST_F(SyncPartWriterTest, WithoutAnExportPointEveryRowWithATimeIsWritten)
{
    for (const QVariant& point : {QVariant(), QVariant(QStringLiteral("no options row"))}) {
        SCOPED_TRACE(point.toString().toStdString());
        QDir(Folder).removeRecursively();
        if (point.isValid())
            User.Exec(QStringLiteral("DELETE FROM OPTIONS"));
        else
            SetExportPoint(QVariant());
        User.Exec(QStringLiteral("DELETE FROM RECORDS"));
        SaveDestination(1, QStringLiteral("Early"), 0.5);
        SaveDestination(2, QStringLiteral("Never saved"), 0);
        const TSyncPartReport report = Write();
        ASSERT_TRUE(report.Written());
        TSqliteConnection part;
        part.Open(report.FileName, TSqliteConnection::TOpenMode::ReadOnlyForeign);
        EXPECT_EQ(Rows(part, QStringLiteral("SELECT NAME FROM RECORDS")), QStringList({"Early"}));
    }
}

TEST_F(SyncPartWriterTest, TwoSavesOfOneDestinationInOneSecondBothReachThePart)
{
    SaveDestination(3, QStringLiteral("First name"), kNoon - 0.1 * kOneSecond);
    Clock = kNoon + 0.2 * kOneSecond;
    const TSyncPartReport first = Write();
    ASSERT_TRUE(first.Written());

    SaveDestination(3, QStringLiteral("Second name"), kNoon + 0.5 * kOneSecond);
    Clock = kNoon + 0.7 * kOneSecond;
    const TSyncPartReport second = Write();
    ASSERT_TRUE(second.Written());
    EXPECT_EQ(second.FileName, first.FileName);
    EXPECT_EQ(PartFiles().size(), 1);
    EXPECT_DOUBLE_EQ(ExportPoint().toDouble(), Clock);

    TSqliteConnection part;
    part.Open(second.FileName, TSqliteConnection::TOpenMode::ReadOnlyForeign);
    EXPECT_EQ(Rows(part, QStringLiteral("SELECT ID, NAME FROM RECORDS")), QStringList({"3|Second name"}));
    EXPECT_EQ(Rows(part, QStringLiteral("SELECT VER FROM VERSION")), QStringList({"7"}));

    // The next second names a new part.
    SaveDestination(3, QStringLiteral("Third name"), kNoon + 1.5 * kOneSecond);
    Clock = kNoon + 1.6 * kOneSecond;
    EXPECT_EQ(QFileInfo(Write().FileName).fileName(), QStringLiteral("230316120001.s3db"));
}

// Saves made one right after another, each followed by its part, as the
// editor saves: every save stamps its row with the program's own clock, and
// each part carries the row saved just before it. On a disk without syncs a
// save and its part take far less than a millisecond; a clock that only
// counted milliseconds let a row saved within the millisecond of the
// previous part's selection go unsent for good.
TEST_F(SyncPartWriterTest, ARowSavedRightAfterAPartGoesIntoTheNextPart)
{
    // in memory where the system has it, so that nothing waits for a disk
    QTemporaryDir fast(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/qm-parts-XXXXXX")
                                                                 : Home.Root() + QStringLiteral("/fast-XXXXXX"));
    ASSERT_TRUE(fast.isValid());
    User.Close();
    User.Open(fast.path() + QStringLiteral("/user.s3db"));
    UserSchema::CreateCurrent(User);
    SetExportPoint(45000.0);
    Folder = fast.path() + QStringLiteral("/QMSyncParts");

    int unsent = 0;
    for (int save = 0; save < 200; ++save) {
        SaveDestination(3, QStringLiteral("Name %1").arg(save), NowAsStamp());
        if (TSyncPartWriter(User, Folder).Write().Records != 1)
            ++unsent;
    }
    EXPECT_EQ(unsent, 0);
    User.Close();
}

TEST_F(SyncPartWriterTest, UndecodablePictureGoesAsStoredAndBlocksNothing)
{
    AddFace(0, 45000.5, QByteArray("not a picture"), QStringLiteral("BROKEN"));
    AddFace(0, 45000.5, Picture("BMP", qRgb(9, 9, 9)), QStringLiteral("GOOD"));
    const TSyncPartReport report = Write();
    ASSERT_TRUE(report.Written());
    EXPECT_EQ(report.UndecodedPictures, QStringList({"BROKEN"}));
    EXPECT_DOUBLE_EQ(ExportPoint().toDouble(), kNoon);
    {
        TSqliteConnection part;
        part.Open(report.FileName, TSqliteConnection::TOpenMode::ReadOnlyForeign);
        EXPECT_EQ(Rows(part, QStringLiteral("SELECT UNICKID, CAST(IMG AS TEXT) = 'not a picture' FROM USERIMAGE ORDER BY ID")),
                  QStringList({"BROKEN|1", "GOOD|0"}));
    }

    // A later save gets its own part, without the pictures again.
    SaveDestination(1, QStringLiteral("Later"), kNoon + 0.01);
    Clock = kNoon + 0.02;
    const TSyncPartReport later = Write();
    ASSERT_TRUE(later.Written());
    EXPECT_EQ(std::make_pair(later.Records, later.Faces), std::make_pair(1, 0));
}

TEST_F(SyncPartWriterTest, FailedWriteLeavesThePartAndTheExportPointAsTheyWere)
{
    // A part of this second exists already and cannot take cards.
    QDir().mkpath(Folder);
    const QString path = Folder + QLatin1Char('/') + TSyncPartWriter::FileNameFor(Clock);
    {
        TSqliteConnection part;
        part.Open(path);
        UpdateSyncDB(part);
        part.Exec(QStringLiteral("DROP TABLE CARDS"));
        part.Exec(QStringLiteral("CREATE TABLE CARDS (ID INTEGER PRIMARY KEY)"));
    }
    SaveDestination(1, QStringLiteral("Mail"), 45000.5);
    User.Exec(QStringLiteral("INSERT INTO CARDS (Issued, LASTUPDATED, UNICKID) VALUES ('i', 45000.5, 'C')"));
    EXPECT_ANY_THROW(Write());
    EXPECT_DOUBLE_EQ(ExportPoint().toDouble(), 45000.0);
    {
        TSqliteConnection part;
        part.Open(path, TSqliteConnection::TOpenMode::ReadOnlyForeign);
        EXPECT_EQ(part.QueryValue(QStringLiteral("SELECT COUNT(*) FROM RECORDS")).toInt(), 0);
    }

    // A new file that fails is not left behind; the next write takes the rows.
    QFile::remove(path);
    Clock += 5 * kOneSecond;
    const QString blocked = Folder + QLatin1Char('/') + TSyncPartWriter::FileNameFor(Clock);
    User.Exec(QStringLiteral("CREATE TRIGGER t AFTER UPDATE ON OPTIONS BEGIN SELECT RAISE(ABORT, 'locked'); END"));
    EXPECT_ANY_THROW(Write()); // the part is written but the export point cannot move
    EXPECT_DOUBLE_EQ(ExportPoint().toDouble(), 45000.0);
    User.Exec(QStringLiteral("DROP TRIGGER t"));
    QFile::remove(blocked);
    const TSyncPartReport report = Write();
    ASSERT_TRUE(report.Written());
    EXPECT_EQ(std::make_pair(report.Records, report.Cards), std::make_pair(1, 1));
    EXPECT_DOUBLE_EQ(ExportPoint().toDouble(), Clock);
}

// The folder of the parts is made by the write that needs it, for the user
// alone, also when it went away after an earlier part; where a file stands
// in its place nothing is written and the export point stays.
TEST_F(SyncPartWriterTest, TheWriteMakesAMissingFolderAndFailsWhereAFileStandsInItsPlace)
{
    SaveDestination(1, QStringLiteral("Mail"), 45000.5);
    ASSERT_TRUE(Write().Written());
    EXPECT_EQ(QFileInfo(Folder).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther), 0);
    ASSERT_TRUE(QDir(Folder).removeRecursively());

    Clock += kOneSecond;
    SaveDestination(2, QStringLiteral("Bank"), Clock - kOneSecond / 2);
    const TSyncPartReport again = Write();
    ASSERT_TRUE(again.Written());
    EXPECT_EQ(again.Records, 1);
    EXPECT_EQ(PartFiles(), QStringList{QFileInfo(again.FileName).fileName()});
    EXPECT_EQ(QFileInfo(Folder).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther), 0);
    ASSERT_TRUE(QDir(Folder).removeRecursively());

    QFile standIn(Folder);
    ASSERT_TRUE(standIn.open(QIODevice::WriteOnly));
    standIn.close();
    Clock += kOneSecond;
    SaveDestination(3, QStringLiteral("Shop"), Clock - kOneSecond / 2);
    const double before = ExportPoint().toDouble();
    EXPECT_ANY_THROW(Write());
    EXPECT_DOUBLE_EQ(ExportPoint().toDouble(), before);
    EXPECT_TRUE(QFileInfo(Folder).isFile());
}

// The export point moves without waiting for the disk; the connection's own
// level of syncing is the same afterwards, whichever it was, also when the
// move fails.
TEST_F(SyncPartWriterTest, TheConnectionKeepsItsLevelOfSyncing)
{
    const auto level = [this] { return User.QueryValue(QStringLiteral("PRAGMA synchronous")).toInt(); };
    for (const int own : {0, 1, 2, 3, 2}) {
        SCOPED_TRACE(own);
        User.SetSyncLevel(own);
        SaveDestination(1, QStringLiteral("Mail"), Clock + kOneSecond);
        Clock += 5 * kOneSecond;
        ASSERT_TRUE(Write().Written());
        EXPECT_DOUBLE_EQ(ExportPoint().toDouble(), Clock);
        EXPECT_EQ(level(), own);
    }
    User.SetSyncLevel(3);
    User.Exec(QStringLiteral("CREATE TRIGGER t AFTER UPDATE ON OPTIONS BEGIN SELECT RAISE(ABORT, 'locked'); END"));
    SaveDestination(1, QStringLiteral("Mail"), Clock + kOneSecond);
    Clock += 5 * kOneSecond;
    EXPECT_ANY_THROW(Write());
    EXPECT_EQ(level(), 3);
}

// The part is renamed into place, but its folder cannot be written to the
// disk (here: the process has no file descriptor left to open the folder
// with): after a power cut the name might be gone, so the write failed and
// the export point stays; the next write carries the rows again.
TEST_F(SyncPartWriterTest, AFolderThatCannotBeSyncedAfterTheRenameFailsTheWrite)
{
    SaveDestination(1, QStringLiteral("Mail"), 45000.5);
    rlimit limit {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    TSyncPartWriter::SetPointHook([&limit](const char* point) {
        if (qstrcmp(point, "synced") != 0)
            return;
        // No descriptor above those open now.
        const int lowest = ::dup(0);
        ASSERT_GE(lowest, 0);
        ::close(lowest);
        rlimit tight = limit;
        tight.rlim_cur = rlim_t(lowest);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    });
    try {
        Write();
        ADD_FAILURE() << "the write went through";
    } catch (const TSqlError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("could not be synced"))) << e.Message().toStdString();
    }
    ::setrlimit(RLIMIT_NOFILE, &limit);
    TSyncPartWriter::SetPointHook({});
    EXPECT_DOUBLE_EQ(ExportPoint().toDouble(), 45000.0);
    EXPECT_FALSE(QFile::exists(TSyncPartWriter::UnfinishedPath(Folder)));

    const TSyncPartReport next = Write();
    ASSERT_TRUE(next.Written());
    EXPECT_EQ(next.Records, 1);
    EXPECT_DOUBLE_EQ(ExportPoint().toDouble(), Clock);
    TSqliteConnection part;
    part.Open(next.FileName, TSqliteConnection::TOpenMode::ReadOnlyForeign);
    EXPECT_EQ(Rows(part, QStringLiteral("SELECT NAME FROM RECORDS")), QStringList{"Mail"});
}

// A write killed at each point of its way: the temporary it leaves is no
// part (a merge takes "*.s3db" files only), a part of the same second that
// was there stays as it was, the export point stays, and the next write
// removes the temporary and writes the rows whole.
TEST_F(SyncPartWriterTest, AKillDuringTheWriteLeavesNoHalfPart)
{
    const struct {
        const char* point;
        bool partBefore;   // a part of this second exists already
        bool placedWhole;  // the killed write's part carries its name
    } cases[] = {
        {"built", false, false}, {"synced", false, false}, {"built", true, false},
        {"synced", true, false}, {"placed", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.point) + (c.partBefore ? ", adding to a part" : ", a new part"));
        QDir(Folder).removeRecursively();
        User.Exec(QStringLiteral("DELETE FROM RECORDS"));
        SetExportPoint(45000.0);
        const QString path = Folder + QLatin1Char('/') + TSyncPartWriter::FileNameFor(Clock);
        QByteArray before;
        if (c.partBefore) {
            SaveDestination(1, QStringLiteral("Sent before"), 45000.2);
            ASSERT_TRUE(Write().Written());
            SetExportPoint(45000.0);
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            before = f.readAll();
        }
        SaveDestination(2, QStringLiteral("Saved now"), 45000.5);

        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The program, killed at the point: nothing of it runs on.
            const std::string point = c.point;
            TSyncPartWriter::SetPointHook([point](const char* reached) {
                if (point == reached)
                    ::raise(SIGKILL);
            });
            TSqliteConnection own;
            own.Open(User.Path(), TSqliteConnection::TOpenMode::ReadWrite);
            TSyncPartWriter(own, Folder, [this] { return Clock; }).Write();
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

        EXPECT_DOUBLE_EQ(ExportPoint().toDouble(), 45000.0);
        const QStringList expected = c.placedWhole || c.partBefore ? QStringList{QFileInfo(path).fileName()} : QStringList();
        EXPECT_EQ(PartFiles(), expected);
        EXPECT_EQ(QFile::exists(TSyncPartWriter::UnfinishedPath(Folder)), !c.placedWhole);
        if (c.partBefore) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_TRUE(f.readAll() == before) << "the part of this second was changed";
        }
        if (c.placedWhole) {
            TSqliteConnection part;
            part.Open(path, TSqliteConnection::TOpenMode::ReadOnlyForeign);
            EXPECT_EQ(Rows(part, QStringLiteral("SELECT NAME FROM RECORDS")), QStringList{"Saved now"});
        }

        // The next save's write: the rest of the killed one goes, the rows
        // come whole.
        const TSyncPartReport next = Write();
        ASSERT_TRUE(next.Written());
        EXPECT_FALSE(QFile::exists(TSyncPartWriter::UnfinishedPath(Folder)));
        EXPECT_EQ(PartFiles(), QStringList{QFileInfo(path).fileName()});
        TSqliteConnection part;
        part.Open(next.FileName, TSqliteConnection::TOpenMode::ReadOnlyForeign);
        EXPECT_EQ(part.QuickCheck(), QStringLiteral("ok"));
        EXPECT_EQ(Rows(part, QStringLiteral("SELECT NAME FROM RECORDS ORDER BY ID")),
                  c.partBefore ? QStringList({"Sent before", "Saved now"}) : QStringList{"Saved now"});
        EXPECT_FALSE(QFile::exists(next.FileName + QStringLiteral("-journal")));
        EXPECT_DOUBLE_EQ(ExportPoint().toDouble(), Clock);
    }
}

TEST_F(SyncPartWriterTest, TheStartRemovesWhatAKilledWriteLeft)
{
    Home.WriteLibrary();
    const QString folder = AppPaths::DataSubFolder(QStringLiteral("QMSyncParts"));
    QDir().mkpath(folder);
    QFile rest(TSyncPartWriter::UnfinishedPath(folder));
    ASSERT_TRUE(rest.open(QIODevice::WriteOnly));
    rest.write("half a part");
    rest.close();
    TMainDM dm;
    ASSERT_TRUE(dm.DataModuleCreate());
    EXPECT_FALSE(QFile::exists(TSyncPartWriter::UnfinishedPath(folder)));
    dm.BeforeExit();
}

TEST_F(SyncPartWriterTest, FreshPartHasTheSyncLayoutAtVersionSeven)
{
    TSqliteConnection part;
    part.Open(Home.Root() + QStringLiteral("/fresh.s3db"));
    UpdateSyncDB(part);
    UpdateSyncDB(part); // a second run finds version 7 and does nothing
    EXPECT_EQ(Rows(part, QStringLiteral("SELECT VER, typeof(VER) FROM VERSION")), QStringList({"7|integer"}));
    const struct {
        const char* table;
        const char* columns;
    } expected[] = {
        {"RECORDS", "ID,NAME,PARENTID,COMMENT,COMMANDTEXT,DATECREATED,EXPIREDATA,ISDELETED,ISDEFAULT,POS,GROUPID,UNICKID,"
                    "LASTUPDATED,DATEOPENED,ISMANUAL,COMMANDTEXT2,CT2ENCRYPTED,DATECREATEDUTC,LASTUPDATEDUTC"},
        {"USERIMAGE", "ID,IMG,IMGTYPE,IMAGETAG,DATECREATED,USED,ANAME,REJECTED_COMPARE_ID_LIST,UNICKID,DATECREATEDUTC"},
        {"CARDS", "ID,POS,Issued,Brand,Name,No,CVV,ExpDate,Note,PROCBY,CARDNAME,LASTUPDATED,UNICKID,LASTUPDATEDUTC"},
        {"SPLASHIMAGES", "ID,IMG,TYPE_USER,CODE,NAMEDATE,MESSAGE,LASTUPDATED,UNICKID,LASTUPDATEDUTC"},
        {"OPTIONS", "ID,FIRSTNAME,MINAME,LASTNAME,STREET,CITY,STATE,ZIP,MOBILE,WORK,HOME,SSN,DRIVERS,GENDER,EMAIL1,EMAIL2,"
                    "EMAIL3,EMAIL4,EMAIL5,EMAIL6,DOB,FULLNAME,LASTUPDATED,LASTUPDATEDUTC"},
    };
    for (const auto& e : expected)
        EXPECT_EQ(part.ColumnNames(QLatin1String(e.table)).join(QLatin1Char(',')), QLatin1String(e.columns)) << e.table;
    EXPECT_EQ(SyncPartSchema::CurrentVersion, 7);

    // A part the writer makes has that very layout, statement for statement.
    const auto schema = [](TSqliteConnection& db) {
        return Rows(db, QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name"));
    };
    SaveDestination(1, QStringLiteral("One"), 45000.5);
    const TSyncPartReport report = Write();
    ASSERT_TRUE(report.Written());
    TSqliteConnection written;
    written.Open(report.FileName, TSqliteConnection::TOpenMode::ReadOnlyForeign);
    EXPECT_EQ(schema(written), schema(part));
    EXPECT_EQ(Rows(written, QStringLiteral("SELECT VER, typeof(VER) FROM VERSION")), QStringList({"7|integer"}));
    EXPECT_EQ(written.QueryValue(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("delete"));
}

TEST_F(SyncPartWriterTest, CreateSyncDBWritesIntoTheDataFolder)
{
    Home.WriteLibrary();
    QStringList errors;
    SetErrorMessageSink([&errors](const QString& m) { errors << m; });
    TMainDM dm;
    ASSERT_TRUE(dm.DataModuleCreate());
    EXPECT_TRUE(CreateSyncDB()); // the new vault's default destination is new since the last export
    const QStringList parts = QDir(AppPaths::DataSubFolder(QStringLiteral("QMSyncParts"))).entryList({"*.s3db"});
    ASSERT_EQ(parts.size(), 1);
    {
        TSqliteConnection part;
        part.Open(AppPaths::DataSubFolder(QStringLiteral("QMSyncParts")) + QLatin1Char('/') + parts[0],
                  TSqliteConnection::TOpenMode::ReadOnlyForeign);
        EXPECT_EQ(Rows(part, QStringLiteral("SELECT NAME FROM RECORDS")), QStringList({"Quillmere"}));
    }
    EXPECT_GT(dm.UserDB().QueryValue(QStringLiteral("SELECT LASTEXPORT FROM OPTIONS")).toDouble(), 40000);
    EXPECT_TRUE(CreateSyncDB()); // nothing new: no second part
    EXPECT_EQ(QDir(AppPaths::DataSubFolder(QStringLiteral("QMSyncParts"))).entryList({"*.s3db"}).size(), 1);
    EXPECT_TRUE(errors.isEmpty());
    SetErrorMessageSink({});
    dm.BeforeExit();
}

// Times as old files may hold them in their NUMERIC columns: numbers of
// either kind, numbers that arrived as text, text that is no number, a
// BLOB, NULL. Each is compared with the export point (45000) as SQLite
// compares a stored value: NULL never, numbers by value, text and BLOBs
// above every number.
struct TStoredTime {
    const char* literal; // SQL literal, stored with the column's affinity
    bool after;          // selected for a part
};
const TStoredTime kStoredTimes[] = {
    {"NULL", false},         {"-1", false},          {"44999", false},        {"45000", false},
    {"45000.0", false},      {"'4.5e4'", false},     {"'44000'", false},      {"45000.0000001", true},
    {"45001", true},         {"'45002.5'", true},    {"' 45003 '", true},     {"'yesterday'", true},
    {"''", true},            {"'0x10'", true},       {"X'00'", true},
};

TEST_F(SyncPartWriterTest, TheChangeIndexesSelectExactlyTheRowsAFullReadSelects)
{
    const int n = int(std::size(kStoredTimes));
    QStringList expected;
    for (int i = 0; i < n; ++i) {
        const QString t = QLatin1String(kStoredTimes[i].literal);
        const QString id = QString::number(i + 1);
        User.Exec(QStringLiteral("INSERT INTO RECORDS (ID, NAME, LASTUPDATED) VALUES (%1, 'R%1', %2)").arg(id, t));
        User.Exec(QStringLiteral("INSERT INTO CARDS (ID, Name, LASTUPDATED, UNICKID) VALUES (%1, 'C%1', %2, 'C%1')").arg(id, t));
        // Pictures of the kinds that never travel stand beside each one.
        for (int kind : {0, 1})
            User.Exec(QStringLiteral("INSERT INTO USERIMAGE (IMG, IMGTYPE, DATECREATED, UNICKID) VALUES "
                                     "(X'01', %1, %2, 'F%3')")
                          .arg(kind)
                          .arg(t, kind == 0 ? id : QStringLiteral("x")));
        for (int kind : {1, 3})
            User.Exec(QStringLiteral("INSERT INTO SPLASHIMAGES (IMG, TYPE_USER, LASTUPDATED, UNICKID) VALUES "
                                     "(X'01', %1, %2, 'S%3')")
                          .arg(kind)
                          .arg(t, kind == 1 ? id : QStringLiteral("x")));
        if (kStoredTimes[i].after)
            expected << id;
    }
    const auto selected = [](TSqliteConnection& part) {
        return QStringList{
            Rows(part, QStringLiteral("SELECT ID FROM RECORDS ORDER BY ID")).join(QLatin1Char(',')),
            Rows(part, QStringLiteral("SELECT substr(UNICKID, 2) FROM CARDS ORDER BY 0 + substr(UNICKID, 2)")).join(QLatin1Char(',')),
            Rows(part, QStringLiteral("SELECT substr(UNICKID, 2) FROM USERIMAGE ORDER BY 0 + substr(UNICKID, 2)")).join(QLatin1Char(',')),
            Rows(part, QStringLiteral("SELECT substr(UNICKID, 2) FROM SPLASHIMAGES ORDER BY 0 + substr(UNICKID, 2)")).join(QLatin1Char(',')),
        };
    };
    const QString all = expected.join(QLatin1Char(','));

    // With the indexes, as every vault this program opens has them ...
    ASSERT_EQ(Rows(User, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name LIKE 'IDX_%'")),
              QStringList{QStringLiteral("4")});
    const TSyncPartReport indexed = Write();
    ASSERT_TRUE(indexed.Written());
    // ... and without them, as an older program may have left the file.
    for (const char* index : {"IDX_RECORDS_LASTUPDATED", "IDX_USERIMAGE_DATECREATED", "IDX_SPLASHIMAGES_LASTUPDATED",
                              "IDX_CARDS_LASTUPDATED"})
        User.Exec(QStringLiteral("DROP INDEX %1").arg(QLatin1String(index)));
    SetExportPoint(45000.0);
    Clock = kNoon + 10 * kOneSecond;
    const TSyncPartReport scanned = Write();
    ASSERT_TRUE(scanned.Written());
    ASSERT_NE(scanned.FileName, indexed.FileName);

    for (const TSyncPartReport* report : {&indexed, &scanned}) {
        SCOPED_TRACE(report->FileName.toStdString());
        TSqliteConnection part;
        part.Open(report->FileName, TSqliteConnection::TOpenMode::ReadOnlyForeign);
        EXPECT_EQ(selected(part), (QStringList{all, all, all, all}));
        EXPECT_EQ(std::make_tuple(report->Records, report->Cards, report->Faces, report->Covers),
                  std::make_tuple(int(expected.size()), int(expected.size()), int(expected.size()), int(expected.size())));
    }
}

TEST_F(SyncPartWriterTest, EachChangeSelectionReadsThroughAnIndex)
{
    const auto fullReads = [](TSqliteConnection& db) {
        QStringList scans;
        for (const QString& sql : TSyncPartWriter::ChangeSelections()) {
            auto plan = db.Prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
            while (plan.Next()) {
                const QString detail = plan.Text(3);
                // The options are one row; every other table is read through
                // its index (a question without a table reads no table). A
                // table's latest value without an index is a "SEARCH" that
                // names no index, and reads the whole table as well.
                const bool whole = detail.startsWith(QLatin1String("SCAN "))
                                   || (detail.startsWith(QLatin1String("SEARCH ")) && !detail.contains(QLatin1String(" USING ")));
                if (whole && !detail.contains(QLatin1String("OPTIONS")) && detail != QLatin1String("SCAN CONSTANT ROW"))
                    scans << detail;
            }
        }
        return scans;
    };
    EXPECT_EQ(fullReads(User), QStringList());

    // Without the indexes the same statements read whole tables; opening the
    // vault puts the indexes back.
    for (const QString& ddl : UserSchema::ChangeIndexDefinitions())
        User.Exec(QStringLiteral("DROP INDEX ") + ddl.section(QLatin1Char(' '), 5, 5));
    // (four selections, and four tables of the question before them)
    EXPECT_EQ(fullReads(User).size(), 8);
    UserSchema::CreateChangeIndexes(User);
    UserSchema::CreateChangeIndexes(User);
    EXPECT_EQ(fullReads(User), QStringList());
}

// A part is named after the local time of its moment (a stamp, UTC),
// "yymmddhhnnss", as the date format gives it, in any time zone; a moment
// that is no time gives no digits.
TEST(SyncPartNameTest, ThePartsNameIsTheMomentsLocalTime)
{
    test::TTimeZone zone;
    for (const char* z : {"UTC", "Pacific/Chatham", "Pacific/Pago_Pago", "Europe/Berlin"}) {
        SCOPED_TRACE(z);
        zone.Set(z);
        for (const qint64 instant : {test::Utc(2026, 12, 16, 3, 4, 5), test::Utc(2000, 1, 1, 0, 0),
                                     test::Utc(2024, 10, 27, 0, 30), test::Utc(2024, 10, 27, 1, 30),
                                     test::Utc(2009, 1, 2, 23, 59, 59, 999), test::Utc(2099, 12, 31, 12, 0)}) {
            SCOPED_TRACE(instant);
            EXPECT_EQ(TSyncPartWriter::FileNameFor(StampOfInstant(instant)),
                      QDateTime::fromMSecsSinceEpoch(instant).toString(QStringLiteral("yyMMddHHmmss"))
                          + QStringLiteral(".s3db"));
        }
    }
    zone.Set("Pacific/Chatham"); // UTC+13:45 in December
    EXPECT_EQ(TSyncPartWriter::FileNameFor(StampOfInstant(test::Utc(2026, 12, 16, 3, 4, 5))),
              QStringLiteral("261216164905.s3db"));
    EXPECT_EQ(TSyncPartWriter::FileNameFor(std::nan("")), QStringLiteral(".s3db"));
}
