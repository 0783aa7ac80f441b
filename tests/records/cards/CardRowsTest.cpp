/*
 * Tests the card row store over the fixture's database. Insert writes every text column encrypted,
 * keeps only the digits of the number, gives the row a 32-character identity and records the time
 * passed in. Read decrypts a row into a record; a value that fails to decrypt comes back empty and
 * marks the record Damaged. Update, UpdateListFields and Delete return how many rows they changed.
 * ReadAll and ReadIssuers list the rows by position.
 */
#include "../main/RecordsFixture.h"
#include "SqlRows.h"
#include "core/LogFile.h"
#include "records/cards/CardRows.h"

#include <QDate>
#include <QFile>

using namespace qm;

namespace {

class CardRowsTest : public test::TRecordsTest {
protected:
    // Every field holds distinct text. The number has blanks, so the test can check that only its
    // digits are stored. Quotes and an apostrophe are in the name and the note.
    static TCardRecords Sample()
    {
        TCardRecords c;
        c.Pos = 3;
        c.Issued = QStringLiteral("First Bank");
        c.CardName = QStringLiteral("Travel card");
        c.ProcBy = QStringLiteral("Visa");
        c.Brand = QStringLiteral("Credit");
        c.Name = QStringLiteral("Ann O'Neil");
        c.No = QStringLiteral("4111 1111 1111 1111");
        c.CVV = QStringLiteral("123");
        c.ExpDate = QStringLiteral("12/34");
        c.Note = QStringLiteral("PIN at home, \"blue\" folder");
        return c;
    }
    // Reads a column as stored, without decrypting it. The column name is put into the SQL with
    // arg because it cannot be bound; the id is bound.
    QString Raw(int id, const QString& column)
    {
        return Db().QueryValue(QStringLiteral("SELECT %1 FROM CARDS WHERE ID = :ID").arg(column),
                               {{QStringLiteral("ID"), id}})
            .toString();
    }
};

TEST_F(CardRowsTest, EveryTextColumnIsStoredEncryptedAndReadsBack)
{
    TCardRows rows(Db());
    const TCardRecords card = Sample();
    // The update time is passed in explicitly and comes back as LastUpdated.
    const int id = rows.Insert(card, 45000.5);

    const struct {
        const char* Column;
        QString Clear;
    } cases[] = {
        {"Issued", card.Issued}, {"PROCBY", card.ProcBy},   {"CARDNAME", card.CardName},
        {"Brand", card.Brand},   {"Name", card.Name},       {"No", QStringLiteral("4111111111111111")},
        {"CVV", card.CVV},       {"ExpDate", card.ExpDate}, {"Note", card.Note},
    };
    // Each stored value must differ from the clear text, must not contain it, and must decrypt to
    // it. For No, the clear text is the number's digits only.
    for (const auto& c : cases) {
        const QString stored = Raw(id, QLatin1String(c.Column));
        EXPECT_NE(stored, c.Clear) << c.Column;
        EXPECT_FALSE(stored.contains(c.Clear)) << c.Column;
        EXPECT_EQ(DecryptText(stored), c.Clear) << c.Column;
    }

    const auto back = rows.Read(id);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->Issued, card.Issued);
    EXPECT_EQ(back->CardName, card.CardName);
    EXPECT_EQ(back->ProcBy, card.ProcBy);
    EXPECT_EQ(back->Brand, card.Brand);
    EXPECT_EQ(back->Name, card.Name);
    EXPECT_EQ(back->No, QStringLiteral("4111111111111111"));
    EXPECT_EQ(back->CVV, card.CVV);
    EXPECT_EQ(back->ExpDate, card.ExpDate);
    EXPECT_EQ(back->Note, card.Note);
    EXPECT_EQ(back->Pos, 3);
    EXPECT_DOUBLE_EQ(back->LastUpdated, 45000.5);
    EXPECT_EQ(back->UnickID.size(), 32);
    EXPECT_FALSE(back->Damaged);
    // The next id has no row, so Read returns an empty optional.
    EXPECT_FALSE(rows.Read(id + 1).has_value());
}

TEST_F(CardRowsTest, EmptyFieldsAreStoredAsEmptyStrings)
{
    TCardRows rows(Db());
    TCardRecords card;
    card.Name = QStringLiteral("Only a name");
    const int id = rows.Insert(card, 45000);
    // The eight empty columns come back as seven separators, so every column is stored as an empty
    // string.
    EXPECT_EQ(test::Rows(Db(), QStringLiteral("SELECT Issued, PROCBY, CARDNAME, Brand, No, CVV, ExpDate, Note FROM CARDS")),
              QStringList{QStringLiteral("|||||||")});
    EXPECT_EQ(rows.Read(id)->Name, card.Name);
}

