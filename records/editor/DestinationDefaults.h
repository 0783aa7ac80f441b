#pragma once
#include <QString>
#include <QStringList>

namespace qm {

class TSqliteConnection;

// The address a new destination gets from its name: the name without its
// spaces, with "www." in front and ".com" at the end unless it already
// starts or ends so (letter case matters).
QString AddressFromName(const QString& name);

// The user's own e-mail addresses and telephone numbers (the personal
// information in OPTIONS) and the ones last picked in the editor.
struct TOwnContacts {
    QString LastEmail;
    QStringList Emails; // the non-empty EMAIL1 .. EMAIL6, in this order
    QString LastTel;
    QStringList Phones; // the non-empty MOBILE, WORK, HOME, in this order
};
// Reads the OPTIONS row; without a row (or on a failure, which is logged)
// everything is empty.
TOwnContacts ReadOwnContacts(TSqliteConnection& db);

// What an empty field of a new destination gets from a list and the value
// last picked: the last picked one (lower-cased) while it is still in the
// list (letter case aside), else the list's first (lower-cased); the last
// pick is to be forgotten when it was set but is no longer in the list.
struct TRememberedPick {
    QString Value;
    bool ForgetLast = false;
};
TRememberedPick PickRemembered(const QStringList& list, const QString& last);

// The remembered picks: OPTIONS.LASTCHOOSENEMAIL and LASTCHOOSENTEL (an
// empty value forgets). A failure is logged; returns false then.
bool RememberEmail(TSqliteConnection& db, const QString& value);
bool RememberTel(TSqliteConnection& db, const QString& value);

// The page the Browser action opens for a destination without addresses:
// the setting "Browser/SearchHomePage", by default a web search page.
inline constexpr const char* SearchHomePageKey = "Browser/SearchHomePage";
inline constexpr const char* DefaultSearchHomePage = "https://duckduckgo.com/";
QString SearchHomePage();

} // namespace qm
