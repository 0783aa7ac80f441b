#pragma once
#include "bridge/match/DestinationMatches.h"

#include <QString>
#include <optional>

namespace qm {

class TSqliteConnection;
struct TPersonalInfo;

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

// The date of birth of the personal information as the form-fill replies
// give it: yyyy-mm-dd, empty when not set.
QString DateOfBirthText(const TPersonalInfo& info);

} // namespace qm
