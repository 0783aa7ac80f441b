#pragma once
#include <cstdint>
#include <string>

namespace qm {

// The link-layer address (as lower-case hexadecimal bytes joined by ":")
// of a host of one of this computer's own networks, as the kernel's
// neighbour table knows it: the host that sent from address (an IPv4 or
// IPv6 address as inet_ntop writes it; scope, the interface of a
// link-local IPv6 address, 0 for any other). Empty for an address reached
// through a router (whose hosts the table does not know), one of this
// computer's own, or one the table holds no live entry for. Asked of the
// kernel over a netlink socket of the calling thread (a route lookup, then
// the neighbour's entry on the route's interface): a few microseconds.
std::string LinkAddressOfNeighbour(const std::string& address, std::uint32_t scope = 0);

} // namespace qm
