/*
 * Checks how a part, a vault file written on another device, is merged into this device's vault,
 * table by table: destinations go by time stamp, cards and cover pictures are replaced unless the
 * local row is strictly newer, personal information in OPTIONS follows the same rule, and faces
 * are only ever added. The fixture builds a part with InPart and its row helpers, then either
 * merges it directly through TSyncPartMerge with the clock at kNoon, or passes it through
 * ImportSyncSingleFile and ImportSyncFiles, which also ask the user and delete what they merged.
 * Each test reads the outcome from the merge's result counts and from SQL on User(). Later tests
 * cover the outgoing part a merge writes before the export point moves, a part written by a save
 * on another device, and destinations that find no free position in the ten groups.
 */
#include "SyncFixture.h"
#include "challenge/library/LibraryManager.h"
#include "core/cipher/TextCipher.h"
#include "core/text/ImportList.h"
#include "core/ui/DialogForm.h"
#include "exchange/sync/SyncImport.h"
#include "exchange/sync/SyncPartMerge.h"
#include "records/editor/DestinationStore.h"
#include "core/sync/SyncPartWriter.h"
#include "core/model/GroupsManager.h"
#include "core/model/Model.h"
#include "records/main/PathCells.h"
#include "records/main/PathsList.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QTimer>

using namespace qm;
using namespace qm::test;

namespace {

// Adds row helpers for the tables a part can carry; each one binds its values as named parameters,
// so a name holding a quote or a NUL reaches the table unchanged.
class PartMergeTest : public SyncFixture {
protected:
    // Merges the part directly, with the clock at noon.
    TSyncPartResult Merge(const QString& path)
    {
        // The connection lives only for this call; the part is opened as a foreign read-only file,
        // so the merge reads it without changing it.
        TSqliteConnection part;
        part.Open(path, TSqliteConnection::TOpenMode::ReadOnlyForeign);
        // The merge's clock is fixed at kNoon; the test of outgoing parts expects LASTEXPORT to
        // become exactly kNoon, so a change here changes that expectation.
        return TSyncPartMerge(User(), part, OutgoingFolder(), [] { return kNoon; }).Run();
    }

    // Only NAME, LASTUPDATED and UNICKID vary; POS 2 and the texts 'enc-no' and 'enc-cvv' are
    // fixed, and the card test expects them to come back exactly like this after a replace.
    void PutCard(TSqliteConnection& db, const QString& unickId, const QString& name, double lastUpdated)
    {
        db.Exec(QStringLiteral("INSERT INTO CARDS (POS, ISSUED, BRAND, NAME, NO, CVV, EXPDATE, NOTE, PROCBY, CARDNAME, "
                               "LASTUPDATED, UNICKID) VALUES (2, 'i', 'b', :NAME, 'enc-no', 'enc-cvv', 'e', 'n', 'p', "
                               "'c', :LU, :U)"),
                {{QStringLiteral("NAME"), name}, {QStringLiteral("LU"), lastUpdated}, {QStringLiteral("U"), unickId}});
    }
    // Every cover gets the same one-colour PNG, so the tests tell cover rows apart by CODE alone.
    void PutCover(TSqliteConnection& db, const QString& unickId, const QString& code, double lastUpdated)
    {
        db.Exec(QStringLiteral("INSERT INTO SPLASHIMAGES (IMG, TYPE_USER, CODE, NAMEDATE, MESSAGE, UNICKID, LASTUPDATED) "
                               "VALUES (:IMG, 1, :CODE, 'cover', 'hello', :U, :LU)"),
                {{QStringLiteral("IMG"), Picture("PNG", qRgb(9, 9, 9))},
                 {QStringLiteral("CODE"), code},
                 {QStringLiteral("LU"), lastUpdated},
                 {QStringLiteral("U"), unickId}});
    }
    // An own face (imgType 0) or a look-alike (1).
    void PutFace(TSqliteConnection& db, const QString& unickId, const QByteArray& img, const QString& name, int imgType = 0)
    {
        // IMAGETAG, DATECREATED and USED are fixed for every face; the face tests see whether the
        // merge keeps or resets them by comparing against these values.
        db.Exec(QStringLiteral("INSERT INTO USERIMAGE (IMG, IMGTYPE, IMAGETAG, DATECREATED, USED, ANAME, UNICKID) "
                               "VALUES (:IMG, :T, 'WMEY', 45000.123456789012, 1, :N, :U)"),
                {{QStringLiteral("IMG"), img},
                 {QStringLiteral("T"), imgType},
                 {QStringLiteral("N"), name},
                 {QStringLiteral("U"), unickId}});
    }
    // Opens the part for writing, lets the caller fill it, then switches the journal mode to
    // DELETE, which with write-ahead logging on moves the log's content into the file before the
    // merge opens it read-only.
    template <class F>
    void InPart(const QString& path, F&& fill)
    {
        TSqliteConnection db;
        db.Open(path, TSqliteConnection::TOpenMode::ReadWrite);
        fill(db);
        db.Exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    }
};

} // namespace

