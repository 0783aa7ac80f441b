#include "bridge/endpoint/LoopbackPeer.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qm {
namespace {

enum class TLookup { lkFound, lkAbsent, lkUnavailable };

// An exact lookup of one TCP socket over the loopback address by its local
// and remote ends.
TLookup NetlinkLookup(std::uint16_t clientPort, std::uint16_t serverPort, bool ipv6, std::uint32_t& uid)
{
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0)
        return TLookup::lkUnavailable;
    struct {
        nlmsghdr Header;
        inet_diag_req_v2 Request;
    } message{};
    message.Header.nlmsg_len = sizeof(message);
    message.Header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.Header.nlmsg_flags = NLM_F_REQUEST;
    message.Header.nlmsg_seq = 1;
    message.Request.sdiag_family = ipv6 ? AF_INET6 : AF_INET;
    message.Request.sdiag_protocol = IPPROTO_TCP;
    message.Request.idiag_states = ~0u;
    inet_diag_sockid& id = message.Request.id;
    id.idiag_sport = htons(clientPort);
    id.idiag_dport = htons(serverPort);
    if (ipv6) {
        std::memcpy(id.idiag_src, &in6addr_loopback, sizeof(in6addr_loopback));
        std::memcpy(id.idiag_dst, &in6addr_loopback, sizeof(in6addr_loopback));
    } else {
        id.idiag_src[0] = htonl(INADDR_LOOPBACK);
        id.idiag_dst[0] = htonl(INADDR_LOOPBACK);
    }
    id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    TLookup result = TLookup::lkUnavailable;
    if (::sendto(fd, &message, sizeof(message), 0, reinterpret_cast<sockaddr*>(&kernel), sizeof(kernel)) ==
        ssize_t(sizeof(message))) {
        alignas(nlmsghdr) char buffer[8192];
        ssize_t n;
        do {
            n = ::recv(fd, buffer, sizeof(buffer), 0);
        } while (n < 0 && errno == EINTR);
        if (n > 0) {
            int left = int(n);
            for (auto* h = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
                if (h->nlmsg_type == NLMSG_ERROR) {
                    const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(h));
                    result = error->error == -ENOENT ? TLookup::lkAbsent : TLookup::lkUnavailable;
                    break;
                }
                if (h->nlmsg_type == SOCK_DIAG_BY_FAMILY &&
                    h->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
                    const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
                    if (ntohs(found->id.idiag_sport) == clientPort && ntohs(found->id.idiag_dport) == serverPort) {
                        uid = found->idiag_uid;
                        result = TLookup::lkFound;
                    } else {
                        result = TLookup::lkAbsent;
                    }
                    break;
                }
            }
        }
    }
    ::close(fd);
    return result;
}

} // namespace

std::optional<std::uint32_t> LoopbackPeerUidFromProc(std::uint16_t clientPort, std::uint16_t serverPort, bool ipv6)
{
    QFile file(ipv6 ? QStringLiteral("/proc/net/tcp6") : QStringLiteral("/proc/net/tcp"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Addresses are raw 32-bit words in the machine's byte order, ports in
    // hex: 127.0.0.1:443 is "0100007F:01BB" on a little-endian machine, and
    // [::1] is four such words.
    QByteArray loopback;
    if (ipv6) {
        for (int w = 0; w < 4; ++w) {
            quint32 word = 0;
            std::memcpy(&word, reinterpret_cast<const char*>(&in6addr_loopback) + 4 * w, 4);
            loopback += QByteArray::number(word, 16).toUpper().rightJustified(8, '0');
        }
    } else {
        loopback = QByteArray::number(quint32(htonl(INADDR_LOOPBACK)), 16).toUpper().rightJustified(8, '0');
    }
    const QByteArray local = loopback + ':' + QByteArray::number(clientPort, 16).toUpper().rightJustified(4, '0');
    const QByteArray remote = loopback + ':' + QByteArray::number(serverPort, 16).toUpper().rightJustified(4, '0');
    file.readLine(); // the heading
    while (!file.atEnd()) {
        const QList<QByteArray> fields = file.readLine().simplified().split(' ');
        // sl local rem st tx:rx tr:when retrnsmt uid ...
        if (fields.size() < 8 || fields.at(1) != local || fields.at(2) != remote)
            continue;
        if (fields.at(3) == "06") // TIME_WAIT: the socket has no owner any more
            continue;
        bool ok = false;
        const std::uint32_t uid = fields.at(7).toUInt(&ok);
        if (ok)
            return uid;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> LoopbackPeerUid(std::uint16_t clientPort, std::uint16_t serverPort, bool ipv6)
{
    std::uint32_t uid = 0;
    switch (NetlinkLookup(clientPort, serverPort, ipv6, uid)) {
    case TLookup::lkFound: return uid;
    case TLookup::lkAbsent: return std::nullopt;
    case TLookup::lkUnavailable: break;
    }
    return LoopbackPeerUidFromProc(clientPort, serverPort, ipv6);
}

} // namespace qm
