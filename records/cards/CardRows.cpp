/*
 * Reads and writes the CARDS rows of one connection, decrypting each text column on the way out
 * and encrypting it on the way in. Every reader runs kSelect with its own tail (an order or an ID
 * filter) and turns each row into a TCardRecords through ReadRow. ReadRow calls Field once per
 * text column on the same record, so one failed decryption marks the whole card. The writers share
 * BindTexts for the text parameters. Store picks Insert or one of the two updates, stamps the
 * change through ChangeStamp::At and turns any exception into a logged message instead of
 * throwing.
 */
#include "records/cards/CardRows.h"

#include "core/Identity.h"
#include "core/LogFile.h"
#include "core/cipher/TextCipher.h"
#include "core/db/SqliteConnection.h"
#include "core/db/StoredTextReader.h"
#include "core/sync/ChangeStamp.h"

#include <stdexcept>

namespace qm {

namespace {

// Decrypts one stored field; a value that cannot be decrypted reads as
// empty and marks the card.
QString Field(const TSqliteStatement& st, const char* column, TCardRecords& card)
{
    const QString stored = st.Text(QLatin1String(column));
    // An empty stored value yields an empty field without decrypting and without marking the card.
    if (stored.isEmpty())
        return {};
    try {
        return DecryptText(stored);
    } catch (const std::exception&) {
        card.Damaged = true;
        return {};
    }
}

TCardRecords ReadRow(const TSqliteStatement& st)
{
    TCardRecords card;
    card.Id = int(st.Int(QStringLiteral("ID")));
    card.Pos = int(st.Int(QStringLiteral("POS")));
    card.Issued = Field(st, "Issued", card);
    card.ProcBy = Field(st, "PROCBY", card);
    card.CardName = Field(st, "CARDNAME", card);
    card.Brand = Field(st, "Brand", card);
    card.Name = Field(st, "Name", card);
    // The number goes through StoredNumber on reading as well, so a stored value with separators
    // still comes out as digits, e.g. "4111 1111" gives "41111111".
    card.No = TCardRows::StoredNumber(Field(st, "No", card));
    card.CVV = Field(st, "CVV", card);
    card.ExpDate = Field(st, "ExpDate", card);
    card.Note = Field(st, "Note", card);
    card.LastUpdated = st.Double(QStringLiteral("LASTUPDATED"));
    card.UnickID = st.Text(QStringLiteral("UNICKID"));
    // Checked once after every column is read, so a card with several damaged columns gives a
    // single log line naming its ID.
    if (card.Damaged)
        LogFileAdd(QStringLiteral("TCardRows: card %1 holds a value that cannot be decrypted").arg(card.Id));
    return card;
}

// No WHERE or ORDER BY here: ReadAll and Read each append their own.
const QString kSelect = QStringLiteral("SELECT ID, POS, Issued, PROCBY, CARDNAME, Brand, Name, No, CVV, ExpDate, Note, "
                                       "LASTUPDATED, UNICKID FROM CARDS");

// With withLabelAndNote false the CardName and Note parameters stay unbound, matching the list
// update's statement, which has none.
void BindTexts(TSqliteStatement& st, const TCardRecords& card, bool withLabelAndNote)
{
    st.BindText(QStringLiteral("Issued"), EncryptText(card.Issued));
    st.BindText(QStringLiteral("PROCBY"), EncryptText(card.ProcBy));
    st.BindText(QStringLiteral("Brand"), EncryptText(card.Brand));
    st.BindText(QStringLiteral("Name"), EncryptText(card.Name));
    st.BindText(QStringLiteral("No"), EncryptText(TCardRows::StoredNumber(card.No)));
    st.BindText(QStringLiteral("CVV"), EncryptText(card.CVV));
    st.BindText(QStringLiteral("ExpDate"), EncryptText(card.ExpDate));
    if (withLabelAndNote) {
        st.BindText(QStringLiteral("CardName"), EncryptText(card.CardName));
        st.BindText(QStringLiteral("Note"), EncryptText(card.Note));
    }
}

} // namespace

TCardRows::TCardRows(TSqliteConnection& db)
    : FDb(db)
{
}

// Only the ASCII digits 0 to 9 survive, e.g. "12 34-5" gives "12345"; a text without digits gives
// the empty string.
QString TCardRows::StoredNumber(const QString& text)
{
    QString digits;
    digits.reserve(text.size());
    for (QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
    return digits;
}

std::vector<TCardRecords> TCardRows::ReadAll(int limit) const
{
    std::vector<TCardRecords> cards;
    auto st = FDb.Prepare(kSelect + QStringLiteral(" ORDER BY POS, NAME"));
    // The limit is tested before Next, so no row beyond it is stepped to; limit 0 returns an empty
    // list, and any negative limit reads every row.
    while ((limit < 0 || int(cards.size()) < limit) && st.Next())
        cards.push_back(ReadRow(st));
    return cards;
}

std::optional<TCardRecords> TCardRows::Read(int id) const
{
    auto st = FDb.Prepare(kSelect + QStringLiteral(" WHERE ID = :ID"));
    st.BindInt(QStringLiteral("ID"), id);
    if (!st.Next())
        return std::nullopt;
    return ReadRow(st);
}

std::vector<TCardListEntry> TCardRows::ReadIssuers() const
{
    std::vector<TCardListEntry> entries;
    auto st = FDb.Prepare(QStringLiteral("SELECT ID, Issued FROM CARDS ORDER BY POS, NAME"));
    TStoredTextReader issuers; // the list reads one issuer a card: no text made of each stored one
    while (st.Next()) {
        TCardListEntry entry;
        // Columns by index, in the order of the SELECT above: 0 the ID, 1 the stored issuer.
        entry.Id = int(st.Int(0));
        const QString stored = issuers.Text(st, 1);
        try {
            entry.Issued = stored.isEmpty() ? QString() : DecryptText(stored);
        } catch (const std::exception&) {
            LogFileAdd(QStringLiteral("TCardRows: the issuer of card %1 cannot be decrypted").arg(entry.Id));
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

int TCardRows::Insert(const TCardRecords& card, double now)
{
    auto st = FDb.Prepare(QStringLiteral(
        "INSERT INTO CARDS (Issued, Brand, PROCBY, CardName, Name, No, CVV, ExpDate, Note, POS, LASTUPDATED, UNICKID) "
        "VALUES (:Issued, :Brand, :PROCBY, :CardName, :Name, :No, :CVV, :ExpDate, :Note, :POS, :LASTUPDATED, :UNICKID)"));
    BindTexts(st, card, true);
    st.BindInt(QStringLiteral("POS"), card.Pos);
    st.BindDouble(QStringLiteral("LASTUPDATED"), now);
    st.BindText(QStringLiteral("UNICKID"), GenerateNewID());
    st.Execute();
    // Read from the connection right after Execute, before anything else inserts on it.
    return int(FDb.LastInsertRowId());
}

int TCardRows::Update(const TCardRecords& card, double now)
{
    auto st = FDb.Prepare(QStringLiteral(
        "UPDATE CARDS SET Issued=:Issued, PROCBY=:PROCBY, CardName=:CardName, Brand=:Brand, Name=:Name, No=:No, "
        "CVV=:CVV, ExpDate=:ExpDate, Note=:Note, POS=:POS, LASTUPDATED=:LASTUPDATED WHERE ID=:ID"));
    BindTexts(st, card, true);
    st.BindInt(QStringLiteral("POS"), card.Pos);
    st.BindDouble(QStringLiteral("LASTUPDATED"), now);
    st.BindInt(QStringLiteral("ID"), card.Id);
    return st.Execute();
}

int TCardRows::UpdateListFields(const TCardRecords& card, double now)
{
    auto st = FDb.Prepare(QStringLiteral(
        "UPDATE CARDS SET Issued=:Issued, PROCBY=:PROCBY, Brand=:Brand, Name=:Name, No=:No, CVV=:CVV, "
        "ExpDate=:ExpDate, POS=:POS, LASTUPDATED=:LASTUPDATED WHERE ID=:ID"));
    BindTexts(st, card, false);
    st.BindInt(QStringLiteral("POS"), card.Pos);
    st.BindDouble(QStringLiteral("LASTUPDATED"), now);
    st.BindInt(QStringLiteral("ID"), card.Id);
    return st.Execute();
}

bool TCardRows::Store(TCardRecords& card, double now, TStoreColumns columns, QString* error)
{
    QString message;
    try {
        // never at or before the export point, or the change would not be sent
        now = ChangeStamp::At(FDb, now);
        if (card.IsNew()) {
            // card.Id changes only after Insert succeeds; when it throws, the card stays new (Id
            // -1), and a later Store inserts it again.
            card.Id = Insert(card, now);
            return true;
        }
        // A count of 0 (the row was deleted meanwhile) falls through to the message below rather
        // than counting as saved.
        if ((columns == scAll ? Update(card, now) : UpdateListFields(card, now)) > 0)
            return true;
        message = QStringLiteral("it is no longer in the vault.");
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what()); // SQLite's text: values are bound, never part of it
    }
    // Only the card's ID and the message are logged; for a failed insert the ID shown is -1.
    LogFileAdd(QStringLiteral("TCardRows.Store: card %1 not saved: %2").arg(card.Id).arg(message));
    if (error)
        *error = QStringLiteral("The card could not be saved: ") + message;
    return false;
}

int TCardRows::Delete(int id)
{
    return FDb.Exec(QStringLiteral("DELETE FROM CARDS WHERE ID = :ID"), {{QStringLiteral("ID"), id}});
}

} // namespace qm
