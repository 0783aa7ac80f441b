#pragma once
#include "records/cards/CardRecord.h"

#include <QString>
#include <optional>
#include <vector>

namespace qm {

class TSqliteConnection;

// One entry of the card list: the row and its decrypted issuer.
struct TCardListEntry {
    int Id = -1;
    QString Issued;
};

// The CARDS rows of a user database, read and written in clear: this class
// is the one place that knows how a card is stored.
//
// Stored form: the nine texts (Issued, PROCBY, CARDNAME, Brand, Name, No,
// CVV, ExpDate, Note) are encrypted texts under the built-in pass phrase
// (core/cipher/TextCipher.h), an empty text as the empty string; ID, POS,
// LASTUPDATED (a day number) and UNICKID are in clear. No holds the digits
// of the number only. UNICKID is made once, on insert, and no update
// changes it. Listings come in the order POS, then NAME (the stored,
// encrypted name: rows of one position come in an order that tells nothing
// about the names), the order every reader of the cards shares (the card
// list, the endpoint's form-fill reply).
//
// Reading never throws for a damaged text: the field reads as empty, the
// card is marked Damaged, and the log names the row (never a value).
// SQL failures throw TSqlError. No card text ever reaches the log or an
// error text.
//
// Threads: the object works on the connection it is given, which belongs
// to the calling thread (the UI thread gives the data module's connection,
// the endpoint's handlers their own). Writing a sync part after a save is
// the caller's follow-up (CreateSyncDB), not this class's.
class TCardRows {
public:
    explicit TCardRows(TSqliteConnection& db);

    // Every card, decrypted, in the list order; at most `limit` cards when
    // limit >= 0.
    std::vector<TCardRecords> ReadAll(int limit = -1) const;
    // One card by its ID; nothing when there is no such row.
    std::optional<TCardRecords> Read(int id) const;
    // The list entries (ID and decrypted issuer) in the list order: what a
    // list of cards shows, with one decryption per row.
    std::vector<TCardListEntry> ReadIssuers() const;

    // Inserts a new card with every text of `card` (No reduced to its
    // digits), its Pos, LASTUPDATED = now and a new UNICKID. Returns the
    // new row's ID.
    int Insert(const TCardRecords& card, double now);
    // Updates every text column, POS and LASTUPDATED = now of the row
    // card.Id; UNICKID stays. Returns the number of rows changed (0 when
    // the row is gone).
    int Update(const TCardRecords& card, double now);
    // The same, but CARDNAME and Note stay as stored (the card list has no
    // fields for them).
    int UpdateListFields(const TCardRecords& card, double now);
    // Which columns an update writes.
    enum TStoreColumns {
        scAll,       // every text column (the single-card window)
        scListFields // all but CARDNAME and Note (the card list)
    };
    // Inserts a new card (Id -1; card.Id then holds the new row's ID) or
    // updates the stored one, stamped now, or just after the export point
    // when now is not after it (ChangeStamp.h). False when the database refused or the row
    // is gone: error receives a message for the user (SQLite's text, never
    // a card value) and the log a line. Never throws for the database.
    bool Store(TCardRecords& card, double now, TStoreColumns columns, QString* error = nullptr);

    // Deletes the row; returns the number of rows deleted.
    int Delete(int id);

    // The digits of a card number as stored: every character but 0..9 removed.
    static QString StoredNumber(const QString& text);

private:
    TSqliteConnection& FDb;
};

} // namespace qm