TEST_F(PartMergeTest, DestinationRules)
{
    // All three local rows carry 45000.5, so the part's stamps 45000.5, 45000.75 and 45000.25 make
    // the equal, the newer-there and the older-there case.
    PutDestination(User(), QStringLiteral("EQ"), QStringLiteral("Equal here"), 45000.5);
    PutDestination(User(), QStringLiteral("NEWER"), QStringLiteral("Older here"), 45000.5);
    PutDestination(User(), QStringLiteral("OLDER"), QStringLiteral("Newer here"), 45000.5);

    const QString path = NewPart();
    InPart(path, [&](TSqliteConnection& part) {
        PutDestination(part, QStringLiteral("EQ"), QStringLiteral("Equal there"), 45000.5);
        PutDestination(part, QStringLiteral("NEWER"), QStringLiteral("Newer there"), 45000.75);
        PutDestination(part, QStringLiteral("OLDER"), QStringLiteral("Older there"), 45000.25);
        // An empty UNICKID: the case table later looks it up with UNICKID = '' and expects no row
        // at all.
        PutDestination(part, QString(), QStringLiteral("Without key"), 45000.75);
        // The creation time has more digits than are kept; the last check expects this row's
        // DATECREATED to read 44000.123456789.
        PutDestination(part, QStringLiteral("NEW"), QStringLiteral("New"), 45000.75, 44000.123456789012345);
        PutDestination(part, QStringLiteral("NEWDEF"), QStringLiteral("Default by script"), 45000.75, 44000.5, 0,
                       Script(QStringLiteral("NEWDEF"), true));
        // Neither a stamp nor a creation time; this is the part's seventh row (EQ, NEWER, OLDER,
        // the keyless one, NEW, NEWDEF, NODATE), which is why the refusal names RECORDS row 7.
        PutDestination(part, QStringLiteral("NODATE"), QStringLiteral("No dates"), QVariant(), QVariant());
        // One identity twice: stored once, as the newer of the two (the
        // first when they are as new).
        PutDestination(part, QStringLiteral("TWICE"), QStringLiteral("Twice 1"), 45000.75);
        // Same stamp as the first TWICE row, so the first, "Twice 1", stays; TWICE_NEWER below has
        // its second row newer, so that one counts as an update.
        PutDestination(part, QStringLiteral("TWICE"), QStringLiteral("Twice 2"), 45000.75);
        PutDestination(part, QStringLiteral("TWICE_NEWER"), QStringLiteral("Twice older"), 45000.5);
        PutDestination(part, QStringLiteral("TWICE_NEWER"), QStringLiteral("Twice newer"), 45000.75);
        // a name ends at its first NUL
        PutDestination(part, QStringLiteral("NUL"), QStringLiteral("Shown") + QChar(0) + QStringLiteral("hidden"), 45000.75);
        // An older copy's row: the second script column in clear.
        const TStoredScript stored = EncryptStoredScript(Script(QStringLiteral("OLDCOPY")));
        // COMMANDTEXT2 holds the script in clear and CT2ENCRYPTED is 0; the script loop below
        // expects both columns encrypted alike after the merge, so the merge has to encrypt this
        // column again.
        part.Exec(QStringLiteral("INSERT INTO RECORDS (NAME, COMMANDTEXT, COMMANDTEXT2, CT2ENCRYPTED, UNICKID, "
                                 "LASTUPDATED) VALUES ('Old copy', :CT, :CLEAR, 0, 'OLDCOPY', 45000.75)"),
                  {{QStringLiteral("CT"), stored.CommandText},
                   {QStringLiteral("CLEAR"), Script(QStringLiteral("OLDCOPY"))}});
    });

    const TSyncPartResult result = Merge(path);
    // Two updates: NEWER, whose part row is newer, and TWICE_NEWER, whose second row is newer than
    // its first.
    EXPECT_EQ(result.Stats.records_updated, 2);
    // Six additions: NEW, NEWDEF, OLDCOPY, TWICE, TWICE_NEWER and NUL; EQ and OLDER stay as they
    // were, and the keyless and undated rows are left out.
    EXPECT_EQ(result.Stats.records_adden, 6);
    // A row without a time stamp cannot be ordered against the changes here:
    // it is left out and named.
    EXPECT_EQ(result.RefusedRows, QStringList{QStringLiteral("RECORDS row 7, column LASTUPDATED: no time stamp (the "
                                                             "destination \"No dates\")")});

    // Each identity maps to the full list of its rows in ID order, so a duplicate merged row would
    // show up as a second name.
    const struct {
        const char* unickId;
        QStringList names; // every row of that identity, by ID
    } cases[] = {
        {"EQ", {QStringLiteral("Equal here")}},        // same time stamp: not updated
        {"NEWER", {QStringLiteral("Newer there")}},    // the part's row is newer
        {"OLDER", {QStringLiteral("Newer here")}},     // the local row is newer
        {"", {}},                                      // a row without key is never merged
        {"NEW", {QStringLiteral("New")}},
        {"NEWDEF", {QStringLiteral("Default by script")}},
        {"NODATE", {}},
        {"OLDCOPY", {QStringLiteral("Old copy")}},
        {"TWICE", {QStringLiteral("Twice 1")}},
        {"TWICE_NEWER", {QStringLiteral("Twice newer")}},
        {"NUL", {QStringLiteral("Shown")}},
    };
    // An empty list means the identity must not be in RECORDS at all, as for the keyless row and
    // NODATE.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unickId);
        EXPECT_EQ(Rows(QStringLiteral("SELECT NAME FROM RECORDS WHERE UNICKID = '%1' ORDER BY ID")
                           .arg(QLatin1String(c.unickId))),
                  c.names);
    }

    // Every stored script is encrypted in both columns and reads back.
    auto st = User().Prepare(QStringLiteral("SELECT UNICKID, COMMANDTEXT, COMMANDTEXT2, CT2ENCRYPTED FROM RECORDS"));
    // Runs over every row, local ones included: both script columns match, the flag is 1, and the
    // plain script is the one built for that identity, marked default only for NEWDEF.
    while (st.Next()) {
        SCOPED_TRACE(st.Text(0).toStdString());
        EXPECT_EQ(st.Text(1), st.Text(2));
        EXPECT_EQ(st.Int(3), 1);
        EXPECT_EQ(DecryptText(st.Text(1)), Script(st.Text(0), st.Text(0) == QLatin1String("NEWDEF")));
    }
    // Stamp and group both come from the part's NEWER row; ROUND to ten places keeps the printed
    // value the same from run to run.
    EXPECT_EQ(Rows(QStringLiteral("SELECT ROUND(LASTUPDATED, 10), GROUPID FROM RECORDS WHERE UNICKID = 'NEWER'")),
              QStringList{QStringLiteral("45000.75|3")});
    // Every row came for place 12 of group 3 (the three here stood there
    // already: the list's rule gave two of them places from 1). Each merged
    // row is put there in turn as an insert puts it, the later stamp last:
    // the one there moves down, a default one keeps its place. One row per
    // place.
    EXPECT_EQ(Rows(QStringLiteral("SELECT GROUPID, POS FROM RECORDS WHERE POS > 0 GROUP BY GROUPID, POS "
                                  "HAVING COUNT(*) > 1")),
              QStringList());
    // Group 3 in place order: OLDER at 1 stays where the list put it; EQ, which already stood
    // there, ends lowest at 18 because the merged rows went in above it, and the default NEWDEF
    // holds 12.
    EXPECT_EQ(Rows(QStringLiteral("SELECT UNICKID || ':' || POS FROM RECORDS WHERE GROUPID = 3 ORDER BY POS")),
              (QStringList{"OLDER:1", "NEWDEF:12", "NUL:13", "TWICE_NEWER:14", "TWICE:15", "NEW:16", "NEWER:17",
                           "EQ:18"}));
    // A new destination: the part's creation time rounded, ISDEFAULT from
    // the script, not flagged deleted, never opened here.
    EXPECT_EQ(Rows(QStringLiteral("SELECT DATECREATED, ISDEFAULT, ISDELETED, DATEOPENED, ROUND(EXPIREDATA, 9) FROM RECORDS "
                                  "WHERE UNICKID IN ('NEW', 'NEWDEF') ORDER BY UNICKID")),
              (QStringList{QStringLiteral("44000.123456789|0|0|NULL|45100.123456789"),
                           QStringLiteral("44000.5|1|0|NULL|45100.123456789")}));
}

