// The relay under one host of many addresses that takes every place it can,
// while real pairs send and receive through the relay. The relay and every
// client live in network namespaces of the test's own: one whose loopback
// carries all the addresses (hundreds of unique local IPv6 addresses of a
// pair's /64, addresses of hundreds of /64 networks of one /48, private
// IPv4 addresses), and a small network of three whose bridge joins a host
// of one link to the relay and a neighbour. Making namespaces needs root
// (CI runs as root); elsewhere the test says why it is skipped.

#include "NetworkNamespaces.h"
#include "RelayWire.h"
#include "TransferTestSupport.h"
#include "platform/transfer/RelayProtocol.h"
#include "platform/transfer/RelayReplies.h"
#include "platform/transfer/TransferRelay.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <atomic>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace qm;
using namespace qm::test;

namespace {

namespace P = RelayProtocol;

// One offer of the load, kept waiting by its sender's held state requests,
// or claimed by the load itself and fed a byte now and then.
struct TLoadOffer {
    TFakeOffer Offer;
    std::string From, To; // the address it is made from, and the relay's
    std::string Token;
    std::unique_ptr<TLine> Poll;     // a waiting offer's held state request
    std::unique_ptr<TLine> Upload;   // a trickled transfer's two sides
    std::unique_ptr<TLine> Download;
    std::string Ended;               // how it ended, as its last state reply said ("" while open)

    void Ask(quint16 port)
    {
        Poll = std::make_unique<TLine>(port, From.c_str(), To.c_str());
        EXPECT_TRUE(Poll->Send(RequestText("GET", "/offers/" + Offer.Id + "/state?since=waiting", {}, TokenHeader(Token))));
    }
};

std::string Hex(unsigned n)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%x", n);
    return text;
}

// A pair's installation name, written where its program keeps it before
// the pair sends (PairSends reads it there).
void NameThePair(const QString& folder, const std::string& name)
{
    QFile token(folder + QStringLiteral("/s.token"));
    ASSERT_TRUE(token.open(QIODevice::WriteOnly));
    token.write(QByteArray::fromStdString(name));
}

} // namespace

