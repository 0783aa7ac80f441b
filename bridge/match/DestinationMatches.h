#pragma once
#include "bridge/match/DomainReduction.h"

#include <QString>

#include <QHash>
#include <QMutex>
#include <atomic>
#include <memory>
#include <vector>

namespace qm {

class TScriptParser;
class TSqliteConnection;

// What pages are matched with, for one destination: its addresses reduced
// to their sites, the user name that goes with each, its sign-in settings,
// its identity, name and place in the list. No password, no e-mail step of
// its own beyond the user name chosen below, nothing that is not needed to
// pick the destination for a page. The values come from the destination's
// script as the endpoint and the in-app browser read it:
//
// - First address: the first enabled WEBURL step, else the first enabled
//   WEBURLMOBI step. FirstLogin, for a match by it: the value of the first
//   enabled USERNAME step, else of the first enabled EMAILNAME step, else of
//   the first disabled USERNAME step; HasFirstLogin false when the script
//   has none of these (such a destination is not offered for its first
//   address).
// - Second address: the first enabled WEBURL step after the first address's
//   step (none without a first address). SecondLogin, for a match by it:
//   the first enabled USERNAME step after the second address's step, else
//   the first enabled EMAILNAME step of the whole script, else the text
//   "Empty Value".
//
// Sites are SiteOfAddress(value) (bridge/match/DomainReduction.h); a
// destination matches a page when one of its addresses serves the page
// (SignInServesPage: the same site, both not empty, and an address saved
// for https serves https pages alone).
struct TDestinationMatch {
    int Id = 0;
    QString Name;
    int Order = 0; // place in the list ordered by POS, then NAME (0 first)
    bool Readable = true; // false: the script could not be decrypted or parsed; it matches nothing

    bool HasFirstAddress = false;
    QString FirstAddress; // the step's value as stored
    QString FirstSite;
    bool FirstHttps = false; // the address names https: no plain-http page gets the sign-in
    bool HasFirstLogin = false;
    QString FirstLogin;

    bool HasSecondAddress = false;
    QString SecondAddress;
    QString SecondSite;
    bool SecondHttps = false;
    QString SecondLogin;

    QString LoginType; // the service block's LoginType as stored
    bool AutoLogin = false;
};

enum class TSiteMatch { smNone, smFirstAddress, smSecondAddress };

// How a destination matches a page (AddressSiteOf of its address; the
// first address first); a page without a site matches nothing.
TSiteMatch MatchSite(const TDestinationMatch& destination, const TAddressSite& page);

// The match data of one script (Id, Name and Order are left as they are).
void ReadDestinationMatch(TScriptParser& parser, TDestinationMatch& match);

// The match data of every destination, as one moment of the vault held it:
// the list in POS, NAME order and, for each site, the destinations with an
// address on it.
class TDestinationMatches {
public:
    using TList = std::vector<TDestinationMatch>;

    explicit TDestinationMatches(TList list);
    const TList& List() const { return FList; }
    // The readable destinations with their first or second address on that
    // site, in list order; none for an empty site. Whether the page gets
    // one of them is MatchSite's to say (the scheme).
    std::vector<const TDestinationMatch*> OnSite(const QString& site) const;

private:
    TList FList;
    QHash<QString, std::vector<int>> FBySite; // indices into FList, ascending
};

// The match data of every destination of the vault, kept in memory so that
// no script is decrypted to answer which destinations belong to a page.
//
// Current() gives the destinations as the vault holds them now.
// Each thread that asks watches the vault through a connection of its own
// (opened on first use with TMainDM::OpenUserConnection and kept for the
// thread's life, so the vault file must stay the same file while the
// program runs): when SQLite's data_version of that connection shows that
// any other connection has written since the thread last looked, the list
// is rebuilt from RECORDS, and only the rows whose stored script columns
// (COMMANDTEXT, COMMANDTEXT2, CT2ENCRYPTED) changed are decrypted and read
// again; names and order are always taken afresh. A list handed out is
// never changed afterwards, so callers read it without a lock.
//
// Safe from any thread; the UI thread may use it too (its own writes go
// through the data module's connection, which is not the watcher). Throws
// TSqlError when the vault cannot be read, and std::runtime_error without a
// data module.
class TDestinationMatchIndex {
public:
    using TList = TDestinationMatches::TList;

    TDestinationMatchIndex();
    ~TDestinationMatchIndex();
    TDestinationMatchIndex(const TDestinationMatchIndex&) = delete;
    TDestinationMatchIndex& operator=(const TDestinationMatchIndex&) = delete;

    std::shared_ptr<const TDestinationMatches> Current();
    // The same, read through the given connection: a rebuild happens when
    // its data_version differs from what this index last saw through it.
    // For callers that keep a watcher connection of their own.
    std::shared_ptr<const TDestinationMatches> Current(TSqliteConnection& watcher, qint64& lastSeenVersion);

    // How many scripts were decrypted and read since the index was made
    // (each row once per change of its stored script).
    long long ScriptsRead() const { return FScriptsRead.load(); }

    // The program's one index.
    static TDestinationMatchIndex& Shared();

private:
    struct TStamp {
        quint64 A = 0;
        quint64 B = 0;
        bool operator==(const TStamp& o) const { return A == o.A && B == o.B; }
    };
    struct TKept {
        TStamp Stamp;
        TDestinationMatch Match;
    };
    void Rebuild(TSqliteConnection& db);

    const quint64 FSerial;
    QMutex FLock; // guards FCurrent and FKept; one rebuild at a time
    std::shared_ptr<const TDestinationMatches> FCurrent;
    QHash<int, TKept> FKept;
    std::atomic<long long> FScriptsRead{0};
};

} // namespace qm