// Cards and cover pictures use the rule "replace unless the local row is strictly newer", so an
// equal stamp replaces here, while for destinations an equal stamp leaves the row alone.
TEST_F(PartMergeTest, CardsAndCoverPicturesReplaceUnlessTheLocalRowIsStrictlyNewer)
{
    PutCard(User(), QStringLiteral("C-EQ"), QStringLiteral("local"), 45000.5);
    PutCard(User(), QStringLiteral("C-LOCAL-NEWER"), QStringLiteral("local"), 45000.9);
    PutCard(User(), QStringLiteral("C-LOCAL-OLDER"), QStringLiteral("local"), 45000.1);
    PutCard(User(), QString(), QStringLiteral("keyless local"), 45000.1);
    User().Exec(QStringLiteral("DELETE FROM SPLASHIMAGES"));
    PutCover(User(), QStringLiteral("S-EQ"), QStringLiteral("local"), 45000.5);
    PutCover(User(), QStringLiteral("S-LOCAL-NEWER"), QStringLiteral("local"), 45000.9);
    PutCover(User(), QString(), QStringLiteral("keyless local"), 45000.1);
    // Kept so that the check below can see the C-EQ card was deleted and inserted again under a
    // new ID rather than updated in place.
    const QString equalCardId = Value(QStringLiteral("SELECT ID FROM CARDS WHERE UNICKID = 'C-EQ'")).toString();

    const QString path = NewPart();
    InPart(path, [&](TSqliteConnection& part) {
        // The empty key gets the name "keyless part", so it can be told apart from the local
        // keyless row.
        for (const char* key : {"C-EQ", "C-LOCAL-NEWER", "C-LOCAL-OLDER", "", "C-NEW"})
            PutCard(part, QLatin1String(key), *key ? QStringLiteral("part") : QStringLiteral("keyless part"), 45000.5);
        for (const char* key : {"S-EQ", "S-LOCAL-NEWER", "", "S-NEW"})
            PutCover(part, QLatin1String(key), *key ? QStringLiteral("part") : QStringLiteral("keyless part"), 45000.5);
    });
    const TSyncPartResult result = Merge(path);
    // Three cards written: C-EQ, C-LOCAL-OLDER and C-NEW; C-LOCAL-NEWER is strictly newer here and
    // the keyless row is skipped.
    EXPECT_EQ(result.CardsWritten, 3);
    // Two covers written: S-EQ and S-NEW; S-LOCAL-NEWER is kept and the keyless cover is skipped.
    EXPECT_EQ(result.CoversWritten, 2);

    const struct {
        const char* table;
        const char* column;
        const char* key;
        QStringList values;
    } cases[] = {
        {"CARDS", "NAME", "C-EQ", {QStringLiteral("part")}},           // equal: replaced
        {"CARDS", "NAME", "C-LOCAL-NEWER", {QStringLiteral("local")}}, // strictly newer here: kept
        {"CARDS", "NAME", "C-LOCAL-OLDER", {QStringLiteral("part")}},
        {"CARDS", "NAME", "C-NEW", {QStringLiteral("part")}},
        {"CARDS", "NAME", "", {QStringLiteral("keyless local")}}, // a keyless row neither deletes nor is added
        {"SPLASHIMAGES", "CODE", "S-EQ", {QStringLiteral("part")}},
        {"SPLASHIMAGES", "CODE", "S-LOCAL-NEWER", {QStringLiteral("local")}},
        {"SPLASHIMAGES", "CODE", "S-NEW", {QStringLiteral("part")}},
        {"SPLASHIMAGES", "CODE", "", {QStringLiteral("keyless local")}},
    };
    // Each key has to end up with exactly one row, so a replace that added a row without deleting
    // the old one would fail here.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.table) + " " + c.key);
        EXPECT_EQ(Rows(QStringLiteral("SELECT %1 FROM %2 WHERE UNICKID = '%3' ORDER BY ID")
                           .arg(QLatin1String(c.column), QLatin1String(c.table), QLatin1String(c.key))),
                  c.values);
    }
    // Replaced means deleted and inserted again: a new row ID, the part's
    // texts as they were (still encrypted), its time stamp.
    EXPECT_NE(Value(QStringLiteral("SELECT ID FROM CARDS WHERE UNICKID = 'C-EQ'")).toString(), equalCardId);
    // POS 2 and the two card texts are PutCard's fixed values, so the merge copies the part's row
    // as it is and does not encrypt or renumber it.
    EXPECT_EQ(Rows(QStringLiteral("SELECT POS, NO, CVV, LASTUPDATED FROM CARDS WHERE UNICKID = 'C-NEW'")),
              QStringList{QStringLiteral("2|enc-no|enc-cvv|45000.5")});
}