TEST(RelayAddressesTest, AHostOfHundredsOfAddressesTakesEveryPlaceAndPairsStillSend)
{
    // The host's addresses: 520 unique local IPv6 addresses of the /64 of a
    // pair's; one address in each of 520 /64 networks of a /48 that holds
    // a pair's /64 too; 300 private IPv4 addresses. Four offers from each,
    // each under a name of its own: more than the relay's places twice over.
    std::vector<std::string> ipv4, ula, global;
    for (int i = 0; i < 300; ++i)
        ipv4.push_back("10.66." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1));
    for (unsigned i = 1; i <= 520; ++i)
        ula.push_back("fd00:10::1:" + Hex(i));
    for (unsigned i = 0; i < 520; ++i)
        global.push_back("2001:db8:77:" + Hex(i) + "::1");
    // The pairs' addresses, which are the relay's too (each pair reaches it
    // at its own address): IPv4, a unique local address of the host's /64,
    // a global address of another /64 of the host's /48.
    const char* pairs[] = {"10.99.0.1", "fd00:10::3", "2001:db8:77:ffff::2"};
    QByteArray batch;
    auto add = [&batch](const std::string& a) {
        batch += "address add " + QByteArray::fromStdString(a)
            + (a.find(':') != std::string::npos ? "/128 dev lo nodad\n" : "/32 dev lo\n");
    };
    for (const auto* list : {&ipv4, &ula, &global})
        for (const std::string& a : *list)
            add(a);
    for (const char* a : pairs)
        add(a);
    TNamespaces lab;
    QString why;
    if (!lab.Make({QStringLiteral("relay")}, &why) || !lab.Batch(QStringLiteral("relay"), batch, &why))
        GTEST_SKIP() << why.toStdString();

    TNamespaces::Run(QStringLiteral("relay"), [&] {
        ASSERT_GE(TTransferRelay::RaiseOpenFileLimit(20000), 12000u);
        std::atomic<qint64> now{1000};
        TRelayOptions options;
        options.ApiKey = kRelayApiKey;
        options.Address = QStringLiteral("::");
        options.Clock = [&now] { return now.load(); };
        TTransferRelay relay(options);
        ASSERT_TRUE(relay.Start(0));
        const quint16 port = relay.Port();

        // Every address makes its offers and keeps them waiting, or, for
        // the first 100 IPv4 addresses, claims its one offer and starts a
        // transfer it feeds a byte now and then.
        std::vector<std::unique_ptr<TLoadOffer>> waiting, trickled;
        int names = 0, refused = 0;
        auto load = [&](const std::vector<std::string>& from, const char* to, int perAddress, int transfers) {
            for (size_t a = 0; a < from.size(); ++a) {
                for (int k = 0; k < (int(a) < transfers ? 1 : perAddress); ++k) {
                    auto o = std::make_unique<TLoadOffer>();
                    o->From = from[a];
                    o->To = to;
                    const auto [status, token] =
                        MakeOffer(port, o->Offer, "name " + std::to_string(++names), o->From.c_str(), 1 << 20, to);
                    if (status != 201) {
                        EXPECT_EQ(status, 429) << o->From;
                        ++refused;
                        continue;
                    }
                    o->Token = token;
                    if (int(a) >= transfers) {
                        o->Ask(port);
                        waiting.push_back(std::move(o));
                        continue;
                    }
                    const std::string claim = Exchange(
                        port, RequestText("POST", "/offers/" + o->Offer.Id + "/claim", o->Offer.ClaimBody()),
                        o->From.c_str(), to);
                    EXPECT_EQ(StatusOf(claim), 200);
                    const std::string data = "/offers/" + o->Offer.Id + "/data";
                    o->Upload = std::make_unique<TLine>(port, o->From.c_str(), to);
                    o->Download = std::make_unique<TLine>(port, o->From.c_str(), to);
                    // (the upload's head announces the whole file; no byte follows yet)
                    const std::string head = RequestText("PUT", data, {}, TokenHeader(o->Token));
                    EXPECT_TRUE(o->Upload->Send(head.substr(0, head.find("Content-Length")) + "Content-Length: "
                                                + std::to_string(1 << 20) + "\r\n\r\n"));
                    EXPECT_TRUE(
                        o->Download->Send(RequestText("GET", data, {}, TokenHeader(JsonText(BodyOf(claim), "token")))));
                    trickled.push_back(std::move(o));
                }
            }
        };
        load(ipv4, pairs[0], 4, 100);
        load(ula, pairs[1], 4, 0);
        load(global, pairs[2], 4, 0);
        ASSERT_FALSE(::testing::Test::HasFailure());
        // Every place is taken; the host's later offers took places of its
        // earlier ones, or were refused where none held more than it.
        EXPECT_EQ(relay.OpenOffers(), options.MaxOffers);
        EXPECT_GT(int(waiting.size() + trickled.size()), options.MaxOffers);
        for (auto& o : trickled) {
            // (streaming once the relay has read the upload's head)
            std::string state;
            for (int asked = 0; asked < 10000 && state != P::StateStreaming; ++asked)
                state = JsonText(BodyOf(Exchange(port, RequestText("GET", "/offers/" + o->Offer.Id + "/state", {},
                                                                    TokenHeader(o->Token)),
                                                 o->From.c_str(), pairs[0])),
                                 "state");
            ASSERT_EQ(state, P::StateStreaming);
        }

        // The host learnt the pairs' names on the wire: it makes offers
        // under them from its own addresses, each its installation's four.
        const std::string pairName = "the pair's installation";
        for (const std::string& from : {ipv4[299], ula[0], global[0]}) {
            const char* to = from.find(':') == std::string::npos ? pairs[0] : pairs[1];
            for (int k = 0; k < 5; ++k) {
                const int status = MakeOffer(port, TFakeOffer(), pairName, from.c_str(), 100, to).first;
                EXPECT_TRUE(status == 201 || status == 429) << status;
            }
        }

        // The pairs, each from its own address and under that name, send
        // and receive: each takes a place of the host's.
        for (const char* host : pairs) {
            SCOPED_TRACE(host);
            QTemporaryDir folder;
            NameThePair(folder.path(), pairName);
            EXPECT_TRUE(PairSends(port, folder.path(), QString::fromLatin1(host)));
        }

        // A minute passes: the waiting offers' senders ask again every 20 s
        // (those whose places were taken learn why, and stop), the trickled
        // transfers get a byte each time, far less than the least rate;
        // those end and free their places, the waiting ones stay until
        // their keys expire.
        const int open = relay.OpenOffers();
        int displaced = 0;
        for (int step = 0; step < 3; ++step) {
            now += options.PollHoldMs;
            relay.Housekeep();
            int asking = 0;
            for (auto& o : waiting) {
                if (!o->Ended.empty())
                    continue;
                const RelayReplies::TEnd end = RelayReplies::ReadEnd(BodyOf(o->Poll->ReadToEnd()));
                if (end.State == P::StateWaiting) {
                    o->Ask(port);
                    ++asking;
                    continue;
                }
                EXPECT_EQ(end.State, P::StateFailed) << o->From;
                EXPECT_EQ(end.Reason, P::ReasonDisplaced) << o->From;
                o->Ended = end.State;
                ++displaced;
            }
            for (auto& o : trickled)
                o->Upload->Send("x");
            ASSERT_TRUE(HoldsRequests(relay, asking));
        }
        EXPECT_GT(displaced, 0);
        EXPECT_EQ(relay.OpenOffers(), open - int(trickled.size()));
        for (auto& o : trickled) {
            EXPECT_EQ(StatusOf(o->Upload->ReadToEnd()), 409);
            o->Download->ReadToEnd(); // (closed by the relay)
            const RelayReplies::TEnd end = RelayReplies::ReadEnd(BodyOf(Exchange(
                port, RequestText("GET", "/offers/" + o->Offer.Id + "/state", {}, TokenHeader(o->Token)),
                o->From.c_str(), pairs[0])));
            EXPECT_EQ(end.State, P::StateFailed);
            EXPECT_EQ(end.Reason, P::ReasonSlow);
            EXPECT_EQ(end.Side, P::SideSender);
        }

        // Asked again and again, a waiting offer still ends with its key.
        now = 1000 + options.KeyLifetimeMs;
        relay.Housekeep();
        for (auto& o : waiting) {
            if (o->Ended.empty()) {
                EXPECT_EQ(JsonText(BodyOf(o->Poll->ReadToEnd()), "state"), P::StateExpired);
            }
        }
        EXPECT_EQ(relay.OpenOffers(), 0);
    });
}

