#include "platform/net/LinkNeighbour.h"
#include "platform/net/NetlinkSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qm {
namespace {

thread_local TNetlinkSocket gRouteSocket(NETLINK_ROUTE);

// A request of one message with its attributes.
struct TRequest {
    nlmsghdr Head;
    char Body[256];
};

// The request's message of the type, with its header of T (zeroed), which
// it gives.
template <class T>
T* Begin(TRequest& r, unsigned short type)
{
    r = TRequest{};
    r.Head.nlmsg_len = NLMSG_LENGTH(sizeof(T));
    r.Head.nlmsg_type = type;
    r.Head.nlmsg_flags = NLM_F_REQUEST;
    return static_cast<T*>(NLMSG_DATA(&r.Head));
}

void AddAttribute(TRequest& r, unsigned short type, const void* data, std::size_t length)
{
    auto* a = reinterpret_cast<rtattr*>(reinterpret_cast<char*>(&r) + NLMSG_ALIGN(r.Head.nlmsg_len));
    a->rta_type = type;
    a->rta_len = static_cast<unsigned short>(RTA_LENGTH(length));
    std::memcpy(RTA_DATA(a), data, length);
    r.Head.nlmsg_len = NLMSG_ALIGN(r.Head.nlmsg_len) + RTA_ALIGN(a->rta_len);
}

// Sends the request and reads its answer into the buffer; the answer's
// message of the type, or null (an error, or no such message).
const nlmsghdr* Ask(TRequest& r, unsigned short answerType, char* buffer, std::size_t size)
{
    const int fd = gRouteSocket.Get();
    if (fd < 0)
        return nullptr;
    r.Head.nlmsg_seq = gRouteSocket.NextSequence();
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd, &r, r.Head.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof(kernel)) < 0) {
        gRouteSocket.Drop(); // (opened afresh next time)
        return nullptr;
    }
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, size, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            gRouteSocket.Drop(); // (an answer that comes late must not pass for the next one's)
            return nullptr;
        }
        int left = int(n);
        for (auto* m = reinterpret_cast<const nlmsghdr*>(buffer); NLMSG_OK(m, left); m = NLMSG_NEXT(m, left)) {
            if (m->nlmsg_seq != r.Head.nlmsg_seq)
                continue; // (an answer to an earlier request that gave up waiting)
            if (m->nlmsg_type == answerType)
                return m;
            return nullptr; // an error (no route, no entry) or anything else
        }
    }
}

template <class T>
const rtattr* FindAttribute(const nlmsghdr* m, unsigned short type)
{
    auto* a = reinterpret_cast<const rtattr*>(reinterpret_cast<const char*>(NLMSG_DATA(m)) + NLMSG_ALIGN(sizeof(T)));
    int left = int(m->nlmsg_len) - int(NLMSG_LENGTH(sizeof(T)));
    for (; RTA_OK(a, left); a = RTA_NEXT(a, left))
        if (a->rta_type == type)
            return a;
    return nullptr;
}

} // namespace

std::string LinkAddressOfNeighbour(const std::string& address, std::uint32_t scope)
{
    unsigned char bytes[16] = {};
    std::size_t length = 0;
    unsigned char family = 0;
    if (::inet_pton(AF_INET6, address.c_str(), bytes) == 1) {
        family = AF_INET6;
        length = 16;
        if (IN6_IS_ADDR_V4MAPPED(reinterpret_cast<const in6_addr*>(bytes))) {
            std::memmove(bytes, bytes + 12, 4);
            family = AF_INET;
            length = 4;
        }
    } else if (::inet_pton(AF_INET, address.c_str(), bytes) == 1) {
        family = AF_INET;
        length = 4;
    } else {
        return {};
    }
    alignas(nlmsghdr) char buffer[8192];

    // The route to the address: its interface, and whether it is on it.
    TRequest route;
    auto* rt = Begin<rtmsg>(route, RTM_GETROUTE);
    rt->rtm_family = family;
    rt->rtm_dst_len = static_cast<unsigned char>(length * 8);
    AddAttribute(route, RTA_DST, bytes, length);
    if (scope != 0)
        AddAttribute(route, RTA_OIF, &scope, sizeof(scope));
    const nlmsghdr* found = Ask(route, RTM_NEWROUTE, buffer, sizeof(buffer));
    if (!found)
        return {};
    const auto* answer = static_cast<const rtmsg*>(NLMSG_DATA(found));
    const rtattr* oif = FindAttribute<rtmsg>(found, RTA_OIF);
    if (answer->rtm_type != RTN_UNICAST || FindAttribute<rtmsg>(found, RTA_GATEWAY) || FindAttribute<rtmsg>(found, RTA_VIA)
        || !oif)
        return {}; // this computer's own, or behind a router
    std::uint32_t ifindex = 0;
    std::memcpy(&ifindex, RTA_DATA(oif), sizeof(ifindex));

    // The neighbour's entry on that interface.
    TRequest neighbour;
    auto* nd = Begin<ndmsg>(neighbour, RTM_GETNEIGH);
    nd->ndm_family = family;
    nd->ndm_ifindex = int(ifindex);
    AddAttribute(neighbour, NDA_DST, bytes, length);
    found = Ask(neighbour, RTM_NEWNEIGH, buffer, sizeof(buffer));
    if (!found)
        return {};
    const auto* entry = static_cast<const ndmsg*>(NLMSG_DATA(found));
    const rtattr* link = FindAttribute<ndmsg>(found, NDA_LLADDR);
    if (!link || (entry->ndm_state & (NUD_INCOMPLETE | NUD_FAILED | NUD_NOARP)) != 0)
        return {};
    static const char digits[] = "0123456789abcdef";
    std::string text;
    const auto* l = static_cast<const unsigned char*>(RTA_DATA(link));
    for (int i = 0; i < int(RTA_PAYLOAD(link)); ++i) {
        if (i > 0)
            text += ':';
        text += digits[l[i] >> 4];
        text += digits[l[i] & 15];
    }
    return text;
}

} // namespace qm