TEST_F(PartMergeTest, PersonalInformationIsWrittenUnlessTheLocalRowIsStrictlyNewer)
{
    // The part's OPTIONS row is always stamped 45000.5; only the local stamp changes from case to
    // case.
    const struct {
        const char* name;
        double local;
        const char* expected;
    } cases[] = {{"equal time stamps: written again", 45000.5, "Part"},
                 {"older here: written", 45000.25, "Part"},
                 {"newer here: kept", 45000.75, "Local"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same local OPTIONS row: EMAIL6 NULL, and a PARTNER_CODE that
        // the part never sets.
        User().Exec(QStringLiteral("UPDATE OPTIONS SET FIRSTNAME = 'Local', CITY = 'Here', EMAIL6 = NULL, "
                                   "PARTNER_CODE = 'mine', LASTUPDATED = :LU"),
                    {{QStringLiteral("LU"), c.local}});
        // A fresh part for each case, since each case removes its own after the merge.
        const QString path = NewPart();
        // The part leaves CITY NULL; when the part's row is written, the expected row shows CITY
        // as an empty text, not as NULL, and PARTNER_CODE keeps the local 'mine'.
        ExecIn(path, QStringLiteral("INSERT INTO OPTIONS (FIRSTNAME, CITY, EMAIL6, DOB, LASTUPDATED) VALUES ('Part', "
                                    "NULL, 'six@example.org', 30000.5, 45000.5)"));
        Merge(path);
        QFile::remove(path);
        // The case's expected first name decides whether the part's row was written.
        const bool written = QLatin1String(c.expected) == QLatin1String("Part");
        EXPECT_EQ(Rows(QStringLiteral("SELECT FIRSTNAME, CITY, EMAIL6, PARTNER_CODE FROM OPTIONS")),
                  QStringList{written ? QStringLiteral("Part||six@example.org|mine")
                                      : QStringLiteral("Local|Here|NULL|mine")});
        if (written) {
            // DOB is only checked when the part's row was written, because the local row never set
            // it.
            EXPECT_DOUBLE_EQ(Value(QStringLiteral("SELECT DOB FROM OPTIONS")).toDouble(), 30000.5);
        }
    }
}

TEST_F(PartMergeTest, OwnFacesAreAddedWhenUnknownAndAKnownFaceIsNeverChanged)
{
    const QByteArray mine = Picture("PNG", qRgb(255, 0, 0));
    PutFace(User(), QStringLiteral("KNOWN"), mine, QStringLiteral("mine"));
    // The picture library is loaded from the vault before the merge, so that the count of 2 below
    // shows the merge also told the library about the new face.
    Model::LibraryManager().LoadAllFromDB();
    ASSERT_EQ(Model::LibraryManager().GetPersonalCount(), 1);

    const QString path = NewPart();
    InPart(path, [&](TSqliteConnection& part) {
        PutFace(part, QStringLiteral("KNOWN"), Picture("PNG", qRgb(0, 0, 255)), QStringLiteral("theirs"));
        PutFace(part, QStringLiteral("NEWFACE"), Picture("JPG", qRgb(0, 200, 0)), QStringLiteral("new"));
    });
    // Goes through the import path, which merges, reports into Errors and deletes the part, as the
    // next two checks expect.
    EXPECT_EQ(ImportSyncSingleFile(path), TSyncPartOutcome::spMerged);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(QFile::exists(path));

    // KNOWN keeps its local name even though the part named it "theirs"; NEWFACE comes in with
    // USED 0 although PutFace wrote 1, while IMAGETAG and DATECREATED come through as written.
    EXPECT_EQ(Rows(QStringLiteral("SELECT UNICKID, ANAME, IMGTYPE, USED, IMAGETAG, DATECREATED FROM USERIMAGE ORDER BY ID")),
              (QStringList{QStringLiteral("KNOWN|mine|0|1|WMEY|45000.123456789"),
                           QStringLiteral("NEWFACE|new|0|0|WMEY|45000.123456789")}));
    EXPECT_EQ(User().QueryValue(QStringLiteral("SELECT IMG FROM USERIMAGE WHERE UNICKID = 'KNOWN'")).toByteArray(), mine);
    // The new face is stored as PNG, whatever the part held.
    const QByteArray stored = Value(QStringLiteral("SELECT IMG FROM USERIMAGE WHERE UNICKID = 'NEWFACE'")).toByteArray();
    // Every PNG file starts with these bytes; the part stored a JPG.
    EXPECT_TRUE(stored.startsWith("\x89PNG"));
    EXPECT_FALSE(QImage::fromData(stored).isNull());
    // The picture library knows it at once.
    EXPECT_EQ(Model::LibraryManager().GetPersonalCount(), 2);
}

// A face the vault holds, by identity or as the same picture, in either
// list, is not stored again: an own face that is a look-alike here would
// stand beside itself in the challenge.
TEST_F(PartMergeTest, AFaceTheVaultHoldsInEitherListIsNotStoredAgain)
{
    // The local vault holds red as an own face and green as a look-alike (IMGTYPE 1).
    const QByteArray red = Picture("PNG", qRgb(255, 0, 0));
    const QByteArray green = Picture("PNG", qRgb(0, 160, 0));
    PutFace(User(), QStringLiteral("OWN"), red, QStringLiteral("own"));
    PutFace(User(), QStringLiteral("LIKE"), green, QStringLiteral("look-alike"), 1);
    const QString path = NewPart();
    InPart(path, [&](TSqliteConnection& part) {
        // Same identity as the local OWN but another picture: skipped, and the check at the end
        // shows OWN still holds red.
        PutFace(part, QStringLiteral("OWN"), Picture("PNG", qRgb(0, 0, 255)), QStringLiteral("same identity"));
        // P1, P2 and P3 carry new identities but pictures the vault already holds, so they are
        // skipped as the same picture.
        PutFace(part, QStringLiteral("P1"), red, QStringLiteral("an own face again"));
        PutFace(part, QStringLiteral("P2"), green, QStringLiteral("a look-alike as an own face"));
        // the same pixels in another file format are the same picture
        PutFace(part, QStringLiteral("P3"), Picture("BMP", qRgb(0, 160, 0)), QStringLiteral("look-alike as BMP"));
        // Both keyless faces have pictures that are new here, so both are added and each gets an
        // identity of its own.
        PutFace(part, QString(), Picture("PNG", qRgb(0, 0, 200)), QStringLiteral("keyless 1"));
        PutFace(part, QString(), Picture("PNG", qRgb(200, 200, 0)), QStringLiteral("keyless 2"));
        // P4 is added first; P5 has the same pixels, so it counts as a picture the vault now holds
        // and is skipped.
        PutFace(part, QStringLiteral("P4"), Picture("PNG", qRgb(0, 200, 200)), QStringLiteral("twice"));
        PutFace(part, QStringLiteral("P5"), Picture("PNG", qRgb(0, 200, 200)), QStringLiteral("twice again"));
    });
    const TSyncPartResult result = Merge(path);
    // Eight faces in the part, three added: the two keyless ones and P4.
    EXPECT_EQ(result.FacesInPart, 8);
    EXPECT_EQ(result.FacesAdded, 3);
    // The local look-alike keeps IMGTYPE 1, and every added face has IMGTYPE 0.
    EXPECT_EQ(Rows(QStringLiteral("SELECT ANAME, IMGTYPE FROM USERIMAGE ORDER BY ID")),
              (QStringList{QStringLiteral("own|0"), QStringLiteral("look-alike|1"), QStringLiteral("keyless 1|0"),
                           QStringLiteral("keyless 2|0"), QStringLiteral("twice|0")}));
    // faces without an identity got one each
    EXPECT_EQ(Rows(QStringLiteral("SELECT COUNT(DISTINCT UNICKID), MIN(LENGTH(UNICKID)) FROM USERIMAGE "
                                  "WHERE ANAME LIKE 'keyless%'")),
              QStringList{QStringLiteral("2|32")});
    // OWN keeps its red picture although the part offered blue under the same identity.
    EXPECT_EQ(User().QueryValue(QStringLiteral("SELECT IMG FROM USERIMAGE WHERE UNICKID = 'OWN'")).toByteArray(), red);
}

// A part that holds one identity twice stores one row of it: cards and
// lock-screen pictures take the newer (the later when they are as new),
// faces the first.
TEST_F(PartMergeTest, AnIdentityThePartHoldsTwiceIsStoredOnce)
{
    // Removing the vault's covers first means that each cover lookup below can only find rows the
    // part brought.
    User().Exec(QStringLiteral("DELETE FROM SPLASHIMAGES"));
    const QString path = NewPart();
    InPart(path, [&](TSqliteConnection& part) {
        PutCard(part, QStringLiteral("C-NEWER"), QStringLiteral("older"), 45000.5);
        PutCard(part, QStringLiteral("C-NEWER"), QStringLiteral("newer"), 45000.75);
        PutCard(part, QStringLiteral("C-OLDER"), QStringLiteral("newer"), 45000.75);
        PutCard(part, QStringLiteral("C-OLDER"), QStringLiteral("older"), 45000.5);
        PutCard(part, QStringLiteral("C-EQ"), QStringLiteral("first"), 45000.5);
        PutCard(part, QStringLiteral("C-EQ"), QStringLiteral("second"), 45000.5);
        PutCover(part, QStringLiteral("S-NEWER"), QStringLiteral("older"), 45000.5);
        PutCover(part, QStringLiteral("S-NEWER"), QStringLiteral("newer"), 45000.75);
        PutCover(part, QStringLiteral("S-OLDER"), QStringLiteral("newer"), 45000.75);
        PutCover(part, QStringLiteral("S-OLDER"), QStringLiteral("older"), 45000.5);
        PutFace(part, QStringLiteral("F-TWICE"), Picture("PNG", qRgb(1, 2, 3)), QStringLiteral("first"));
        PutFace(part, QStringLiteral("F-TWICE"), Picture("PNG", qRgb(3, 2, 1)), QStringLiteral("second"));
    });
    // Merged directly, so the part stays where it is and no import path runs.
    Merge(path);
    const struct {
        const char* table;
        const char* column;
        const char* key;
        const char* value;
    } cases[] = {
        {"CARDS", "NAME", "C-NEWER", "newer"},         {"CARDS", "NAME", "C-OLDER", "newer"},
        {"CARDS", "NAME", "C-EQ", "second"},           {"SPLASHIMAGES", "CODE", "S-NEWER", "newer"},
        {"SPLASHIMAGES", "CODE", "S-OLDER", "newer"},  {"USERIMAGE", "ANAME", "F-TWICE", "first"},
    };
    // Each identity must hold exactly one row; C-EQ expects "second", while destinations with
    // equal stamps keep the first.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.table) + " " + c.key);
        EXPECT_EQ(Rows(QStringLiteral("SELECT %1 FROM %2 WHERE UNICKID = '%3'")
                           .arg(QLatin1String(c.column), QLatin1String(c.table), QLatin1String(c.key))),
                  QStringList{QLatin1String(c.value)});
    }
}

