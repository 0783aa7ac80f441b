#pragma once
#include <QString>
#include <array>

namespace qm {

// The second-level ending under ".com" whose sites are told apart by the
// label in front of it: each company's help desk on it has accounts of its
// own, so "acme.zendesk.com" and "other.zendesk.com" are different sites.
inline constexpr const char* SecondLevelComEnding = ".zendesk.com";

// The endings a host is reduced at, tried in this order; the first that
// ends the host wins. Longer endings come before the endings they end in
// (".com.ua" before ".ua", the second-level ending before ".com").
inline constexpr std::array<const char*, 24> DomenFirstLevel = {
    ".com.ua", SecondLevelComEnding, ".ua", ".aero", ".asia", ".biz", ".cat", ".com",
    ".coop",   ".edu",  ".gov",  ".info",   ".int",  ".jobs", ".mil", ".mobi",
    ".museum", ".name", ".net",  ".org",    ".pro",  ".tel",  ".travel", ".xxx",
};

// The part of a host name that names the site: the last label before the
// first ending of DomenFirstLevel that ends the host, followed by that
// ending ("mail.example.com" -> "example.com", "shop.example.com.ua" ->
// "example.com.ua"). A host that no ending ends comes back unchanged (other
// country endings, "localhost", numeric addresses, a host with a port).
// Case-sensitive: callers pass lower-case hosts (TrimUrl lowers them).
QString TrimDomenUrl(const QString& url);

// The site of an address as pages and destinations are compared by:
// TrimDomenUrl(TrimUrl(address)). Two addresses belong to the same site
// when their sites are equal and not empty.
QString SiteOfAddress(const QString& address);

} // namespace qm
