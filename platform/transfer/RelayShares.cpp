/*
 * Keeps the relay's open offers in a tree of the clients' groups, to decide whether a new offer
 * fits and which offer, if any, gives way to it. A path runs from the root through the groups of
 * the client's address, broad to narrow and ending in the address itself, to the installation at
 * the leaf, which lists its offers. Judge walks the newcomer's path without changing anything; Add
 * and Remove walk it to raise and lower the counts, making and deleting nodes; Claimed lowers the
 * waiting counts. Each parent's ByOpen set is ordered by its children's counts, so a child is
 * taken out before its counts change and put back after.
 */
#include "platform/transfer/RelayShares.h"
#include "platform/transfer/RelayOffers.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>

namespace qm {

// A group of the tree: the open offers below it (and of them those that
// wait for a receiver), and its children ordered from the most served (of
// those that serve as many, the one with more offers waiting, then the one
// made first).
struct TRelayShareNode {
    // Orders by open offers, then waiting offers, both descending, then by age: of two children
    // with 3 open offers each, the one with 1 waiting comes before the one with 0. Made is unique
    // to each node, so no two nodes tie.
    struct TMoreServed {
        bool operator()(const TRelayShareNode* a, const TRelayShareNode* b) const
        {
            if (a->Open != b->Open)
                return a->Open > b->Open;
            if (a->Waiting != b->Waiting)
                return a->Waiting > b->Waiting;
            return a->Made < b->Made;
        }
    };

    std::string Key;
    // Null only at the root, which Remove and Claimed use to know where to stop.
    TRelayShareNode* Parent = nullptr;
    int Open = 0;
    int Waiting = 0;
    quint64 Made = 0;
    // Owns the children; deleting a child here deletes its whole subtree.
    std::map<std::string, std::unique_ptr<TRelayShareNode>, std::less<>> Children;
    std::set<TRelayShareNode*, TMoreServed> ByOpen;
    // Filled only at installation nodes, in the order Add was called, so the front is the oldest
    // offer.
    std::vector<TRelayOffer*> Offers; // an installation's, oldest first

