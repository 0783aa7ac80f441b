#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace qm {

// The client end of a TCP connection over the loopback address, as the
// kernel reports it.
struct TPeerSocket {
    std::uint32_t Uid = 0; // the account that made it
    int State = 0;         // the kernel's TCP state: 1 established, 5 FIN-wait-2, 6 time-wait, 8 close-wait, ...
    bool operator==(const TPeerSocket& o) const { return Uid == o.Uid && State == o.State; }
};

// The kernel's number of the one state in which a peer is served.
inline constexpr int PeerStateEstablished = 1;

// The client end of a TCP connection over 127.0.0.1 (over [::1] with
// ipv6): the socket whose local port is clientPort and whose remote port is
// serverPort, in whatever state it is. Asked of the kernel by an exact
// socket lookup (netlink sock_diag, over one netlink socket per thread);
// where that is not available, read from /proc/net/tcp (tcp6). Nothing when
// no such socket exists or neither source answers.
//
// A client that closed its end before the connection was accepted has left
// a socket that no process holds: the kernel keeps it in FIN-wait-2 or
// time-wait and names account 0 (root) as its owner. Only the state tells
// it from a live socket of root.
std::optional<TPeerSocket> LoopbackPeerSocket(std::uint16_t clientPort, std::uint16_t serverPort, bool ipv6 = false);

// The same from /proc/net/tcp or tcp6 alone (the fallback; exposed for tests).
std::optional<TPeerSocket> LoopbackPeerSocketFromProc(std::uint16_t clientPort, std::uint16_t serverPort,
                                                      bool ipv6 = false);

// How the account check finds a peer's socket: LoopbackPeerSocket, or a
// test's own.
using TPeerSocketLookup =
    std::function<std::optional<TPeerSocket>(std::uint16_t clientPort, std::uint16_t serverPort, bool ipv6)>;

// The account check of a connection accepted on serverPort from
// remoteAddr:remotePort ("127.0.0.1" or "::1"): true only when the peer's
// socket is found, is established, and belongs to uid. A peer on another
// address, a socket that is gone, and one in any other state (FIN-wait,
// time-wait, close-wait, ...: its owner has closed it or let it go) fail,
// whoever the kernel names as owner.
bool IsOwnersLoopbackPeer(const std::string& remoteAddr, std::uint16_t remotePort, std::uint16_t serverPort,
                          std::uint32_t uid, const TPeerSocketLookup& lookup = LoopbackPeerSocket);

} // namespace qm
