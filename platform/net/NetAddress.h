#pragma once
#include <QByteArray>
#include <QString>

#include <curl/curl.h>
#include <cstddef>

struct sockaddr;

namespace qm {

// An address on the network as libcurl reads it: its URL API takes the text
// apart, and the handle it fills is what a request hands libcurl
// (CURLOPT_CURLU), so what the program judges an address to be and what
// libcurl asks can never differ.
//
// Read takes only what a request of the program may name: a scheme libcurl
// knows, a host, an optional port (1-65535), a path, query and fragment. A
// user, password or login option in the address is refused (the program
// never sends credentials in an address, and "host:port@elsewhere" is read
// by libcurl as a user at elsewhere); so are a NUL and every text libcurl
// cannot read. libcurl's own readings stand: "127.1", "0x7f.0.0.1" and
// "2130706433" are 127.0.0.1, "%31%32%37.0.0.1" too, the scheme is lower
// case, "http://h:/" has port 80.
//
// A host name in brackets ("https://[content.example]/x") is the program's
// way to ask for the name's IPv6 addresses: the name is read without the
// brackets, and the reading only holds when libcurl reads the same name as
// the host of the address without them. An IPv6 literal keeps its brackets
// as libcurl writes them; both count as bracketed.
class TNetAddress {
public:
    TNetAddress();
    ~TNetAddress();
    TNetAddress(TNetAddress&& other) noexcept;
    TNetAddress& operator=(TNetAddress&& other) noexcept;
    TNetAddress(const TNetAddress&) = delete;
    TNetAddress& operator=(const TNetAddress&) = delete;

    static TNetAddress Read(const QString& text);
    // scheme://host:port/ put together by the URL API: host is a name, an
    // IPv4 address in any form libcurl reads, or an IPv6 address with or
    // without brackets (a zone as "%zone"); a host that holds anything else
    // ("a@b", "a/b", "a:80") is refused.
    static TNetAddress FromHostPort(const QString& scheme, const QString& host, int port);

    bool IsValid() const { return FHandle != nullptr; }
    // Why the text was refused (empty for a valid address).
    const QString& Error() const { return FError; }
    // The text with a user part in its authority was refused for that.
    bool NamesUser() const { return FNamesUser; }

    const QString& Scheme() const { return FScheme; } // lower case
    // The host libcurl resolves: a name, a dotted IPv4 address or an IPv6
    // address (without brackets and zone).
    const QString& Host() const { return FHost; }
    const QString& Zone() const { return FZone; }
    int Port() const { return FPort; } // the given one or the scheme's
    bool IsBracketed() const { return FBracketed; }
    // The host is this machine: "localhost" (any letter case), 127.0.0.0/8,
    // ::1 or ::ffff:127.0.0.0/104. A name that only a resolver would make
    // this machine (a trailing dot, "x.localhost", an entry of a hosts
    // file) is not.
    bool IsLoopback() const { return FLoopback; }
    // Nothing follows the host and port: the path is "/" (or none was
    // given) and there is no query or fragment.
    bool IsRoot() const { return FRoot; }
    // The address as libcurl writes it (a bracketed name without brackets).
    const QByteArray& Text() const { return FText; }
    // libcurl's handle, for CURLOPT_CURLU; valid as long as this object.
    CURLU* Handle() const { return FHandle; }

private:
    bool TakeParts();

    CURLU* FHandle = nullptr;
    QString FError;
    bool FNamesUser = false;
    QString FScheme;
    QString FHost;
    QString FZone;
    int FPort = 0;
    bool FBracketed = false;
    bool FLoopback = false;
    bool FRoot = false;
    QByteArray FText;
};

// Whether a host as libcurl resolves it (no brackets) is this machine, by
// the rule of TNetAddress::IsLoopback.
bool IsLoopbackHostText(const QByteArray& host);

// Whether a socket address (IPv4 or IPv6, length bytes) is one of this
// machine's loopback addresses: 127.0.0.0/8, ::1, ::ffff:127.0.0.0/104.
bool IsLoopbackSocketAddress(const sockaddr* address, size_t length);

// Makes libcurl connect the transfer only to loopback addresses, whatever a
// name resolves to and whatever proxy the environment names (none is used):
// a connection anywhere else is never opened, and *refused is set when one
// was asked. For what may only reach this machine (plain http, a mail
// server without TLS).
void KeepToThisMachine(CURL* curl, bool* refused);

} // namespace qm