// A host of one link-layer address on the relay's own network takes an
// address of its network for every place the relay has, one offer from
// each: it looks like as many neighbours, each with one offer, but its
// link tells them for one host, which gives way to a real neighbour. (With
// a relay that does not look at links, the neighbour finds every place
// taken and is told so.)
TEST(RelayAddressesTest, AHostOfOneLinkWithAnAddressForEveryPlaceGivesWayToANeighbour)
{
    const QString relayNs = QStringLiteral("relay"), hostNs = QStringLiteral("host"), pairNs = QStringLiteral("pair");
    const int places = 200;
    std::vector<std::string> host;
    QByteArray hostAddresses = "link set h0 up\n";
    for (int i = 1; i <= places + 20; ++i) {
        host.push_back("fd00:20::1:" + Hex(unsigned(i)));
        hostAddresses += "address add " + QByteArray::fromStdString(host.back()) + "/64 dev h0 nodad\n";
    }
    TNamespaces lab;
    QString why;
    const QByteArray links = "link add h0 type veth peer name rh\n"
                             "link add p0 type veth peer name rp\n"
                             "link set h0 netns "
        + TNamespaces::Name(hostNs).toLatin1() + "\nlink set p0 netns " + TNamespaces::Name(pairNs).toLatin1()
        + "\nlink set rh netns " + TNamespaces::Name(relayNs).toLatin1() + "\nlink set rp netns "
        + TNamespaces::Name(relayNs).toLatin1() + "\n";
    if (!lab.Make({relayNs, hostNs, pairNs}, &why) || !lab.Batch({}, links, &why)
        || !lab.Batch(relayNs,
                      "link add lan type bridge mcast_snooping 0\nlink set rh master lan\nlink set rp master lan\n"
                      "address add fd00:20::1/64 dev lan nodad\nlink set lan up\nlink set rh up\nlink set rp up\n",
                      &why)
        || !lab.Batch(hostNs, hostAddresses, &why)
        || !lab.Batch(pairNs, "link set p0 up\naddress add fd00:20::3/64 dev p0 nodad\n", &why))
        GTEST_SKIP() << why.toStdString();

    for (const bool links : {true, false}) {
        SCOPED_TRACE(links ? "the relay knows its neighbours' links" : "the relay knows no link");
        std::unique_ptr<TTransferRelay> relay;
        TNamespaces::Run(relayNs, [&] {
            TRelayOptions options;
            options.ApiKey = kRelayApiKey;
            options.Address = QStringLiteral("fd00:20::1");
            options.MaxOffers = places;
            if (!links)
                options.LinkOfAddress = [](const std::string&, std::uint32_t) { return std::string(); };
            relay = std::make_unique<TTransferRelay>(options);
            ASSERT_TRUE(relay->Start(0));
        });
        ASSERT_TRUE(relay && relay->IsRunning());
        const quint16 port = relay->Port();

        int made = 0;
        TNamespaces::Run(hostNs, [&] {
            for (size_t i = 0; i < host.size(); ++i)
                made += MakeOffer(port, TFakeOffer(), "host " + std::to_string(i), host[i].c_str(), 100, "fd00:20::1")
                            .first
                    == 201;
        });
        EXPECT_EQ(made, places);
        EXPECT_EQ(relay->OpenOffers(), places);

        TNamespaces::Run(pairNs, [&] {
            QTemporaryDir folder;
            if (links) {
                EXPECT_TRUE(PairSends(port, folder.path(), QStringLiteral("fd00:20::1")));
                return;
            }
            // The neighbour's program tells it why it cannot send.
            TRelayClientOptions client;
            client.Host = QStringLiteral("fd00:20::1");
            client.Port = port;
            TRelayTransferBackend sender(client);
            sender.Init(kRelayApiKey, folder.path() + QStringLiteral("/s.token"));
            TEventLog log;
            log.Attach(sender);
            QFile file(folder.path() + QStringLiteral("/pack.qmf"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("a face pack");
            file.close();
            sender.Send(file.fileName());
            sender.Start();
            ASSERT_TRUE(log.WaitFinished());
            sender.Wait();
            EXPECT_EQ(log.Events(), std::vector<int>{teFinishedError});
            EXPECT_TRUE(sender.GetEndReason().startsWith(QLatin1String("The relay is full")))
                << sender.GetEndReason().toStdString();
        });
        relay.reset(); // (stopped, in whatever namespace)
    }
}
