// The relay's places shared by the groups of the clients' addresses: the
// limits of an installation, an address and the whole, and which offer
// gives its place to a newcomer when one is full.

#include "platform/transfer/RelayOffers.h"
#include "platform/transfer/RelayShares.h"

#include <cstdio>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace qm;

namespace {

// Open offers counted in a share tree, as the relay makes and ends them.
class TShareBook {
public:
    TShareBook(int all, int perAddress, int perInstallation) : Shares(all, perAddress, perInstallation) {}

    // Makes an offer when the shares let it (ending the one that gives
    // way); the verdict.
    TRelayShares::TVerdict Offer(const TClientGroups& from, const std::string& installation)
    {
        const TRelayShares::TVerdict v = Shares.Judge(from, installation);
        if (!v.Placed)
            return v;
        if (v.GivesWay) {
            GaveWay.push_back(v.GivesWay->Id);
            End(*v.GivesWay);
        }
        Offers.emplace_back();
        TRelayOffer& o = Offers.back();
        o.Id = installation + " #" + std::to_string(++Made);
        Shares.Add(o, from, installation);
        return v;
    }
    void End(TRelayOffer& o)
    {
        Shares.Remove(o);
        o.State = TOfferState::Failed;
    }
    TRelayOffer* Find(const std::string& id)
    {
        for (TRelayOffer& o : Offers)
            if (o.Id == id)
                return &o;
        return nullptr;
    }

    TRelayShares Shares;
    std::deque<TRelayOffer> Offers; // (stable addresses)
    std::vector<std::string> GaveWay;
    int Made = 0;
};

} // namespace

TEST(RelaySharesTest, AnInstallationAnAddressAndTheWholeEachHoldTheirLimit)
{
    using V = TShareLimit;
    const struct {
        const char* address;
        const char* installation;
        bool placed;
        V limit;
        const char* givesWay; // the offer that ends for it, if any
    } steps[] = {
        // an installation's two, counted at its address: its name from
        // another address is another installation
        {"10.0.0.1", "a", true, slNone, ""},
        {"10.0.0.1", "a", true, slNone, ""},
        {"10.0.0.1", "a", false, slInstallation, ""},
        {"10.0.0.2", "a", true, slNone, ""},
        // the address's three: a newcomer there takes a place from the
        // installation that holds two
        {"10.0.0.1", "b", true, slNone, ""},
        {"10.0.0.1", "c", true, slNone, "a #1"},
        // one each now: no one holds two more than a fourth would
        {"10.0.0.1", "d", false, slAddress, ""},
        // six in all
        {"10.0.0.3", "e", true, slNone, ""},
        {"10.0.0.3", "e", true, slNone, ""},
        // full: 10.0.0.4 holds none, 10.0.0.1 holds three (the first of the
        // most served), whose first installation of one gives way
        {"10.0.0.4", "f", true, slNone, "a #2"},
        // 10.0.0.1 and 10.0.0.3 hold two each: a newcomer of 10.0.0.5
        // takes from the first of them
        {"10.0.0.5", "g", true, slNone, "b #4"},
        // 10.0.0.5 holds one: nobody holds two more than it would
        {"10.0.0.5", "g", false, slAll, ""},
        // 10.0.0.3 holds as many as any address, so a newcomer there looks
        // within it: e holds both
        {"10.0.0.3", "h", true, slNone, "e #6"},
        // and e, holding one now as h does, takes nothing back
        {"10.0.0.3", "e", false, slAll, ""},
    };
    TShareBook book(6, 3, 2);
    for (const auto& s : steps) {
        SCOPED_TRACE(std::string(s.address) + " " + s.installation);
        const size_t before = book.GaveWay.size();
        const TRelayShares::TVerdict v = book.Offer(GroupsOfAddress(s.address), s.installation);
        EXPECT_EQ(v.Placed, s.placed);
        EXPECT_EQ(v.Limit, s.limit);
        if (*s.givesWay) {
            ASSERT_EQ(book.GaveWay.size(), before + 1);
            EXPECT_EQ(book.GaveWay.back(), s.givesWay);
        } else {
            EXPECT_EQ(book.GaveWay.size(), before);
        }
        EXPECT_LE(book.Shares.Open(), 6);
    }
    EXPECT_EQ(book.Shares.Open(), 6);
}

