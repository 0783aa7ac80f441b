#pragma once
#include <QString>

namespace qm {

// The second-level ending under ".com" whose sites are told apart by the
// label in front of it: each company's help desk on it has accounts of its
// own, so "acme.zendesk.com" and "other.zendesk.com" are different sites.
// The Public Suffix List does not carry it, so it is kept on top of it.
inline constexpr const char* SecondLevelComEnding = ".zendesk.com";

// The host and port of a web address, taken the way a browser reaches it.
//
// The address is trimmed, and every backslash is read as a slash, as
// browsers read web addresses ("https://bank.com\login" is
// "https://bank.com/login"). Without "://" it is read as an http address
// ("bank.com/login", "www.bank.com", "localhost:8080"), unless it begins
// with another scheme ("mailto:", "javascript:"). Only http and https
// count. The authority (what follows "://" up to the first "/", "?" or
// "#") is parsed by QUrl in strict mode, so a host holding a percent sign,
// a blank or an empty label does not parse. The host is lower-cased, an
// international name in its ASCII (punycode) form, without a trailing dot;
// an IPv6 address is written in brackets. Port is -1 when none is given or
// it is the scheme's own (80, 443).
struct TAddressHost {
    QString Host; // empty: the address names no web host
    int Port = -1;
    bool Https = false; // the address names https (an address without a scheme is http)
};
TAddressHost HostOfAddress(const QString& address);

// The part of a host name that names the site: its registrable domain by
// the Public Suffix List (libpsl, with the list Debian's publicsuffix
// package installs), both the ICANN and the private section, so
// "mail.bank.co.uk" -> "bank.co.uk", "evil.org.ua" -> "evil.org.ua",
// "app.herokuapp.com" -> "app.herokuapp.com". Under SecondLevelComEnding
// one label more stays. A host that is itself a public suffix ("org.ua",
// "co.uk", "com") names no site: the empty text. A host of one label that
// the list does not name ("localhost") and an IP address stay as they are.
// Upper case is lowered; the host is expected without a port. When the
// list cannot be loaded (TPublicSuffixList) no other host has a site: the
// empty text, so nothing is matched on a guess.
QString TrimDomenUrl(const QString& host);

// The site of an address as pages and destinations are compared by:
// TrimDomenUrl of HostOfAddress, followed by ":port" when the address gives
// a port other than its scheme's own. Empty when the address does not
// parse or names a bare public suffix. Two addresses belong to the same
// site when their sites are equal and not empty.
QString SiteOfAddress(const QString& address);

// An address as saved sign-ins and pages are matched by: its site
// (SiteOfAddress) and whether it names https.
struct TAddressSite {
    QString Site;
    bool Https = false;
};
TAddressSite AddressSiteOf(const QString& address);

// Whether a sign-in saved for one address goes to a page: both have the
// same site, not empty, and a sign-in saved for an https address goes to
// https pages alone. One saved for http, or without a scheme, goes to the
// site's http and https pages alike. A page address without a scheme is
// taken as http.
bool SignInServesPage(const TAddressSite& saved, const TAddressSite& page);

} // namespace qm
