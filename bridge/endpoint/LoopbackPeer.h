#pragma once
#include <cstdint>
#include <optional>

namespace qm {

// The user id owning the client end of a TCP connection over 127.0.0.1:
// the socket whose local port is clientPort and whose remote port is
// serverPort. Asked of the kernel by an exact socket lookup (netlink
// sock_diag); where that is not available, read from /proc/net/tcp.
// Nothing when no such socket exists (the client has gone) or neither
// source answers.
std::optional<std::uint32_t> LoopbackPeerUid(std::uint16_t clientPort, std::uint16_t serverPort);

// The same from /proc/net/tcp alone (the fallback; exposed for tests).
std::optional<std::uint32_t> LoopbackPeerUidFromProc(std::uint16_t clientPort, std::uint16_t serverPort);

} // namespace qm
