#pragma once
#include <cstdint>
#include <optional>

namespace qm {

// The user id owning the client end of a TCP connection over 127.0.0.1
// (over [::1] with ipv6): the socket whose local port is clientPort and
// whose remote port is serverPort. Asked of the kernel by an exact socket
// lookup (netlink sock_diag); where that is not available, read from
// /proc/net/tcp (tcp6). Nothing when no such socket exists (the client has
// gone) or neither source answers.
std::optional<std::uint32_t> LoopbackPeerUid(std::uint16_t clientPort, std::uint16_t serverPort, bool ipv6 = false);

// The same from /proc/net/tcp or tcp6 alone (the fallback; exposed for tests).
std::optional<std::uint32_t> LoopbackPeerUidFromProc(std::uint16_t clientPort, std::uint16_t serverPort,
                                                     bool ipv6 = false);

} // namespace qm
