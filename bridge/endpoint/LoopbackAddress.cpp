/*
 * Builds a loopback socket address in a zeroed sockaddr_storage, converting the port to network
 * byte order and recording the length of the structure used.
 */
#include "bridge/endpoint/LoopbackAddress.h"

#include <arpa/inet.h>
#include <netinet/in.h>

namespace qm {

TLoopbackAddress LoopbackAddress(bool ipv6, std::uint16_t port)
{
    TLoopbackAddress result;
    if (ipv6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&result.Storage);
        a->sin6_family = AF_INET6;
        a->sin6_addr = in6addr_loopback;
        // htons stores port 80 as the bytes 0x00 0x50.
        a->sin6_port = htons(port);
        // This length tells bind() or connect() which address structure Storage holds.
        result.Length = sizeof(sockaddr_in6);
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&result.Storage);
        a->sin_family = AF_INET;
        a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a->sin_port = htons(port);
        result.Length = sizeof(sockaddr_in);
    }
    return result;
}

} // namespace qm