    TRelayShareNode* Child(const std::string& key) const
    {
        const auto it = Children.find(key);
        return it == Children.end() ? nullptr : it->second.get();
    }
    // The first in ByOpen, or null for a node without children.
    TRelayShareNode* MostServed() const { return ByOpen.empty() ? nullptr : *ByOpen.begin(); }
};

namespace {

// The first bytes of an address of the family (the rest zero) as text: the
// network they name.
std::string Network(int family, const std::uint8_t* b, int bytes)
{
    // Copies the first bytes and leaves the rest zero, so an IPv4 address cut to 2 bytes prints
    // with its last two numbers as 0.
    std::uint8_t all[16] = {};
    std::memcpy(all, b, std::size_t(bytes));
    char text[INET6_ADDRSTRLEN] = {};
    ::inet_ntop(family, all, text, sizeof(text));
    return text;
}

} // namespace

// Gives the groups from broadest to narrowest, ending in the full address: "ipv4", the /8, /16 and
// /24 networks, the link when given, then the address. Loopback gives "this computer" and the
// account (or "loopback"); a text that is neither address family gives itself as its only group.
TClientGroups GroupsOfAddress(const std::string& address, std::optional<std::uint32_t> account, const std::string& link)
{
    // Loopback clients of different accounts get separate address-level shares.
    const std::vector<std::string> thisComputer{"this computer",
                                                account ? "account " + std::to_string(*account) : "loopback"};
    std::vector<std::string> groups;
    in6_addr v6{};
    in_addr v4{};
    const std::uint8_t* bytes4 = nullptr;
    if (::inet_pton(AF_INET6, address.c_str(), &v6) == 1) {
        // An IPv4 address in IPv6 form is grouped as plain IPv4.
        if (IN6_IS_ADDR_V4MAPPED(&v6))
            bytes4 = v6.s6_addr + 12;
        else if (IN6_IS_ADDR_LOOPBACK(&v6))
            return thisComputer;
        else {
            groups = {"ipv6"};
            // The /32, /48, /56 and /64 prefixes, broad to narrow.
            for (const int bits : {32, 48, 56, 64})
                groups.push_back(Network(AF_INET6, v6.s6_addr, bits / 8) + "/" + std::to_string(bits));
            if (!link.empty())
                groups.push_back("link " + link);
            groups.push_back(Network(AF_INET6, v6.s6_addr, 16));
            return groups;
        }
    } else if (::inet_pton(AF_INET, address.c_str(), &v4) == 1) {
        bytes4 = reinterpret_cast<const std::uint8_t*>(&v4.s_addr);
    }
    if (!bytes4)
        return std::vector<std::string>{address};
    // The whole 127 network counts as this computer.
    if (bytes4[0] == 127)
        return thisComputer;
    groups = {"ipv4"};
    for (const int bits : {8, 16, 24})
        groups.push_back(Network(AF_INET, bytes4, bits / 8) + "/" + std::to_string(bits));
    if (!link.empty())
        groups.push_back("link " + link);
    groups.push_back(Network(AF_INET, bytes4, 4));
    return groups;
}

// Each cap is at least 1, so a zero or negative option never makes a share that nothing fits.
TRelayShares::TRelayShares(int all, int perAddress, int perInstallation)
    : FRoot(std::make_unique<TRelayShareNode>())
    , FAll(std::max(1, all))
    , FPerAddress(std::max(1, perAddress))
    , FPerInstallation(std::max(1, perInstallation))
{
}

TRelayShares::~TRelayShares() = default;

int TRelayShares::Open() const { return FRoot->Open; }

// The last group is the full address, so its depth sits one above the leaf. For IPv4 without a
// link the way holds 7 nodes (root, 5 groups, installation): depth 0 uses FAll, depth 5
// FPerAddress, depth 6 FPerInstallation, and depths 1 to 4 have no cap.
int TRelayShares::CapAt(std::size_t depth, std::size_t leaf) const
{
    if (depth == 0)
        return FAll;
    if (depth == leaf)
        return FPerInstallation;
    if (depth + 1 == leaf)
        return FPerAddress;
    return 0; // the networks above the address have no limit of their own
}

// The loop keeps overwriting full, so it ends at the deepest share at its cap; with none at its
// cap the offer is placed as it is.
TRelayShares::TVerdict TRelayShares::Judge(const TClientGroups& groups, const std::string& installation) const
{
    // The newcomer's way down the tree: the nodes that exist (null below
    // the first that does not).
    std::vector<const TRelayShareNode*> way{FRoot.get()};
    auto down = [&way](const std::string& key) { way.push_back(way.back() ? way.back()->Child(key) : nullptr); };
    for (const std::string& g : groups.Groups)
        down(g);
    down(installation);
    const std::size_t leaf = way.size() - 1;

    TVerdict verdict;
    std::size_t full = way.size();
    for (std::size_t depth = 0; depth <= leaf; ++depth) {
        const int cap = CapAt(depth, leaf);
        if (way[depth] && cap > 0 && way[depth]->Open >= cap)
            full = depth;
    }
    if (full == way.size()) {
        verdict.Placed = true;
        return verdict;
    }
    auto refuse = [&] {
        // The kind and number of the deepest full share.
        verdict.Limit = full == 0 ? slAll : full == leaf ? slInstallation : slAddress;
        verdict.LimitCount = CapAt(full, leaf);
        return verdict;
    };
    // Down from the full share: on into the newcomer's group while it is
    // among the most served; a sibling that holds more than one offer more
    // gives way.
    for (std::size_t depth = full + 1; depth <= leaf; ++depth) {
        const TRelayShareNode* own = way[depth];
        const TRelayShareNode* most = way[depth - 1]->MostServed();
        const int ownOpen = own ? own->Open : 0;
        if (!most)
            break;
        if (own && ownOpen == most->Open)
            continue;
        if (ownOpen + 1 >= most->Open)
            return refuse();
        // Goes down through the most served child at each level to an installation node.
        const TRelayShareNode* n = most;
        while (n->MostServed())
            n = n->MostServed();
        // The installation's oldest waiting offer, or its oldest.
        const auto waiting = std::find_if(n->Offers.begin(), n->Offers.end(),
                                          [](const TRelayOffer* o) { return o->State == TOfferState::Waiting; });
        verdict.GivesWay = waiting != n->Offers.end() ? *waiting : n->Offers.front();
        verdict.Placed = true;
        return verdict;
    }
    // Reached when the newcomer's own group is among the most served on every level, or when the
    // full share is the installation itself.
    return refuse();
}

void TRelayShares::Add(TRelayOffer& offer, const TClientGroups& groups, const std::string& installation)
{
    // The offer adds to every Waiting count on its path only if it is waiting now.
    const int waits = offer.State == TOfferState::Waiting ? 1 : 0;
    TRelayShareNode* n = FRoot.get();
    ++n->Open;
    n->Waiting += waits;
    auto down = [&](const std::string& key) {
        TRelayShareNode* child = n->Child(key);
        if (!child) {
            auto made = std::make_unique<TRelayShareNode>();
            made->Key = key;
            made->Parent = n;
            made->Made = ++FMade;
            child = made.get();
            n->Children.emplace(key, std::move(made));
            ++FNodes;
        } else {
            // Taken out of its parent's ordered set before its counts change, and put back after,
            // so the set stays sorted.
            n->ByOpen.erase(child);
        }
        ++child->Open;
        child->Waiting += waits;
        n->ByOpen.insert(child);
        n = child;
    };
    for (const std::string& g : groups.Groups)
        down(g);
    down(installation);
    // Share links the offer to its leaf; Remove and Claimed start from it.
    n->Offers.push_back(&offer);
    offer.Share = n;
}

void TRelayShares::Remove(TRelayOffer& offer)
{
    TRelayShareNode* n = offer.Share;
    if (!n)
        return;
    offer.Share = nullptr;
    // Read from the offer's state now, so it must match what Add and Claimed counted: a claimed
    // offer must no longer be Waiting here, or Waiting drops twice.
    const int waits = offer.State == TOfferState::Waiting ? 1 : 0;
    n->Offers.erase(std::remove(n->Offers.begin(), n->Offers.end(), &offer), n->Offers.end());
    while (n->Parent) {
        TRelayShareNode* parent = n->Parent;
        parent->ByOpen.erase(n);
        n->Waiting -= waits;
        if (--n->Open == 0) {
            // Erasing destroys n and any children it has; the loop goes on from the parent saved
            // above. The root is never erased.
            parent->Children.erase(n->Key); // n is gone
            --FNodes;
        } else {
            parent->ByOpen.insert(n);
        }
        n = parent;
    }
    // The root has no parent set to resort, so it is only counted down.
    --n->Open;
    n->Waiting -= waits;
}

void TRelayShares::Claimed(TRelayOffer& offer)
{
    // Waiting is part of ByOpen's order, so each node is taken out of its parent's set before the
    // count drops and put back after; the root has no parent and is only counted down.
    for (TRelayShareNode* n = offer.Share; n; n = n->Parent) {
        if (n->Parent)
            n->Parent->ByOpen.erase(n);
        --n->Waiting;
        if (n->Parent)
            n->Parent->ByOpen.insert(n);
    }
}

void TRelayShares::Clear()
{
    // Drops every node and count at once; FMade keeps counting, so later nodes still order after
    // any earlier ones.
    FRoot = std::make_unique<TRelayShareNode>();
    FNodes = 0;
}

} // namespace qm