TEST_F(PartMergeTest, APartMergedTwiceChangesNoDestinationAndAddsNoFace)
{
    const QString path = NewPart();
    InPart(path, [&](TSqliteConnection& part) {
        PutDestination(part, QStringLiteral("D1"), QStringLiteral("One"), 45000.75);
        PutFace(part, QStringLiteral("F1"), Picture("PNG", qRgb(1, 2, 3)), QStringLiteral("face"));
        PutCard(part, QStringLiteral("C1"), QStringLiteral("card"), 45000.5);
    });
    // The import deletes the part it merged, so a copy is kept to bring the same file in a second
    // time.
    const QString copy = path + QStringLiteral(".copy");
    ASSERT_TRUE(QFile::copy(path, copy));
    ASSERT_EQ(ImportSyncSingleFile(path), TSyncPartOutcome::spMerged);
    const QStringList records = Rows(QStringLiteral("SELECT * FROM RECORDS"));
    const QStringList faces = Rows(QStringLiteral("SELECT * FROM USERIMAGE"));
    // The card columns leave out ID, because each merge deletes the cards and inserts them again
    // under new IDs.
    const QStringList cards = Rows(QStringLiteral("SELECT POS, ISSUED, BRAND, NAME, NO, CVV, EXPDATE, NOTE, PROCBY, "
                                                  "CARDNAME, LASTUPDATED, UNICKID FROM CARDS"));

    // The copy goes back under the original name, so the second import sees the same path and the
    // same content.
    ASSERT_TRUE(QFile::rename(copy, path));
    ASSERT_EQ(ImportSyncSingleFile(path), TSyncPartOutcome::spMerged);
    // Destinations and faces must compare equal in every column, IDs included, so the second merge
    // neither updated nor added a row.
    EXPECT_EQ(Rows(QStringLiteral("SELECT * FROM RECORDS")), records);
    EXPECT_EQ(Rows(QStringLiteral("SELECT * FROM USERIMAGE")), faces);
    // Cards are deleted and inserted again with the same content.
    EXPECT_EQ(Rows(QStringLiteral("SELECT POS, ISSUED, BRAND, NAME, NO, CVV, EXPDATE, NOTE, PROCBY, CARDNAME, "
                                  "LASTUPDATED, UNICKID FROM CARDS")),
              cards);
}

