#pragma once
#include <QString>

namespace qm {

// One payment or identity card as the program holds it: every text in
// clear (decrypted). Id -1 stands for a card not yet stored.
struct TCardRecords {
    int Id = -1;
    int Pos = 0;          // sort key of the list (CARDS.POS)
    QString Issued;       // issuer ("Issued by")
    QString CardName;     // the user's own label for the card
    QString ProcBy;       // card processor ("Processed by")
    QString Brand;        // brand or type of the card
    QString Name;         // name on the card
    QString No;           // card number: digits only
    QString CVV;          // security code: digits only, at most 6
    QString ExpDate;      // expiry as typed, "mm/yy"
    QString Note;         // free notes
    double LastUpdated = 0; // time of the last save (day number)
    QString UnickID;      // synchronisation identity, written once on insert
    // A text column of the row could not be decrypted (a damaged or foreign
    // value); that field reads as empty.
    bool Damaged = false;

    bool IsNew() const { return Id == -1; }
};

} // namespace qm
