#include "PictureBytes.h"
#include "SyncFixture.h"
#include "core/cipher/TextCipher.h"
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
        SyncFixture::SetUp();
        PutDestination(User(), QStringLiteral("LOCAL"), QStringLiteral("Mine"), 44000.5);
    }
    TSyncPartResult Merge(const QString& path)
    {
        TSqliteConnection part;
        part.Open(path, TSqliteConnection::TOpenMode::ReadOnlyForeign);
        return TSyncPartMerge(User(), part, OutgoingFolder(), [] { return kNoon; }).Run();
    }
};

} // namespace

TEST_F(RowRefusalTest, ARowOutOfRangeIsRefusedAndTheRestMerged)
{
    const QString ct = EncryptStoredScript(Script(QStringLiteral("BAD"))).CommandText;
    const struct {
        const char* name;
        QString sql; // spoils the part's row BAD (or adds a row to another table)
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        User().Exec(QStringLiteral("DELETE FROM RECORDS WHERE UNICKID <> 'LOCAL'"));
        User().Exec(QStringLiteral("DELETE FROM CARDS"));
        const QString path = NewPart();
        PutDestinationIn(path, QStringLiteral("GOOD"), QStringLiteral("Good"), 45000.75);
        PutDestinationIn(path, QStringLiteral("BAD"), QStringLiteral("Bad"), 45000.75);
        const QString foreign = EncryptText(Script(QStringLiteral("BAD")), QStringLiteral("ANOTHER_PHRASE_1"));
        ExecIn(path, c.sql, c.sql.contains(QLatin1String(":X")) ? QVariantMap{{QStringLiteral("X"), foreign}} : QVariantMap{});
        const QString firstName = Value(QStringLiteral("SELECT IFNULL(FIRSTNAME, '') FROM OPTIONS")).toString();

        const TSyncPartResult result = Merge(path);
        ASSERT_EQ(result.RefusedRows.size(), 1) << result.RefusedRows.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(result.RefusedRows.first().startsWith(QLatin1String(c.reason)))
            << result.RefusedRows.first().toStdString();
        const QStringList merged = Rows(QStringLiteral("SELECT UNICKID FROM RECORDS ORDER BY UNICKID"));
        EXPECT_TRUE(merged.contains(QStringLiteral("GOOD")));
        EXPECT_TRUE(merged.contains(QStringLiteral("LOCAL")));
        EXPECT_EQ(merged.contains(QStringLiteral("BAD")), c.sql.startsWith(QLatin1String("INSERT")));
        EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM CARDS")).toInt(), 0);
        EXPECT_EQ(Value(QStringLiteral("SELECT IFNULL(FIRSTNAME, '') FROM OPTIONS")).toString(), firstName);
        QFile::remove(path);
    }
}

TEST_F(RowRefusalTest, AnInfiniteStampNeitherReplacesADestinationNorBlocksLaterParts)
{
    const QString first = NewPart(QStringLiteral("1.s3db"));
    PutDestinationIn(first, QStringLiteral("LOCAL"), QStringLiteral("Taken over"), 45000.75);
    ExecIn(first, QStringLiteral("UPDATE RECORDS SET LASTUPDATED = 9e999"));
    const QString second = NewPart(QStringLiteral("2.s3db"));
    PutDestinationIn(second, QStringLiteral("LOCAL"), QStringLiteral("Renamed there"), 45000.75);

    // Through the program's road: both parts count as merged and go.
    EXPECT_EQ(ImportSyncSingleFile(first), TSyncPartOutcome::spMerged);
    EXPECT_EQ(Rows(QStringLiteral("SELECT NAME FROM RECORDS")), QStringList{QStringLiteral("Mine")});
    EXPECT_EQ(ImportSyncSingleFile(second), TSyncPartOutcome::spMerged);
    EXPECT_EQ(Rows(QStringLiteral("SELECT NAME FROM RECORDS")), QStringList{QStringLiteral("Renamed there")});
    EXPECT_FALSE(QFile::exists(first));
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
}

TEST_F(RowRefusalTest, APartWithMorePicturesThanAPartMayHoldIsRefusedWhole)
{
    const QString path = NewPart();
    PutDestinationIn(path, QStringLiteral("GOOD"), QStringLiteral("Good"), 45000.75);
    ExecIn(path, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5001) "
                                "INSERT INTO USERIMAGE (IMG, UNICKID) SELECT X'00', 'P' || i FROM n"));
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
    EXPECT_TRUE(Errors[0].contains(QLatin1String("its pictures hold more than 1024 million pixels together")))
        << Errors[0].toStdString();
}
