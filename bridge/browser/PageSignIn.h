#pragma once
#include "bridge/match/DomainReduction.h"

#include <QString>
#include <QStringList>

namespace qm {

class TDestinationMatches;
class TSqliteConnection;

// Which values a page loaded in the in-app browser may receive.
//
// A page gets the destination's credentials and the personal fields only
// when the destination's address or its second address serves it
// (SignInServesPage: the same site, the registrable domain of the host a
// real parse of the address gives, and a plain-http page never gets what
// was saved for https); an address without a site is foreign. Any other
// page is foreign, whether it was reached by a redirect or not: it gets no
// personal field and no value of the destination, only the sign-in of a
// provider destination (below), when the page is a sign-in provider's.
namespace PageSignIn {

// An address as the browser compares pages: AddressSiteOf it (the site in
// lower case, empty when the address does not parse; its scheme).
TAddressSite Site(const QString& address);

// True when the destination's address or its second address serves the
// page (SignInServesPage).
bool IsOwnPage(const TAddressSite& page, const TAddressSite& destination, const TAddressSite& second);

// The sign-in providers, in the order they are tried: "facebook", "google",
// "linkedin", "yahoo", "myspace", "live", "amazon", "twitter".
QStringList Providers();
// The provider a site belongs to: the first provider P (in order) that the
// site equals, starts with followed by a dot, ends with after a dot, or
// holds between two dots. Empty when none.
QString ProviderOfSite(const QString& site);

// The provider destination for a foreign page: when the page's site
// belongs to a provider, the first destination in list order whose first
// address serves the page (exactly that site, and https for a sign-in
// saved for https); -1 otherwise. A look-alike site of a provider
// (google.phish.example) thus never gets the values saved for the
// provider's real site.
int ProviderDestinationId(const TDestinationMatches& matches, const TAddressSite& page);

// The values of a provider destination as its page receives them.
struct TAltSignIn {
    QString Login;     // first enabled USERNAME step, else first disabled one
    bool IsLoginMain = false; // that step is enabled
    QString Password;  // first enabled PASSWORD step
    QString Email;     // first enabled EMAILNAME step
    QString Tel;       // first enabled TELPHONE step
    QString LoginType; // the service block's LoginType as stored
};

// Reads the provider destination's values from RECORDS (its script
// decrypted and parsed). False, with the reason logged (never a value),
// when the row is gone or its script cannot be read.
bool ReadAltSignIn(TSqliteConnection& db, int id, TAltSignIn& out);

} // namespace PageSignIn
} // namespace qm
