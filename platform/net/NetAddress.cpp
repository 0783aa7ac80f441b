#include "platform/net/NetAddress.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace qm {
namespace {

// A part of the handle as text; null when the handle has none.
QByteArray Part(CURLU* handle, CURLUPart what, unsigned flags = 0)
{
    char* text = nullptr;
    if (curl_url_get(handle, what, &text, flags) != CURLUE_OK || !text)
        return {};
    QByteArray out(text);
    curl_free(text);
    return out;
}

bool HasPart(CURLU* handle, CURLUPart what)
{
    char* text = nullptr;
    const bool has = curl_url_get(handle, what, &text, 0) == CURLUE_OK && text;
    curl_free(text);
    return has;
}

// The flags of every reading: a scheme must be given and be one libcurl
// knows; no user, password or login option.
constexpr unsigned kReadFlags = CURLU_DISALLOW_USER;

QString Refusal(CURLUcode code)
{
    return QString::fromUtf8(curl_url_strerror(code));
}

bool IsV4Loopback(const in_addr& a) { return (ntohl(a.s_addr) >> 24) == 127; }

bool IsV6Loopback(const in6_addr& a)
{
    if (IN6_IS_ADDR_LOOPBACK(&a))
        return true;
    return IN6_IS_ADDR_V4MAPPED(&a) && a.s6_addr[12] == 127;
}

// Whether libcurl reads the address as it writes it the same way: a host
// it decoded from "%xx" may read otherwise when written out ("%306" is the
// host "06", written "http://06/", read again "0.0.0.6").
bool ReadsAsWritten(CURLU* handle, const QByteArray& written)
{
    CURLU* again = curl_url();
    if (!again)
        return false;
    const bool same = curl_url_set(again, CURLUPART_URL, written.constData(), kReadFlags) == CURLUE_OK
        && Part(again, CURLUPART_SCHEME) == Part(handle, CURLUPART_SCHEME)
        && Part(again, CURLUPART_HOST) == Part(handle, CURLUPART_HOST)
        && Part(again, CURLUPART_PORT, CURLU_DEFAULT_PORT) == Part(handle, CURLUPART_PORT, CURLU_DEFAULT_PORT)
        && Part(again, CURLUPART_ZONEID) == Part(handle, CURLUPART_ZONEID);
    curl_url_cleanup(again);
    return same;
}

// The text after "://" when it begins with a bracketed name (no ":" in it,
// so no IPv6 literal): the brackets' places, else -1.
bool FindBracketedName(const QByteArray& text, qsizetype& open, qsizetype& close)
{
    const qsizetype sep = text.indexOf("://");
    if (sep < 0 || sep + 3 >= text.size() || text[sep + 3] != '[')
        return false;
    open = sep + 3;
    close = text.indexOf(']', open + 1);
    if (close < 0 || close == open + 1)
        return false;
    const QByteArray inner = text.mid(open + 1, close - open - 1);
    return !inner.contains(':') && !inner.contains('[');
}

} // namespace

TNetAddress::TNetAddress() = default;

TNetAddress::~TNetAddress()
{
    if (FHandle)
        curl_url_cleanup(FHandle);
}

TNetAddress::TNetAddress(TNetAddress&& other) noexcept { *this = std::move(other); }

TNetAddress& TNetAddress::operator=(TNetAddress&& other) noexcept
{
    if (this == &other)
        return *this;
    if (FHandle)
        curl_url_cleanup(FHandle);
    FHandle = other.FHandle;
    other.FHandle = nullptr;
    FError = std::move(other.FError);
    FNamesUser = other.FNamesUser;
    FScheme = std::move(other.FScheme);
    FHost = std::move(other.FHost);
    FZone = std::move(other.FZone);
    FPort = other.FPort;
    FBracketed = other.FBracketed;
    FLoopback = other.FLoopback;
    FRoot = other.FRoot;
    FText = std::move(other.FText);
    return *this;
}

TNetAddress TNetAddress::Read(const QString& text)
{
    TNetAddress a;
    const QByteArray bytes = text.toUtf8();
    // libcurl reads a C string: a NUL would end what it reads before the
    // end of what was judged.
    if (bytes.contains('\0')) {
        a.FError = QStringLiteral("a NUL in the address");
        return a;
    }
    a.FHandle = curl_url();
    if (!a.FHandle) {
        a.FError = QStringLiteral("libcurl is not available");
        return a;
    }
    CURLUcode code = curl_url_set(a.FHandle, CURLUPART_URL, bytes.constData(), kReadFlags);
    qsizetype open = -1;
    qsizetype close = -1;
    if (code == CURLUE_BAD_IPV6 && FindBracketedName(bytes, open, close)) {
        // A bracketed name: the address without the brackets must have that
        // name, exactly, as its host.
        const QByteArray name = bytes.mid(open + 1, close - open - 1);
        const QByteArray plain = bytes.left(open) + name + bytes.mid(close + 1);
        code = curl_url_set(a.FHandle, CURLUPART_URL, plain.constData(), kReadFlags);
        if (code == CURLUE_OK && Part(a.FHandle, CURLUPART_HOST) != name) {
            a.FError = QStringLiteral("the bracketed name is not the host of the address");
            curl_url_cleanup(a.FHandle);
            a.FHandle = nullptr;
            return a;
        }
        a.FBracketed = true;
    }
    if (code != CURLUE_OK) {
        a.FNamesUser = code == CURLUE_USER_NOT_ALLOWED;
        a.FError = Refusal(code);
        curl_url_cleanup(a.FHandle);
        a.FHandle = nullptr;
        return a;
    }
    if (!a.TakeParts()) {
        curl_url_cleanup(a.FHandle);
        a.FHandle = nullptr;
    }
    return a;
}

