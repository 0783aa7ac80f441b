/*
 * Checks how a sync part merge treats values the vault cannot take. A row with an out-of-range
 * number, a non-finite or impossible time stamp, a value of the wrong kind, an over-long text, a
 * bad script or a picture that is too big or does not decode is left out on its own and named,
 * while the part's other rows merge. Each test builds part files with SyncFixture helpers and
 * spoils them with SQL. It then runs either TSyncPartMerge directly through Merge and reads
 * RefusedRows, or runs ImportSyncSingleFile and reads the fixture's Errors and whether the file is
 * gone. Limits on a whole part, such as its count of pictures or their pixels together, refuse the
 * part whole instead, and the last two tests check this by comparing Dump before and after.
 */
#include "PictureBytes.h"
#include "SyncFixture.h"
#include "TimeZone.h"
#include "core/cipher/TextCipher.h"
#include "core/sync/SyncLimits.h"
#include "exchange/sync/SyncImport.h"
#include "exchange/sync/SyncPartMerge.h"

#include <QFile>
#include <functional>

using namespace qm;
using namespace qm::test;

namespace {

// Parts holding one good destination and one row whose values the vault
// cannot take: the row is refused, named in the log, and the rest merged.
class RowRefusalTest : public SyncFixture {
protected:
    void SetUp() override
    {
        // The base setup runs first, since the vault it prepares is where the destination below is
        // put.
        SyncFixture::SetUp();
        // LOCAL is a destination the vault already holds. Its stamp 44000.5 lies below the
        // 45000.75 the parts use, and the third test shows a part's LOCAL at that stamp replacing
        // the name Mine.
        PutDestination(User(), QStringLiteral("LOCAL"), QStringLiteral("Mine"), 44000.5);
    }
    // Runs the merge of one part directly, not through the import path, so the part file stays
    // where it is and refusals come back only in the result's RefusedRows.
    TSyncPartResult Merge(const QString& path)
    {
        TSqliteConnection part;
        part.Open(path, TSqliteConnection::TOpenMode::ReadOnlyForeign);
        // The clock is a lambda returning kNoon, so checks against the computer's clock, such as a
        // stamp a century ahead or before 1970, give the same answer whenever the test runs.
        return TSyncPartMerge(User(), part, OutgoingFolder(), [] { return kNoon; }).Run();
    }
};

} // namespace