TEST_F(PartMergeTest, LocalChangesLeaveInAnOutgoingPartBeforeTheExportPointMoves)
{
    // LOCAL's stamp lies after the vault's export point, so it must leave in an outgoing part;
    // EXPORTED at 44999.0 lies before it and must not.
    PutDestination(User(), QStringLiteral("LOCAL"), QStringLiteral("Changed here"), 45000.8);
    PutDestination(User(), QStringLiteral("EXPORTED"), QStringLiteral("Exported before"), 44999.0);
    const QString path = NewPart();
    InPart(path, [&](TSqliteConnection& part) { PutCard(part, QStringLiteral("C1"), QStringLiteral("card"), 45000.5); });

    // The part only brings a card; a merge that brings no destination still sends the local
    // changes out.
    const TSyncPartResult result = Merge(path);
    ASSERT_FALSE(result.OutgoingPart.isEmpty());
    // The outgoing part is written to the outgoing folder, not beside the part that was merged.
    EXPECT_EQ(QFileInfo(result.OutgoingPart).absolutePath(), OutgoingFolder());
    TSqliteConnection outgoing;
    outgoing.Open(result.OutgoingPart, TSqliteConnection::TOpenMode::ReadOnlyForeign);
    // Only LOCAL is sent: the outgoing part holds what changed after the old export point, not the
    // whole table.
    EXPECT_EQ(test::Rows(outgoing, QStringLiteral("SELECT UNICKID, NAME FROM RECORDS")),
              QStringList{QStringLiteral("LOCAL|Changed here")});
    // A part with only some of the tables still moves the export point.
    EXPECT_DOUBLE_EQ(Value(QStringLiteral("SELECT LASTEXPORT FROM OPTIONS")).toDouble(), kNoon);

    // Nothing changed since: the next part sends nothing out.
    const QString second = NewPart(QStringLiteral("second.s3db"));
    // The export point now at kNoon covers LOCAL, so a second merge has nothing to send and
    // reports an empty path.
    EXPECT_TRUE(Merge(second).OutgoingPart.isEmpty());
}