TEST_F(CardRowsTest, AnUpdateKeepsTheIdentityAndMovesTheTime)
{
    TCardRows rows(Db());
    TCardRecords card = Sample();
    card.Id = rows.Insert(card, 45000);
    // Read raw from UNICKID before the update, to be compared after it.
    const QString identity = Raw(card.Id, QStringLiteral("UNICKID"));

    card.Issued = QStringLiteral("Second Bank");
    card.Pos = 5;
    EXPECT_EQ(rows.Update(card, 45001.25), 1);
    const auto back = rows.Read(card.Id);
    EXPECT_EQ(back->UnickID, identity);
    EXPECT_EQ(back->Issued, QStringLiteral("Second Bank"));
    EXPECT_EQ(back->Pos, 5);
    EXPECT_DOUBLE_EQ(back->LastUpdated, 45001.25);

    // No row has id 999, so Update reports 0 changed.
    card.Id = 999;
    EXPECT_EQ(rows.Update(card, 45002), 0); // the row is gone: nothing changed
}

TEST_F(CardRowsTest, TheListsUpdateKeepsLabelAndNotes)
{
    TCardRows rows(Db());
    TCardRecords card = Sample();
    card.Id = rows.Insert(card, 45000);

    TCardRecords edited = card;
    edited.CardName.clear(); // the list has no fields for these
    edited.Note.clear();
    edited.CVV = QStringLiteral("999");
    // UpdateListFields writes CVV but leaves the stored label and note, even though both are empty
    // in edited.
    EXPECT_EQ(rows.UpdateListFields(edited, 45001), 1);
    const auto back = rows.Read(card.Id);
    EXPECT_EQ(back->CardName, card.CardName);
    EXPECT_EQ(back->Note, card.Note);
    EXPECT_EQ(back->CVV, QStringLiteral("999"));
}

TEST_F(CardRowsTest, ListingsComeByPositionAndStopAtTheLimit)
{
    TCardRows rows(Db());
    // The rows are inserted out of order, C, A, B with positions 2, 0, 1, so ordering by Pos gives
    // A, B, C.
    for (const auto& [issuer, pos] : {std::pair{"C", 2}, std::pair{"A", 0}, std::pair{"B", 1}}) {
        TCardRecords c;
        c.Issued = QLatin1String(issuer);
        c.Pos = pos;
        rows.Insert(c, 45000);
    }
    QStringList all;
    for (const TCardRecords& c : rows.ReadAll())
        all << c.Issued;
    EXPECT_EQ(all, (QStringList{"A", "B", "C"}));
    // A limit of 2 returns only the first two by position.
    EXPECT_EQ(rows.ReadAll(2).size(), 2u);
    QStringList issuers;
    for (const TCardListEntry& e : rows.ReadIssuers())
        issuers << e.Issued;
    EXPECT_EQ(issuers, all);
}

TEST_F(CardRowsTest, ADamagedValueReadsEmptyAndNeverReachesTheLog)
{
    TCardRows rows(Db());
    TCardRecords card = Sample();
    const int id = rows.Insert(card, 45000);
    // a text of another pass phrase that does not decode here
    QString foreign;
    // Tries "phrase 0", "phrase 1" and so on, stopping at the first text for which DecryptText
    // throws under this vault's phrase.
    for (int i = 0; foreign.isEmpty(); ++i) {
        const QString candidate = EncryptText(QString(40, QLatin1Char('z')), QStringLiteral("phrase %1").arg(i));
        try {
            DecryptText(candidate);
        } catch (const std::exception&) {
            foreign = candidate;
        }
    }
    // CVV and Issued both get the foreign text; the other columns keep their valid values.
    Db().Exec(QStringLiteral("UPDATE CARDS SET CVV = :V, Issued = :V WHERE ID = :ID"),
              {{QStringLiteral("V"), foreign}, {QStringLiteral("ID"), id}});

    const auto back = rows.Read(id);
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(back->Damaged);
    EXPECT_TRUE(back->CVV.isEmpty());
    EXPECT_TRUE(back->Issued.isEmpty());
    EXPECT_EQ(back->Name, card.Name); // the other fields still read
    EXPECT_EQ(back->No, QStringLiteral("4111111111111111"));
    // ReadIssuers still lists the damaged row, with an empty issuer.
    ASSERT_EQ(rows.ReadIssuers().size(), 1u);
    EXPECT_TRUE(rows.ReadIssuers().front().Issued.isEmpty());

    QFile log(LogFilePath(QDate::currentDate()));
    // Checked only if today's log opens: neither the card number nor the foreign text may appear
    // in it.
    if (log.open(QIODevice::ReadOnly)) {
        const QString text = QString::fromUtf8(log.readAll());
        EXPECT_FALSE(text.contains(QStringLiteral("4111111111111111")));
        EXPECT_FALSE(text.contains(foreign));
    }
}

TEST_F(CardRowsTest, DeleteRemovesTheRow)
{
    TCardRows rows(Db());
    const int id = rows.Insert(Sample(), 45000);
    EXPECT_EQ(rows.Delete(id), 1);
    // The row is already gone, so the second Delete changes nothing.
    EXPECT_EQ(rows.Delete(id), 0);
    EXPECT_TRUE(rows.ReadAll().empty());
}

TEST_F(CardRowsTest, StoredNumberKeepsDigitsOnly)
{
    // Leading and trailing blanks, inner blanks and a dash are all removed; an empty number stays
    // empty.
    EXPECT_EQ(TCardRows::StoredNumber(QStringLiteral(" 4111 1111-1111 1111 ")), QStringLiteral("4111111111111111"));
    EXPECT_EQ(TCardRows::StoredNumber(QString()), QString());
}

} // namespace