// Each case spoils exactly one row and expects that row alone to be refused, with a message that
// begins with the case's reason.
TEST_F(RowRefusalTest, ARowOutOfRangeIsRefusedAndTheRestMerged)
{
    const QString ct = EncryptStoredScript(Script(QStringLiteral("BAD"))).CommandText;
    const struct {
        const char* name;
        QString sql; // spoils the part's row BAD (or adds a row to another table)
        // reason is matched as a prefix, so a case may give only the start of the message, as
        // "lies outside" for the card at 2^40, and leave out what follows, such as the
        // destination's name.
        const char* reason;
    } cases[] = {
        {"group 10", QStringLiteral("UPDATE RECORDS SET GROUPID = 10 WHERE UNICKID = 'BAD'"),
         "RECORDS row 2, column GROUPID: 10 lies outside 0..9"},
        {"group -1", QStringLiteral("UPDATE RECORDS SET GROUPID = -1 WHERE UNICKID = 'BAD'"),
         "RECORDS row 2, column GROUPID: -1 lies outside 0..9"},
        {"position 1001", QStringLiteral("UPDATE RECORDS SET POS = 1001 WHERE UNICKID = 'BAD'"),
         "RECORDS row 2, column POS: 1001 lies outside 0..1000"},
        {"position 2^32+1", QStringLiteral("UPDATE RECORDS SET POS = 4294967297 WHERE UNICKID = 'BAD'"),
         "RECORDS row 2, column POS: 4294967297 lies outside 0..1000"},
        {"position 1e300", QStringLiteral("UPDATE RECORDS SET POS = 1e300 WHERE UNICKID = 'BAD'"),
         "RECORDS row 2, column POS: 1e+300 lies beyond every whole number the vault keeps"},
        {"an infinite time stamp", QStringLiteral("UPDATE RECORDS SET LASTUPDATED = 9e999 WHERE UNICKID = 'BAD'"),
         "RECORDS row 2, column LASTUPDATED: inf is not a finite number"},
        {"a time stamp past the year 9999",
         QStringLiteral("UPDATE RECORDS SET LASTUPDATED = 3000000 WHERE UNICKID = 'BAD'"),
         "RECORDS row 2, column LASTUPDATED: 3e+06 is not a date"},
        {"a creation date of -inf", QStringLiteral("UPDATE RECORDS SET DATECREATED = -9e999 WHERE UNICKID = 'BAD'"),
         "RECORDS row 2, column DATECREATED: -inf is not a finite number"},
        {"a stamp in UTC past the year 9999",
         QStringLiteral("UPDATE RECORDS SET LASTUPDATEDUTC = 3000000 WHERE UNICKID = 'BAD'"),
         "RECORDS row 2, column LASTUPDATEDUTC: 3e+06 is not a date"},
        {"a script that is not encrypted text",
         QStringLiteral("UPDATE RECORDS SET COMMANDTEXT = 'COMMAND=WEBURL', COMMANDTEXT2 = 'COMMAND=WEBURL' WHERE "
                        "UNICKID = 'BAD'"),
         "RECORDS row 2, column COMMANDTEXT: the script of \"Bad\" is not encrypted text of ours"},
        {"a script under another pass phrase",
         QStringLiteral("UPDATE RECORDS SET COMMANDTEXT = :X, COMMANDTEXT2 = :X WHERE UNICKID = 'BAD'"),
         "RECORDS row 2, column COMMANDTEXT: the script of \"Bad\" is not encrypted text of ours"},
        {"a card stamped inf",
         QStringLiteral("INSERT INTO CARDS (NAME, UNICKID, POS, LASTUPDATED) VALUES ('card', 'C', 1, 9e999)"),
         "CARDS row 1, column LASTUPDATED: inf is not a finite number"},
        {"a card at 2^40", QStringLiteral("INSERT INTO CARDS (NAME, UNICKID, POS, LASTUPDATED) VALUES ('card', 'C', "
                                          "1099511627776, 45000.5)"),
         "CARDS row 1, column POS: 1099511627776 lies outside"},
        {"personal information born at inf",
         QStringLiteral("INSERT INTO OPTIONS (FIRSTNAME, LASTUPDATED, DOB) VALUES ('Part', 45000.9, 9e999)"),
         "OPTIONS row 1, column DOB: inf is not a finite number"},
        // A value of another kind than its column's is one row's fault too.
        {"a word where a time stamp belongs",
         QStringLiteral("UPDATE RECORDS SET LASTUPDATED = 'yesterday' WHERE UNICKID = 'BAD'"),
         "RECORDS row 2, column LASTUPDATED: a text where a number belongs (the destination \"Bad\")"},
        {"a fraction where a whole number belongs", QStringLiteral("UPDATE RECORDS SET POS = 2.5 WHERE UNICKID = 'BAD'"),
         "RECORDS row 2, column POS: 2.5 where a whole number belongs"},
        {"binary data where a text belongs",
         QStringLiteral("INSERT INTO OPTIONS (FIRSTNAME, LASTUPDATED) VALUES (X'00FF', 45000.9)"),
         "OPTIONS row 1, column FIRSTNAME: binary data where a text belongs"},
        {"a picture of 30000 x 30000",
         QStringLiteral("INSERT INTO USERIMAGE (IMG, UNICKID, DATECREATED) VALUES (:HUGE, 'BIG', 45000.5)"),
         "USERIMAGE row 1, column IMG: the picture is 30000 x 30000 pixels"},
        {"a picture that does not decode",
         QStringLiteral("INSERT INTO SPLASHIMAGES (IMG, TYPE_USER, UNICKID, LASTUPDATED) VALUES (X'00112233', 1, 'S', "
                        "45000.5)"),
         "SPLASHIMAGES row 1, column IMG: not a picture in a known format"},
        {"a new destination whose script's service block does not read",
         QStringLiteral("UPDATE RECORDS SET COMMANDTEXT = :MALFORMED, COMMANDTEXT2 = :MALFORMED WHERE UNICKID = 'BAD'"),
         "RECORDS row 2, column COMMANDTEXT: the script of \"Bad\" is malformed"},
        // Each table's change stamp is checked as a destination's is.
        {"a card without a time stamp", QStringLiteral("INSERT INTO CARDS (NAME, UNICKID, POS) VALUES ('card', 'C', 1)"),
         "CARDS row 1, column LASTUPDATED: no time stamp"},
        {"an own face stamped at the end of the year 9999",
         QStringLiteral("INSERT INTO USERIMAGE (IMG, IMGTYPE, UNICKID, DATECREATED, DATECREATEDUTC) VALUES (:PNG, 0, "
                        "'F', 2958465.99999999, 2958465.99999999)"),
         "USERIMAGE row 1, column DATECREATEDUTC: 9999-12-31 23:59:59 UTC lies more than a century ahead of this "
         "computer's clock"},
        {"a cover picture stamped with a word",
         QStringLiteral("INSERT INTO SPLASHIMAGES (IMG, TYPE_USER, UNICKID, LASTUPDATED, LASTUPDATEDUTC) VALUES (:PNG, "
                        "1, 'S', 45000.5, 'soon')"),
         "SPLASHIMAGES row 1, column LASTUPDATEDUTC: a text where a number belongs"},
        {"personal information stamped in 1900",
         QStringLiteral("INSERT INTO OPTIONS (FIRSTNAME, LASTUPDATED, LASTUPDATEDUTC) VALUES ('Part', 2.5, 2.5)"),
         "OPTIONS row 1, column LASTUPDATEDUTC: 1900-01-01 12:00:00 UTC lies before 1970, before any clock's time"},
    };
    // The vault is reset to LOCAL alone, with no cards, each round, so a row merged in one case
    // cannot hide or fake the result of the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        User().Exec(QStringLiteral("DELETE FROM RECORDS WHERE UNICKID <> 'LOCAL'"));
        User().Exec(QStringLiteral("DELETE FROM CARDS"));
        const QString path = NewPart();
        // GOOD goes in first and BAD second, which is why messages about RECORDS name row 2; a row
        // added to another table is the first of its table, hence row 1.
        PutDestinationIn(path, QStringLiteral("GOOD"), QStringLiteral("Good"), 45000.75);
        PutDestinationIn(path, QStringLiteral("BAD"), QStringLiteral("Bad"), 45000.75);
        const QVariantMap values = {
            {QStringLiteral("X"), EncryptText(Script(QStringLiteral("BAD")), QStringLiteral("ANOTHER_PHRASE_1"))},
            // (a first step with parameters but no command)
            {QStringLiteral("MALFORMED"), EncryptText(QStringLiteral("\r\nISDEFAULT=1\r\n"))},
            {QStringLiteral("PNG"), Picture("PNG", qRgb(1, 2, 3))},
            {QStringLiteral("HUGE"), PngHeaderOnly(30000, 30000)}};
        // A value is bound only when its :name appears in the case's SQL, so the :X case gets X
        // alone and the INSERT of :HUGE gets HUGE alone.
        QVariantMap params;
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            if (c.sql.contains(QLatin1Char(':') + it.key()))
                params.insert(it.key(), it.value());
        ExecIn(path, c.sql, params);
        // Read before the merge, so the check further down proves that a refused OPTIONS row left
        // the vault's personal information as it was.
        const QString firstName = Value(QStringLiteral("SELECT IFNULL(FIRSTNAME, '') FROM OPTIONS")).toString();

        const TSyncPartResult result = Merge(path);
        // The failure message joins every refusal, so a case that refuses more than one row shows
        // which rows they were.
        ASSERT_EQ(result.RefusedRows.size(), 1) << result.RefusedRows.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(result.RefusedRows.first().startsWith(QLatin1String(c.reason)))
            << result.RefusedRows.first().toStdString();
        const QStringList merged = Rows(QStringLiteral("SELECT UNICKID FROM RECORDS ORDER BY UNICKID"));
        EXPECT_TRUE(merged.contains(QStringLiteral("GOOD")));
        EXPECT_TRUE(merged.contains(QStringLiteral("LOCAL")));
        // BAD reaches the vault only in the INSERT cases, where the spoiled row belongs to another
        // table and BAD itself is sound; each UPDATE spoils BAD, which must then stay out.
        EXPECT_EQ(merged.contains(QStringLiteral("BAD")), c.sql.startsWith(QLatin1String("INSERT")));
        // Every card case inserts a card that is refused and the other cases add none, so the
        // count stays zero; the same holds for the pictures F and BIG and the cover picture S
        // checked below.
        EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM CARDS")).toInt(), 0);
        EXPECT_EQ(Value(QStringLiteral("SELECT IFNULL(FIRSTNAME, '') FROM OPTIONS")).toString(), firstName);
        EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM USERIMAGE WHERE UNICKID IN ('F', 'BIG')")).toInt(), 0);
        EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM SPLASHIMAGES WHERE UNICKID = 'S'")).toInt(), 0);
        // Merge bypasses the import path, which is what removes merged parts in the other tests,
        // so the part file is deleted here by hand.
        QFile::remove(path);
    }
}

