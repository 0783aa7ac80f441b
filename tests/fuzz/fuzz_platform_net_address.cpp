// Reads arbitrary bytes as an address the program may be asked to fetch
// (first byte even: the rest is the address) or as a host setting put
// together with a port (first byte odd: two bytes of port, then the host),
// and compares the program's reading (TNetAddress) with libcurl's own
// reading of the same text through its URL API, as libcurl's easy
// interface takes an address:
// - where libcurl reads a user part, the program has no address;
// - where the program has an address, libcurl reads the same scheme, host,
//   port and zone in the text (a bracketed name: in the text without the
//   brackets) and in what the program hands libcurl, and no user part;
// - what the program calls this machine is "localhost" or a numeric host
//   whose every address is a loopback one, so plain http, which goes only
//   where the program says this machine is, stays on it.
#include "platform/net/NetAddress.h"
#include "tests/support/CurlReading.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <netdb.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>

namespace {

using namespace qm;
using test::CurlReads;
using test::TCurlReading;

void ExpectSame(const TNetAddress& a, const TCurlReading& c)
{
    if (!c.Ok || c.HasUser() || a.Scheme().toStdString() != c.Scheme || a.Host().toStdString() != c.Host
        || std::to_string(a.Port()) != c.Port || a.Zone().toStdString() != c.Zone)
        std::abort();
}

// This machine, judged apart from the program: "localhost", or a numeric
// host all of whose addresses (as the system's resolver reads the number,
// without any lookup) are loopback ones.
bool IsThisMachine(const std::string& host)
{
    if (strcasecmp(host.c_str(), "localhost") == 0)
        return true;
    addrinfo hints{};
    hints.ai_flags = AI_NUMERICHOST;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0)
        return false;
    bool loopback = found != nullptr;
    for (const addrinfo* p = found; p; p = p->ai_next) {
        if (p->ai_family == AF_INET) {
            const auto* v4 = reinterpret_cast<const sockaddr_in*>(p->ai_addr);
            loopback = loopback && (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
        } else if (p->ai_family == AF_INET6) {
            const auto* v6 = reinterpret_cast<const sockaddr_in6*>(p->ai_addr);
            const std::uint8_t* b = v6->sin6_addr.s6_addr;
            static const std::uint8_t one[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
            static const std::uint8_t mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
            loopback = loopback && (std::memcmp(b, one, 16) == 0 || (std::memcmp(b, mapped, 12) == 0 && b[12] == 127));
        } else {
            loopback = false;
        }
    }
    freeaddrinfo(found);
    return loopback;
}

void Check(const TNetAddress& a, const QByteArray& text, bool fromText)
{
    if (!a.IsValid()) {
        if (a.Error().isEmpty())
            std::abort();
        return;
    }
    if (a.Text().isEmpty() || a.Port() < 1 || a.Port() > 65535 || a.Host().isEmpty())
        std::abort();
    // What libcurl is handed reads as what was judged.
    ExpectSame(a, CurlReads(a.Text()));
    if (fromText) {
        const TCurlReading c = CurlReads(text);
        if (c.Ok) {
            ExpectSame(a, c);
        } else {
            if (!a.IsBracketed())
                std::abort();
            // A bracketed name: libcurl cannot read the brackets; the text
            // without them is read as that name.
            const qsizetype open = text.indexOf('[');
            const qsizetype close = text.indexOf(']', open);
            if (open < 0 || close < 0)
                std::abort();
            const QByteArray name = text.mid(open + 1, close - open - 1);
            if (name.toStdString() != a.Host().toStdString())
                std::abort();
            ExpectSame(a, CurlReads(text.left(open) + name + text.mid(close + 1)));
        }
    }
    // This machine, as the program says, is this machine; the verdict is
    // also that of the helper for sockets' hosts.
    if (a.IsLoopback() && !IsThisMachine(a.Host().toStdString()))
        std::abort();
    if (a.IsLoopback() != IsLoopbackHostText(a.Host().toUtf8()))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    const QByteArray rest(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    if (data[0] % 2 == 0) {
        // The program reads the text its string holds; libcurl gets those bytes.
        const QString text = QString::fromUtf8(rest);
        const QByteArray bytes = text.toUtf8();
        const TNetAddress a = TNetAddress::Read(text);
        if (bytes.contains('\0')) {
            if (a.IsValid())
                std::abort();
            return 0;
        }
        const TCurlReading c = CurlReads(bytes);
        if (c.Ok && c.HasUser() && a.IsValid())
            std::abort();
        Check(a, bytes, true);
    } else {
        if (rest.size() < 2)
            return 0;
        const int port = (std::uint8_t(rest[0]) << 8) | std::uint8_t(rest[1]);
        const QString host = QString::fromUtf8(rest.mid(2));
        const TNetAddress a = TNetAddress::FromHostPort(QStringLiteral("http"), host, port);
        Check(a, QByteArray(), false);
        if (a.IsValid() && (a.Port() != port || !a.IsRoot() || a.Scheme() != QLatin1String("http")))
            std::abort();
    }
    return 0;
}
