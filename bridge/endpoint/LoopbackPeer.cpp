#include "bridge/endpoint/LoopbackPeer.h"
#include "platform/net/NetlinkSocket.h"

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
#include <sys/time.h>
#include <unistd.h>

namespace qm {
namespace {

enum class TLookup { lkFound, lkAbsent, lkUnavailable };

// The listener asks once per connection it accepts.
thread_local TNetlinkSocket tDiagSocket(NETLINK_SOCK_DIAG);

// An exact lookup of one TCP socket over the loopback address by its local
// and remote ends.
TLookup NetlinkLookup(std::uint16_t clientPort, std::uint16_t serverPort, bool ipv6, TPeerSocket& out)
{
    const int fd = tDiagSocket.Get();
    if (fd < 0)
        return TLookup::lkUnavailable;
    struct {
        nlmsghdr Header;
        inet_diag_req_v2 Request;
    } message{};
    const std::uint32_t sequence = tDiagSocket.NextSequence();
    message.Header.nlmsg_len = sizeof(message);
    message.Header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.Header.nlmsg_flags = NLM_F_REQUEST;
    message.Header.nlmsg_seq = sequence;
    message.Request.sdiag_family = ipv6 ? AF_INET6 : AF_INET;
    message.Request.sdiag_protocol = IPPROTO_TCP;
    message.Request.idiag_states = ~0u; // every state: the caller judges the state reported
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
    if (::sendto(fd, &message, sizeof(message), 0, reinterpret_cast<sockaddr*>(&kernel), sizeof(kernel)) !=
        ssize_t(sizeof(message))) {
        tDiagSocket.Drop();
        return TLookup::lkUnavailable;
    }
    // Answers to earlier questions that came too late are passed over.
    for (;;) {
        alignas(nlmsghdr) char buffer[8192];
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            tDiagSocket.Drop();
            return TLookup::lkUnavailable;
        }
        int left = int(n);
        for (auto* h = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
            if (h->nlmsg_seq != sequence)
                continue;
            if (h->nlmsg_type == NLMSG_ERROR) {
                const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(h));
                return error->error == -ENOENT ? TLookup::lkAbsent : TLookup::lkUnavailable;
            }
            if (h->nlmsg_type == SOCK_DIAG_BY_FAMILY && h->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
                const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
                if (ntohs(found->id.idiag_sport) != clientPort || ntohs(found->id.idiag_dport) != serverPort)
                    return TLookup::lkAbsent;
                out.Uid = found->idiag_uid;
                out.State = found->idiag_state;
                return TLookup::lkFound;
            }
            return TLookup::lkUnavailable;
        }
    }
}

} // namespace

std::optional<TPeerSocket> LoopbackPeerSocketFromProc(std::uint16_t clientPort, std::uint16_t serverPort, bool ipv6)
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
    // Read whole (until a read gives nothing) before it is looked at: the
    // file's size is 0, so QFile::atEnd() is true whenever its buffer
    // happens to be used up, and on a busy loopback a reading line by line
    // stopped partway through the table.
    const QByteArray table = file.readAll();
    // A live socket wins over one of the same ends that is going away.
    std::optional<TPeerSocket> other;
    const QList<QByteArray> lines = table.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) { // after the heading
        const QList<QByteArray> fields = lines.at(i).simplified().split(' ');
        // sl local rem st tx:rx tr:when retrnsmt uid ...
        if (fields.size() < 8 || fields.at(1) != local || fields.at(2) != remote)
            continue;
        bool stateOk = false;
        bool uidOk = false;
        const int state = fields.at(3).toInt(&stateOk, 16);
        const std::uint32_t uid = fields.at(7).toUInt(&uidOk);
        if (!stateOk || !uidOk)
            continue;
        if (state == PeerStateEstablished)
            return TPeerSocket{uid, state};
        if (!other)
            other = TPeerSocket{uid, state};
    }
    return other;
}

std::optional<TPeerSocket> LoopbackPeerSocket(std::uint16_t clientPort, std::uint16_t serverPort, bool ipv6)
{
    TPeerSocket found;
    switch (NetlinkLookup(clientPort, serverPort, ipv6, found)) {
    case TLookup::lkFound: return found;
    case TLookup::lkAbsent: return std::nullopt;
    case TLookup::lkUnavailable: break;
    }
    return LoopbackPeerSocketFromProc(clientPort, serverPort, ipv6);
}

bool IsOwnersLoopbackPeer(const std::string& remoteAddr, std::uint16_t remotePort, std::uint16_t serverPort,
                          std::uint32_t uid, const TPeerSocketLookup& lookup)
{
    bool ipv6 = false;
    if (remoteAddr == "::1")
        ipv6 = true;
    else if (remoteAddr != "127.0.0.1")
        return false;
    if (!lookup)
        return false;
    const std::optional<TPeerSocket> peer = lookup(remotePort, serverPort, ipv6);
    return peer && peer->State == PeerStateEstablished && peer->Uid == uid;
}

} // namespace qm