// A part of an older version holds local times: one at the end of the
// last year a date may have lies beyond it in UTC, west of Greenwich.
TEST_F(RowRefusalTest, ALocalTimeThatIsNoDateInUtcIsRefused)
{
    // With the local zone eleven hours behind UTC, 2958465.9 read as local time (21:36 on the last
    // day of 9999) lies past that day once turned into UTC, so the row is refused.
    TTimeZone zone("Pacific/Pago_Pago"); // UTC-11
    const QString path = NewPart();
    PutDestinationIn(path, QStringLiteral("GOOD"), QStringLiteral("Good"), 45000.75);
    PutDestinationIn(path, QStringLiteral("BAD"), QStringLiteral("Bad"), 2958465.9); // 31 December 9999, 21:36
    const TSyncPartResult result = Merge(path);
    ASSERT_EQ(result.RefusedRows.size(), 1) << result.RefusedRows.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(result.RefusedRows.first().startsWith(
        QLatin1String("RECORDS row 2, column LASTUPDATED: 2958465.9 is not a date in UTC")))
        << result.RefusedRows.first().toStdString();
    // Only GOOD arrives from the part; LOCAL is filtered out, being the vault's own.
    EXPECT_EQ(Rows(QStringLiteral("SELECT UNICKID FROM RECORDS WHERE UNICKID <> 'LOCAL' ORDER BY UNICKID")),
              QStringList{QStringLiteral("GOOD")});
}