// A destination saved on another device (inserted, then updated, as the
// editor stores it) travels in the part that device's save writes: built
// aside, synced and renamed, and read back whole by the merge here.
TEST_F(PartMergeTest, ASavedDestinationArrivesThroughThePartItsSaveWrote)
{
    // A second vault with the current schema plays the other device.
    TSqliteConnection other;
    other.Open(Home.Root() + QStringLiteral("/other-device.s3db"));
    UserSchema::CreateCurrent(other);
    // Emptying RECORDS and setting LASTEXPORT to 45000 leaves the insert at 45000.25 and the
    // update at 45000.5 as the only changes after the export point, so the part holds this one
    // destination.
    other.Exec(QStringLiteral("DELETE FROM RECORDS"));
    other.Exec(QStringLiteral("UPDATE OPTIONS SET LASTEXPORT = 45000"));
    const QString otherParts = Home.Root() + QStringLiteral("/other-device-parts");

    TDestinationRow row;
    row.Name = QStringLiteral("Forum");
    row.UnickID = QStringLiteral("TRAVELLER");
    row.GroupId = 2;
    row.Pos = 7;
    row.Script = Script(row.UnickID, false, QStringLiteral("https://forum.example/login"));
    // The insert and then the update use different names and addresses; finding the second ones
    // here shows the part carries the row as it stands after the update.
    const int id = InsertDestination(other, row, 45000.25);
    row.Name = QStringLiteral("Forum, renamed");
    row.Script = Script(row.UnickID, false, QStringLiteral("https://forum.example/signin"));
    ASSERT_TRUE(UpdateDestination(other, id, row, 45000.5));
    // The writer's clock reads 45000.75, after both saves.
    const TSyncPartReport written = TSyncPartWriter(other, otherParts, [] { return 45000.75; }).Write();
    ASSERT_TRUE(written.Written());
    // Exactly one file in the parts folder, under the reported name: nothing built aside is left
    // over.
    EXPECT_EQ(QDir(otherParts).entryList(QDir::Files), QStringList{QFileInfo(written.FileName).fileName()});

    // The user carries the part over.
    const QString carried = ImportFolder() + QLatin1Char('/') + QFileInfo(written.FileName).fileName();
    ASSERT_TRUE(QFile::copy(written.FileName, carried));
    ASSERT_EQ(ImportSyncSingleFile(carried), TSyncPartOutcome::spMerged);
    // Group 2 and position 7 arrive unchanged because no destination stands in their way here.
    EXPECT_EQ(Rows(QStringLiteral("SELECT NAME, UNICKID, GROUPID, POS FROM RECORDS")),
              QStringList{QStringLiteral("Forum, renamed|TRAVELLER|2|7")});
    const QString script = DecryptStoredScript(Value(QStringLiteral("SELECT COMMANDTEXT FROM RECORDS")).toString(), {}, 1);
    // The stored script is decrypted and has to hold the address from the update, not the one from
    // the insert.
    EXPECT_TRUE(script.contains(QLatin1String("https://forum.example/signin"))) << script.toStdString();
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
}

TEST_F(PartMergeTest, TheImportFolderIsListedAndTheUserAsked)
{
    std::vector<QString> asked;
    // Returns a callback that records each question asked and gives the same answer every time.
    const auto answer = [&asked](bool yes) {
        return [&asked, yes](const QString& question) {
            asked.push_back(question);
            return yes;
        };
    };
    // No folder: nothing asked, nothing shown.
    QDir(AppPaths::DataSubFolder(QLatin1String(DataFolders::SyncPartsImport))).removeRecursively();
    ImportSyncFiles(answer(true));
    EXPECT_TRUE(asked.empty());

    // An upper-case extension still counts as a part, while c.txt is ignored: the question counts
    // two files.
    const QString upper = NewPart(QStringLiteral("A.S3DB"));
    const QString lower = NewPart(QStringLiteral("b.s3db"));
    const QString other = ImportFolder() + QStringLiteral("/c.txt");
    QFile(other).open(QIODevice::WriteOnly);
    // Answering no must leave both parts in place, though the import list still names them.
    ImportSyncFiles(answer(false));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], QStringLiteral("Found 2 files for sync. Proceed?"));
    QStringList listed = ImportList();
    listed.sort();
    EXPECT_EQ(listed, (QStringList{upper, lower}));
    EXPECT_TRUE(QFile::exists(upper) && QFile::exists(lower)); // No leaves every part

    // Answering yes merges and deletes both parts and leaves the text file alone.
    ImportSyncFiles(answer(true));
    EXPECT_FALSE(QFile::exists(upper));
    EXPECT_FALSE(QFile::exists(lower));
    EXPECT_TRUE(QFile::exists(other));
    EXPECT_TRUE(Errors.isEmpty());

    // An empty folder asks nothing either.
    asked.clear();
    // With only non-part files gone, the folder is empty and nothing is asked.
    QFile::remove(other);
    ImportSyncFiles(answer(true));
    EXPECT_TRUE(asked.empty());
}

TEST_F(PartMergeTest, TheQuestionIsTheSharedQuestionWindow)
{
    const QString part = NewPart();
    QString shown;
    // A zero-delay timer fires once the question window's event loop runs, so the test can read
    // the window's text and close it.
    QTimer::singleShot(0, [&shown] {
        auto* dialog = qobject_cast<TDialogForm*>(DialogForm.data());
        ASSERT_NE(dialog, nullptr);
        shown = dialog->TextLabel()->text();
        // Ends the window with result 7; the part still exists afterwards, so that result is not
        // taken as yes.
        dialog->done(7);
    });
    // Without a callback the question goes to the shared question window.
    ImportSyncFiles();
    // One file gives the singular "file" in the question.
    EXPECT_EQ(shown, QStringLiteral("Found 1 file for sync. Proceed?"));
    EXPECT_TRUE(QFile::exists(part));
}

