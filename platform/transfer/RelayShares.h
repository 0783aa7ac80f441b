#pragma once
#include <QtGlobal>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qm {

struct TRelayOffer;

// Where a client's offers are counted: the groups of its address, widest
// first, the last being the address itself as it is counted (whose share
// the address limit bounds). Built by GroupsOfAddress; a single text is a
// group of its own (tests and fuzz targets name addresses so).
struct TClientGroups {
    std::vector<std::string> Groups;

    TClientGroups() = default;
    TClientGroups(std::vector<std::string> groups) : Groups(std::move(groups)) {}
    TClientGroups(std::string address) : Groups{std::move(address)} {}
    TClientGroups(const char* address) : Groups{std::string(address)} {}
};

// The groups of a client's address (as inet_ntop writes it):
// - IPv4 (also mapped into IPv6): "ipv4", its /8, /16 and /24 networks,
//   the address;
// - IPv6: "ipv6", its /32, /48, /56 and /64 networks, the address (unique
//   local and link-local addresses as well as global ones: the networks
//   tell a host's many addresses from its neighbours');
// - this computer's loopback addresses: "this computer", then "account
//   <uid>" when the account is known, else "loopback" (all of them one);
// - anything else: the text alone.
// link, when given, is the link-layer address of a client of the relay's
// own network (a host however many IP addresses it takes): it comes before
// the address, below the smallest network.
TClientGroups GroupsOfAddress(const std::string& address, std::optional<std::uint32_t> account = std::nullopt,
                              const std::string& link = {});

// One group of the share tree (RelayShares.cpp).
struct TRelayShareNode;

// The share that keeps a new offer out.
enum TShareLimit {
    slNone,
    slInstallation, // the installation (its name from its address) holds its limit
    slAddress,      // the address holds its limit
    slAll,          // every place is taken and no one holds more than the newcomer's side could claim
};

// The places of the relay's open offers, shared between clients by the
// groups of their addresses: a tree whose levels are the groups of
// TClientGroups and, below the address, the installation (the client
// header's name as it comes from that address). Each node knows how many
// open offers its part of the tree holds.
//
// A new offer finds a place while every share on its way has room: the
// installation (perInstallation), the address (perAddress) and the relay
// (all). When the deepest full one is the address's or the relay's, the
// newcomer may still take the place of an offer of the most served part
// below it: going down from the full share, where the newcomer's own
// group holds at least as many offers as any of its siblings it goes on
// into it; where another sibling holds more than one offer more than its
// own, that sibling gives a place, taken from its most served part again
// (of parts that serve as many, the one with more offers waiting) down to
// one installation, whose oldest waiting offer (or oldest open one, when
// none waits) ends: a transfer under way goes only where nothing waits.
// Else the offer is refused. So a client never takes a place from a part of
// the tree that would then hold fewer than its own, places flow from
// whoever holds the most towards whoever holds the least, group by group,
// and an installation with one offer loses it to no newcomer whose side
// already holds as much: however many addresses one host gives itself,
// they lie within its networks (and behind its link-layer address), whose
// group then holds the most and gives way. (Only a host that takes, on the
// relay's own network, a link-layer address and an IP address of its own
// for every place would count as that many neighbours.)
class TRelayShares {
public:
    TRelayShares(int all, int perAddress, int perInstallation);
    ~TRelayShares();
    TRelayShares(const TRelayShares&) = delete;
    TRelayShares& operator=(const TRelayShares&) = delete;

    struct TVerdict {
        bool Placed = false;              // the offer may be made (once GivesWay, if any, has ended)
        TRelayOffer* GivesWay = nullptr;  // an open offer whose place it takes
        TShareLimit Limit = slNone;       // when refused, the full share
        int LimitCount = 0;               // and its limit
    };
    TVerdict Judge(const TClientGroups& groups, const std::string& installation) const;

    // Counts an open offer in its groups; Claimed when it no longer waits
    // for a receiver, Remove when it ends (before its state changes).
    void Add(TRelayOffer& offer, const TClientGroups& groups, const std::string& installation);
    void Claimed(TRelayOffer& offer);
    void Remove(TRelayOffer& offer);
    void Clear();

    int Open() const;
    // Groups held in the tree (each costs a little memory while it holds
    // an offer).
    std::size_t Nodes() const { return FNodes; }

private:
    int CapAt(std::size_t depth, std::size_t leaf) const;

    std::unique_ptr<TRelayShareNode> FRoot;
    int FAll, FPerAddress, FPerInstallation;
    quint64 FMade = 0;
    std::size_t FNodes = 0;
};

} // namespace qm