TEST_F(RowRefusalTest, AnInfiniteStampNeitherReplacesADestinationNorBlocksLaterParts)
{
    const QString first = NewPart(QStringLiteral("1.s3db"));
    PutDestinationIn(first, QStringLiteral("LOCAL"), QStringLiteral("Taken over"), 45000.75);
    // With no WHERE clause this stamps every RECORDS row of the first part, which holds only
    // LOCAL, with an infinite value.
    ExecIn(first, QStringLiteral("UPDATE RECORDS SET LASTUPDATED = 9e999"));
    const QString second = NewPart(QStringLiteral("2.s3db"));
    PutDestinationIn(second, QStringLiteral("LOCAL"), QStringLiteral("Renamed there"), 45000.75);

    // Through the program's road: both parts count as merged and go; the
    // user is told which destination the first left out, and why.
    EXPECT_EQ(ImportSyncSingleFile(first), TSyncPartOutcome::spMerged);
    // The refused row did not replace the vault's LOCAL, which keeps the name Mine from SetUp.
    EXPECT_EQ(Rows(QStringLiteral("SELECT NAME FROM RECORDS")), QStringList{QStringLiteral("Mine")});
    EXPECT_EQ(ImportSyncSingleFile(second), TSyncPartOutcome::spMerged);
    // The second part's LOCAL, with a sound stamp newer than the vault's, does replace it.
    EXPECT_EQ(Rows(QStringLiteral("SELECT NAME FROM RECORDS")), QStringList{QStringLiteral("Renamed there")});
    // A part merged with a refused row still counts as done, so its file is removed from the
    // import folder.
    EXPECT_FALSE(QFile::exists(first));
    // Errors is not cleared between the two imports and holds one message, so the second part
    // reported nothing.
    EXPECT_EQ(Errors, QStringList{QStringLiteral("1.s3db was merged without one of its rows, which this vault does not "
                                                 "take:\n- RECORDS row 1, column LASTUPDATED: inf is not a finite "
                                                 "number (the destination \"Taken over\")")});
}

