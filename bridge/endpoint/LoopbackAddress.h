#pragma once
#include <cstdint>
#include <sys/socket.h>

namespace qm {

// A socket address on the loopback interface: 127.0.0.1, or [::1] with
// ipv6, at the given port (in host order). Ready for bind() or connect().
struct TLoopbackAddress {
    sockaddr_storage Storage{};
    socklen_t Length = 0;

    const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&Storage); }
};

TLoopbackAddress LoopbackAddress(bool ipv6, std::uint16_t port);

} // namespace qm