// A sync merge can bring more destinations than the ten groups hold (ten
// times 1000 positions). The merged ones take the positions they came with,
// as an insert takes them: the destinations there move down, and those
// that find no free position any more are stored without a place (position
// 0), as are the merged ones without a position; the list's builds write
// nothing after the merge, and the search finds every destination.
TEST_F(PartMergeTest, DestinationsBeyondTheGroupsPositionsAreStoredWithoutAPlaceOnce)
{
    // This device's own: every position of the ten groups taken.
    User().Exec(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 9999) "
        "INSERT INTO RECORDS (NAME, GROUPID, POS, UNICKID, LASTUPDATED, COMMANDTEXT, COMMANDTEXT2, CT2ENCRYPTED) "
        "SELECT printf('Here %05d', i), i % 10, i / 10 + 1, printf('HERE%d', i), 45000.5, '', '', 1 FROM n"));
    // The other device's: 30 new ones on positions of group 0, 10 without a
    // position in group 6.
    const QString path = NewPart();
    // Thirty part rows come for positions 1 to 30 of group 0, and ten come for group 6 with
    // position 0.
    InPart(path, [&](TSqliteConnection& part) {
        for (int j = 0; j < 40; ++j) {
            const QString unickId = QStringLiteral("THERE%1").arg(j);
            part.Exec(QStringLiteral("INSERT INTO RECORDS (NAME, COMMENT, COMMANDTEXT, COMMANDTEXT2, CT2ENCRYPTED, "
                                     "DATECREATED, EXPIREDATA, ISDELETED, ISDEFAULT, POS, GROUPID, UNICKID, LASTUPDATED) "
                                     "VALUES (:NAME, '', :CT, :CT, 1, 45000.25, 0, 0, 0, :POS, :G, :U, 45000.75)"),
                      {{QStringLiteral("NAME"), QStringLiteral("There %1").arg(j, 2, 10, QLatin1Char('0'))},
                       {QStringLiteral("CT"), EncryptStoredScript(Script(unickId)).CommandText},
                       {QStringLiteral("POS"), j < 30 ? j + 1 : 0},
                       {QStringLiteral("G"), j < 30 ? 0 : 6},
                       {QStringLiteral("U"), unickId}});
        }
    });
    // All forty are added, since none of their identities exist here.
    EXPECT_EQ(Merge(path).Stats.records_adden, 40);
    ASSERT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM RECORDS")).toInt(), 10040);

    // The groups are loaded after the merge, so what they hold is what the merge stored.
    TGroupsManager& groups = Model::GroupManager();
    groups.LoadFromDB(User());
    // total_changes() counts the rows changed on this connection since it opened; an unchanged
    // count proves that building the lists wrote nothing.
    const auto changes = [this] { return Value(QStringLiteral("SELECT total_changes()")).toLongLong(); };
    const qint64 beforeFirstBuild = changes();
    // In group 0 the thirty merged rows fill rows 0 to 29, and row r from 30 on shows "Here"
    // number 10*(r-30), so row 999 shows Here 09690; in group 6 row r shows number 10*r+6.
    for (const int group : {0, 6}) {
        SCOPED_TRACE(group);
        const TPathsList list = TPathsList::ForGroup(groups, group, User());
        ASSERT_EQ(list.Count(), 1000);
        const int merged = group == 0 ? 30 : 0;
        for (int row = 0; row < list.Count(); ++row)
            ASSERT_EQ(PathCells::NameOf(list.Cell(row)),
                      row < merged ? QStringLiteral("There %1").arg(row, 2, 10, QLatin1Char('0'))
                                   : QStringLiteral("Here %1").arg(10 * (row - merged) + group, 5, 10, QLatin1Char('0')))
                << row;
    }
    // Group 0's thirty displaced local rows have no place any more, and group 6's ten merged rows
    // came without one.
    EXPECT_EQ(groups.GetGroups(0).NoPlaceRecs.size(), 30);
    EXPECT_EQ(groups.GetGroups(6).NoPlaceRecs.size(), 10);
    // Those thirty are Here 09700 to Here 09990, the last of group 0 before the merged rows pushed
    // them down.
    EXPECT_EQ(Rows(QStringLiteral("SELECT COUNT(*) FROM RECORDS WHERE POS = 0 AND GROUPID = 0 AND UNICKID LIKE 'HERE%' "
                                  "AND NAME >= 'Here 09700'")),
              QStringList{QStringLiteral("30")});
    // Every placeless merged row in group 6 stores POS as the integer 0, not NULL or text.
    EXPECT_EQ(Rows(QStringLiteral("SELECT DISTINCT typeof(POS) || ':' || POS FROM RECORDS WHERE UNICKID LIKE 'THERE%' "
                                  "AND GROUPID = 6")),
              QStringList{QStringLiteral("integer:0")});
    EXPECT_EQ(changes() - beforeFirstBuild, 0); // the merge placed them

    // Later builds take the rows as they lie and write nothing.
    const qint64 afterFirstBuild = changes();
    // A second build of group 0 finds the same thousand rows and changes none.
    EXPECT_EQ(TPathsList::ForGroup(groups, 0, User()).Count(), 1000);
    EXPECT_EQ(changes(), afterFirstBuild);

    // The search finds them, in every group.
    TSearchIndex index;
    index.Load(User());
    // The index holds all 10040 destinations, those without a place included.
    EXPECT_EQ(index.Count(), 10040);
    // "there 3" matches There 30 to There 39, the ten group 6 rows without a place, so the search
    // reaches rows that no list shows.
    EXPECT_EQ(TPathsList::ForSearch(index, QStringLiteral("there 3"), User()).Count(), 10);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
}