// A text over what a merge takes (a note pasted whole, a vault made by
// hand), or a time stamp that is missing, a word or far ahead, leaves out
// its row only: the other destinations of the part arrive, the user is told
// which destination stayed out and why, and the part is done (it leaves the
// import folder, not to be offered again). A text at the limit, in bytes of
// UTF-8, is merged.
TEST_F(RowRefusalTest, AValueThatCannotBeRightLeavesOutItsRowAndNamesIt)
{
    const qint64 limit = SyncLimits::MaxTextBytes;
    // Three bytes per letter: with a limit of 1048576, 349525 euro signs give 1048575 bytes, and
    // limit % 3 = 1 letter n brings the note to exactly 1048576.
    const QString euro(1, QChar(0x20AC)); // three bytes of UTF-8
    // Both stamp columns get the same value, so a case spoils the local stamp and the UTC stamp
    // together.
    const char* const stamps = "LASTUPDATED, LASTUPDATEDUTC";
    const struct {
        const char* name;
        const char* columns; // of the destination BAD, each set to the value
        QVariant value;
        const char* reason; // empty: merged
    } cases[] = {
        {"a note at the limit", "COMMENT", QString(limit, QLatin1Char('n')), ""},
        {"a note of three-byte letters at the limit", "COMMENT",
         euro.repeated(limit / 3) + QString(limit % 3, QLatin1Char('n')), ""},
        {"a note one byte over", "COMMENT", QString(limit + 1, QLatin1Char('n')),
         "RECORDS row 2, column COMMENT: a text of 1048577 bytes is longer than the 1048576 allowed (the destination "
         "\"Bad\")"},
        {"a pasted note of 1.2 MB", "COMMENT", QString(1200009, QLatin1Char('n')),
         "RECORDS row 2, column COMMENT: a text of 1200009 bytes is longer than the 1048576 allowed (the destination "
         "\"Bad\")"},
        {"a name over the limit", "NAME", QString(limit + 1, QLatin1Char('n')),
         "RECORDS row 2, column NAME: a text of 1048577 bytes is longer than the 1048576 allowed"},
        {"no time stamp", stamps, QVariant(), "RECORDS row 2, column LASTUPDATED: no time stamp (the destination \"Bad\")"},
        {"a word for a time stamp", stamps, QStringLiteral("yesterday"),
         "RECORDS row 2, column LASTUPDATEDUTC: a text where a number belongs (the destination \"Bad\")"},
        {"a time stamp at the end of the year 9999", stamps, 2958465.99999999,
         "RECORDS row 2, column LASTUPDATEDUTC: 9999-12-31 23:59:59 UTC lies more than a century ahead of this "
         "computer's clock (the destination \"Bad\")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        User().Exec(QStringLiteral("DELETE FROM RECORDS WHERE UNICKID <> 'LOCAL'"));
        Errors.clear();
        const QString path = NewPart();
        PutDestinationIn(path, QStringLiteral("GOOD"), QStringLiteral("Good"), 45000.75);
        PutDestinationIn(path, QStringLiteral("BAD"), QStringLiteral("Bad"), 45000.75);
        // LATER comes after BAD, so its arrival shows that refusing a row does not stop the rows
        // after it from merging.
        PutDestinationIn(path, QStringLiteral("LATER"), QStringLiteral("Later"), 45000.75);
        QStringList sets;
        // Each listed column is set to the one parameter :T, e.g. stamps gives "LASTUPDATED = :T,
        // LASTUPDATEDUTC = :T".
        for (const QString& column : QString::fromLatin1(c.columns).split(QStringLiteral(", ")))
            sets << column + QStringLiteral(" = :T");
        ExecIn(path, QStringLiteral("UPDATE RECORDS SET %1 WHERE UNICKID = 'BAD'").arg(sets.join(QStringLiteral(", "))),
               {{QStringLiteral("T"), c.value}});

        EXPECT_EQ(ImportSyncSingleFile(path), TSyncPartOutcome::spMerged);
        EXPECT_FALSE(QFile::exists(path));
        // An empty reason marks a case expected to merge in full.
        const bool merged = QLatin1String(c.reason).isEmpty();
        EXPECT_EQ(Rows(QStringLiteral("SELECT UNICKID FROM RECORDS ORDER BY UNICKID")),
                  merged ? QStringList({"BAD", "GOOD", "LATER", "LOCAL"}) : QStringList({"GOOD", "LATER", "LOCAL"}));
        if (merged) {
            EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
            // The merged cases name a single column, so selecting c.columns reads back one value,
            // compared as text with what was written.
            EXPECT_EQ(Value(QStringLiteral("SELECT %1 FROM RECORDS WHERE UNICKID = 'BAD'").arg(QLatin1String(c.columns)))
                          .toString(),
                      c.value.toString());
        } else {
            ASSERT_EQ(Errors.size(), 1);
            // Unlike RefusedRows in the first test, the message here must match whole: the heading
            // with the part's file name, then "- " and the reason.
            EXPECT_EQ(Errors[0], QStringLiteral("230316120000.s3db was merged without one of its rows, which this vault "
                                                "does not take:\n- ")
                                     + QLatin1String(c.reason));
        }
    }
}

// Rows of other tables over a limit are left out as well.
TEST_F(RowRefusalTest, ACardOverTheLimitLeavesOutTheCardOnly)
{
    const QString path = NewPart();
    PutDestinationIn(path, QStringLiteral("GOOD"), QStringLiteral("Good"), 45000.75);
    // C1's name is 2 * 1024 * 1024 = 2097152 bytes, twice the 1048576 limit; C2 in the same
    // statement is within it and must still arrive.
    ExecIn(path, QStringLiteral("INSERT INTO CARDS (NAME, UNICKID, POS, LASTUPDATED) VALUES (:N, 'C1', 1, 45000.5), "
                                "('kept', 'C2', 2, 45000.5)"),
           {{QStringLiteral("N"), QString(2 * 1024 * 1024, QLatin1Char('x'))}});
    EXPECT_EQ(ImportSyncSingleFile(path), TSyncPartOutcome::spMerged);
    EXPECT_EQ(Rows(QStringLiteral("SELECT UNICKID FROM RECORDS ORDER BY UNICKID")), (QStringList{"GOOD", "LOCAL"}));
    EXPECT_EQ(Rows(QStringLiteral("SELECT UNICKID FROM CARDS")), QStringList{"C2"});
    ASSERT_EQ(Errors.size(), 1);
    // The message names the column as Name, as the expected text spells it.
    EXPECT_TRUE(Errors[0].endsWith(
        QLatin1String("- CARDS row 1, column Name: a text of 2097152 bytes is longer than the 1048576 allowed")))
        << Errors[0].toStdString();
}

// A card's texts are stored encrypted: notes as long as the card editor
// takes make a stored text at the merge's limit, which merges; a byte more
// (a vault made by hand) leaves the card out.
TEST_F(RowRefusalTest, ACardsNotesAsLongAsTheEditorTakesMergeAndAByteMoreLeavesTheCardOut)
{
    // The longest plain note whose encrypted form still fits within the text limit; the loop tries
    // it and one character more.
    const qint64 longest = LongestTextEncryptedWithin(SyncLimits::MaxTextBytes);
    for (const qint64 bytes : {longest, longest + 1}) {
        SCOPED_TRACE(bytes);
        User().Exec(QStringLiteral("DELETE FROM CARDS"));
        Errors.clear();
        const QString path = NewPart();
        ExecIn(path, QStringLiteral("INSERT INTO CARDS (NAME, NOTE, UNICKID, POS, LASTUPDATED) VALUES (:N, :NOTE, 'C1', "
                                    "1, 45000.5)"),
               {{QStringLiteral("N"), EncryptText(QStringLiteral("Holder"))},
                {QStringLiteral("NOTE"), EncryptText(QString(bytes, QLatin1Char('n')))}});
        EXPECT_EQ(ImportSyncSingleFile(path), TSyncPartOutcome::spMerged);
        // Only the longest note merges; one more character gives no card and one error, yet the
        // part still counts as merged.
        const bool merged = bytes == longest;
        EXPECT_EQ(Rows(QStringLiteral("SELECT UNICKID FROM CARDS")), merged ? QStringList{"C1"} : QStringList());
        EXPECT_EQ(Errors.size(), merged ? 0 : 1);
    }
}

TEST_F(RowRefusalTest, APartWithMorePicturesThanAPartMayHoldIsRefusedWhole)
{
    const QString path = NewPart();
    PutDestinationIn(path, QStringLiteral("GOOD"), QStringLiteral("Good"), 45000.75);
    // The recursive CTE counts i from 1 to 5001 and inserts one picture per number, keyed P1 to
    // P5001, one more than the 5000 a part may hold.
    ExecIn(path, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5001) "
                                "INSERT INTO USERIMAGE (IMG, UNICKID) SELECT X'00', 'P' || i FROM n"));
    // The snapshot taken before the import is compared after it, showing that a part refused whole
    // changes nothing in the vault.
    const QString before = Dump();
    EXPECT_EQ(ImportSyncSingleFile(path), TSyncPartOutcome::spRefused);
    EXPECT_EQ(Dump(), before);
    ASSERT_EQ(Errors.size(), 1);
    EXPECT_TRUE(Errors[0].contains(QLatin1String("it holds 5001 pictures, more than the 5000 a part may hold")))
        << Errors[0].toStdString();
}