TNetAddress TNetAddress::FromHostPort(const QString& scheme, const QString& host, int port)
{
    TNetAddress a;
    QByteArray h = host.toUtf8();
    if (h.contains('\0')) {
        a.FError = QStringLiteral("a NUL in the host");
        return a;
    }
    // An IPv6 address goes into brackets, its zone written as "%25zone".
    if (h.contains(':') && !h.startsWith('[')) {
        const qsizetype percent = h.indexOf('%');
        h = '[' + (percent < 0 ? h : h.left(percent) + "%25" + h.mid(percent + 1)) + ']';
    }
    CURLU* parts = curl_url();
    if (!parts) {
        a.FError = QStringLiteral("libcurl is not available");
        return a;
    }
    CURLUcode code = curl_url_set(parts, CURLUPART_SCHEME, scheme.toUtf8().constData(), 0);
    if (code == CURLUE_OK)
        code = curl_url_set(parts, CURLUPART_HOST, h.constData(), 0);
    if (code == CURLUE_OK)
        code = curl_url_set(parts, CURLUPART_PORT, QByteArray::number(port).constData(), 0);
    if (code == CURLUE_OK)
        code = curl_url_set(parts, CURLUPART_PATH, "/", 0);
    const QByteArray whole = code == CURLUE_OK ? Part(parts, CURLUPART_URL) : QByteArray();
    curl_url_cleanup(parts);
    if (code != CURLUE_OK || whole.isEmpty()) {
        a.FError = code != CURLUE_OK ? Refusal(code) : QStringLiteral("no address");
        return a;
    }
    // Read again as a whole, so that libcurl's reading of the host (the
    // forms of an IPv4 address) is the one that holds.
    a = Read(QString::fromUtf8(whole));
    if (a.IsValid() && (a.FPort != port || !a.FRoot)) {
        a = TNetAddress();
        a.FError = QStringLiteral("more than a host");
    }
    return a;
}

bool TNetAddress::TakeParts()
{
    if (HasPart(FHandle, CURLUPART_USER) || HasPart(FHandle, CURLUPART_PASSWORD)
        || HasPart(FHandle, CURLUPART_OPTIONS)) {
        FNamesUser = true;
        FError = QStringLiteral("a user in the address");
        return false;
    }
    FScheme = QString::fromUtf8(Part(FHandle, CURLUPART_SCHEME)).toLower();
    QByteArray host = Part(FHandle, CURLUPART_HOST);
    if (host.startsWith('[') && host.endsWith(']')) {
        host = host.mid(1, host.size() - 2);
        FBracketed = true;
    }
    if (FScheme.isEmpty() || host.isEmpty()) {
        FError = QStringLiteral("no host");
        return false;
    }
    bool ok = false;
    FPort = Part(FHandle, CURLUPART_PORT, CURLU_DEFAULT_PORT).toInt(&ok);
    if (!ok || FPort < 1 || FPort > 65535) {
        FError = QStringLiteral("no port");
        return false;
    }
    FHost = QString::fromUtf8(host);
    FZone = QString::fromUtf8(Part(FHandle, CURLUPART_ZONEID));
    // (libcurl decodes "%xx" in a host: what is not text names no host the
    // program would write)
    if (FHost.toUtf8() != host || FZone.toUtf8() != Part(FHandle, CURLUPART_ZONEID)) {
        FError = QStringLiteral("a host that is not text");
        return false;
    }
    FLoopback = IsLoopbackHostText(host);
    FRoot = Part(FHandle, CURLUPART_PATH) == "/" && !HasPart(FHandle, CURLUPART_QUERY)
        && !HasPart(FHandle, CURLUPART_FRAGMENT);
    FText = Part(FHandle, CURLUPART_URL);
    if (FText.isEmpty()) {
        FError = QStringLiteral("no address");
        return false;
    }
    if (!ReadsAsWritten(FHandle, FText)) {
        FError = QStringLiteral("a host that libcurl reads in two ways");
        return false;
    }
    return true;
}

bool IsLoopbackHostText(const QByteArray& host)
{
    if (host.compare("localhost", Qt::CaseInsensitive) == 0)
        return true;
    in_addr a4{};
    if (inet_pton(AF_INET, host.constData(), &a4) == 1)
        return IsV4Loopback(a4);
    in6_addr a6{};
    if (inet_pton(AF_INET6, host.constData(), &a6) == 1)
        return IsV6Loopback(a6);
    return false;
}

bool IsLoopbackSocketAddress(const sockaddr* address, size_t length)
{
    if (!address || length < sizeof(sa_family_t))
        return false;
    if (address->sa_family == AF_INET && length >= sizeof(sockaddr_in)) {
        sockaddr_in a{};
        std::memcpy(&a, address, sizeof a);
        return IsV4Loopback(a.sin_addr);
    }
    if (address->sa_family == AF_INET6 && length >= sizeof(sockaddr_in6)) {
        sockaddr_in6 a{};
        std::memcpy(&a, address, sizeof a);
        return IsV6Loopback(a.sin6_addr);
    }
    return false;
}

namespace {

curl_socket_t OpenLoopbackSocket(void* user, curlsocktype, curl_sockaddr* address)
{
    if (!IsLoopbackSocketAddress(&address->addr, address->addrlen)) {
        *static_cast<bool*>(user) = true;
        return CURL_SOCKET_BAD;
    }
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

} // namespace

void KeepToThisMachine(CURL* curl, bool* refused)
{
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, &OpenLoopbackSocket);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, refused);
}

} // namespace qm