// One host takes every place it can from many addresses of its networks,
// under a name of its own for each; a neighbour of the host's networks
// still makes its offer, and keeps it however long the host goes on.
TEST(RelaySharesTest, AHostOfManyAddressesGivesWayToANeighbourAndTakesNothingBack)
{
    const TRelayOptions defaults;
    auto hex = [](int n) {
        char text[8];
        std::snprintf(text, sizeof(text), "%x", n);
        return std::string(text);
    };
    const struct {
        const char* name;
        std::function<TClientGroups(int)> host; // the host's i-th address
        TClientGroups pair;
    } cases[] = {
        {"unique local addresses of the pair's /64",
         [&](int i) { return GroupsOfAddress("fd00:10::1:" + hex(i)); }, GroupsOfAddress("fd00:10::3")},
        {"link-local addresses of one link, as many as places, one offer each",
         [&](int i) { return GroupsOfAddress("fe80::1:" + hex(i), std::nullopt, "02:00:00:00:00:0a"); },
         GroupsOfAddress("fe80::3", std::nullopt, "02:00:00:00:00:0b")},
        {"/64 networks of the pair's /48", [&](int i) { return GroupsOfAddress("2001:db8:77:" + hex(i) + "::1"); },
         GroupsOfAddress("2001:db8:77:ffff::2")},
        {"addresses of all the /64 networks of a /56, the pair's /64 in another /56",
         [&](int i) {
             char text[64];
             std::snprintf(text, sizeof(text), "2001:db8:77:1%02x::%x", i % 256, i / 256 + 1);
             return GroupsOfAddress(text);
         },
         GroupsOfAddress("2001:db8:77:200::2")},
        {"a private IPv4 range around the pair",
         [&](int i) { return GroupsOfAddress("10.66." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1)); },
         GroupsOfAddress("10.66.0.251")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TShareBook book(defaults.MaxOffers, defaults.MaxOffersPerAddress, defaults.MaxOffersPerClient);
        // Until the relay refuses it, however many addresses it takes.
        const bool oneEach = std::string(c.name).find("one offer each") != std::string::npos;
        int name = 0;
        for (int i = 0; book.Shares.Open() < defaults.MaxOffers; ++i)
            for (int k = 0; k < (oneEach ? 1 : defaults.MaxOffersPerClient); ++k)
                ASSERT_TRUE(book.Offer(c.host(i), "host " + std::to_string(++name)).Placed);
        ASSERT_EQ(book.Shares.Open(), defaults.MaxOffers);

        const TRelayShares::TVerdict v = book.Offer(c.pair, "pair");
        ASSERT_TRUE(v.Placed);
        ASSERT_NE(v.GivesWay, nullptr);
        TRelayOffer* pair = &book.Offers.back();
        EXPECT_EQ(pair->Id, "pair #" + std::to_string(book.Made));

        // The host goes on from addresses old and new: it takes only its
        // own places, and the pair's offer stays.
        for (int i = 0; i < 3 * defaults.MaxOffers; ++i)
            book.Offer(c.host(i % 5000), "host again " + std::to_string(i));
        EXPECT_EQ(pair->State, TOfferState::Waiting);
        EXPECT_NE(pair->Share, nullptr);
        EXPECT_EQ(book.Shares.Open(), defaults.MaxOffers);
    }
}

// The offer that gives way is the oldest of its installation that still
// waits for a receiver, and of installations (and groups) that hold as many,
// one with offers waiting goes first: a transfer under way only when
// nothing waits.
TEST(RelaySharesTest, AWaitingOfferGivesWayBeforeATransferUnderWay)
{
    const struct {
        const char* name;
        std::vector<std::pair<const char*, TOfferState>> offers; // installation and state, oldest first
        const char* givesWay;
    } cases[] = {
        {"one installation",
         {{"one", TOfferState::Streaming}, {"one", TOfferState::Waiting}, {"one", TOfferState::Claimed},
          {"one", TOfferState::Waiting}},
         "one #2"},
        {"one installation, nothing waits",
         {{"one", TOfferState::Claimed}, {"one", TOfferState::Streaming}, {"one", TOfferState::Streaming},
          {"one", TOfferState::Claimed}},
         "one #1"},
        {"installations of one offer each",
         {{"x", TOfferState::Streaming}, {"y", TOfferState::Claimed}, {"z", TOfferState::Waiting},
          {"w", TOfferState::Streaming}},
         "z #3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TShareBook book(4, 4, 4);
        for (const auto& [installation, state] : c.offers) {
            ASSERT_TRUE(book.Offer("an address", installation).Placed);
            if (state != TOfferState::Waiting) {
                book.Shares.Claimed(book.Offers.back());
                book.Offers.back().State = state;
            }
        }
        ASSERT_TRUE(book.Offer("another address", "newcomer").Placed);
        EXPECT_EQ(book.GaveWay, std::vector<std::string>{c.givesWay});
    }
}

// A group holds memory only while it counts an open offer.
TEST(RelaySharesTest, GroupsGoWithTheirLastOffer)
{
    TShareBook book(100, 16, 4);
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(book.Offer(GroupsOfAddress("2001:db8:" + std::to_string(i) + "::1"), "c" + std::to_string(i)).Placed);
    EXPECT_GT(book.Shares.Nodes(), 150u);
    for (TRelayOffer& o : book.Offers)
        book.End(o);
    EXPECT_EQ(book.Shares.Open(), 0);
    EXPECT_EQ(book.Shares.Nodes(), 0u);
}