TEST_F(RowRefusalTest, APartWhosePicturesDeclareTooManyPixelsIsRefusedBeforeAnyIsDecoded)
{
    const QString path = NewPart();
    PutDestinationIn(path, QStringLiteral("GOOD"), QStringLiteral("Good"), 45000.75);
    // Each picture declares 30 million pixels (within the limit of one
    // picture); 35 of them are more than a part may hold.
    for (int i = 0; i < 35; ++i)
        ExecIn(path, QStringLiteral("INSERT INTO SPLASHIMAGES (IMG, TYPE_USER, UNICKID) VALUES (:IMG, 1, :U)"),
               {{QStringLiteral("IMG"), PngHeaderOnly(6000, 5000)}, {QStringLiteral("U"), QStringLiteral("S%1").arg(i)}});
    const QString before = Dump();
    EXPECT_EQ(ImportSyncSingleFile(path), TSyncPartOutcome::spRefused);
    EXPECT_EQ(Dump(), before);
    ASSERT_EQ(Errors.size(), 1);
    // 35 pictures of 6000 x 5000 declare 35 x 30,000,000 = 1,050,000,000 pixels, more than 1024
    // million, while 34 of them (1,020,000,000) would stay under the limit.
    EXPECT_TRUE(Errors[0].contains(QLatin1String("its pictures hold more than 1024 million pixels together")))
        << Errors[0].toStdString();
}
