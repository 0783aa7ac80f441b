#pragma once
#include "bridge/match/DestinationMatches.h"

#include <QString>
#include <optional>

namespace qm {

class TSqliteConnection;

// One destination as the extension's replies give it, read from its row
// with the script decrypted. Step values are the VALUE of the first visible
// step of that command word; "enabled" steps only unless said otherwise.
struct TDestinationValues {
    int Id = 0;
    QString Name;
    QString Comment;
    TDestinationMatch Match; // addresses, sites, user name for the match, sign-in settings
    QString Password;        // PASSWORD
    QString Email;           // EMAILNAME
    QString UserName;        // USERNAME, else the first disabled USERNAME
    QString EnabledUserName; // USERNAME (enabled only)
    QString Tel;             // TELPHONE
    QString CustomText;      // SENDTEXT
    QString AddressName;     // display name of the first address's step
    QString Faces;           // "Minimal", "Medium", "Mystifying" or "None"
};

// The row of that identity; nothing when there is none. Throws the
// cipher's, the script's or TSqlError's failure when it cannot be read.
std::optional<TDestinationValues> ReadDestinationValues(TSqliteConnection& db, int id);

// The personal columns of the OPTIONS row (NULL reads as empty).
struct TPersonalFields {
    QString Email1, Email2, Email3, Email4;
    QString FirstName, MiName, LastName;
    QString Street, City, State, Zip;
    QString Mobile, Work, Home, Gender;
    QString DateOfBirth; // yyyy-mm-dd; empty when not set (NULL or 0)
};

// The first OPTIONS row; nothing when the table has no row.
std::optional<TPersonalFields> ReadPersonalFields(TSqliteConnection& db);

} // namespace qm
