// The relay under clients without a key: slow, silent, waiting or greedy
// connections by the thousand, all from the address of a real pair, while
// the pair sends and receives; thousands of small transfers in a row; and
// request lines and paths up to the relay's limit on small stacks.

#include "RelayWire.h"
#include "TransferTestSupport.h"
#include "platform/transfer/RelayProtocol.h"
#include "platform/transfer/RelayRequest.h"
#include "platform/transfer/RelayTransferBackend.h"
#include "platform/transfer/TransferCipher.h"
#include "platform/transfer/TransferRelay.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <functional>
#include <malloc.h>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <set>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

using namespace qm;
using namespace qm::test;

namespace {

namespace P = RelayProtocol;

// This process's resident memory in KiB (VmRSS).
qint64 ResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// The loopback account of the relay's clients as the test decides it: the
// load's connections are another account's than the pair's.
class TAccounts {
public:
    void Mark(quint16 port)
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FOthers.insert(port);
    }
    std::optional<std::uint32_t> Of(quint16 port)
    {
        std::lock_guard<std::mutex> lock(FMutex);
        return FOthers.count(port) ? 2000u : 1000u;
    }

private:
    std::mutex FMutex;
    std::set<quint16> FOthers;
};

} // namespace

// Each load, all from 127.0.0.1 like the pair, is in place while the pair
// sends; then the relay's clock passes and the load's connections that sent
// nothing useful are closed.
TEST(RelayLoadTest, APairCompletesUnderEachLoadFromItsOwnAddress)
{
    // Both ends of every connection are in this process.
    const std::uint64_t files = TTransferRelay::RaiseOpenFileLimit(12000);
    const int idle = int(std::min<std::uint64_t>(5000, (files - 400) / 2));
    ASSERT_GE(idle, 400) << "too few open files allowed: " << files;

    struct TLoad {
        const char* name;
        // Sets the load up against the relay; the connections it keeps.
        std::function<void(TTransferRelay&, TAccounts&, std::vector<std::unique_ptr<TLine>>&)> make;
        bool closedInTime; // its connections are closed once their time is up
    };
    const TLoad loads[] = {
        {"slow request heads",
         [&](TTransferRelay& relay, TAccounts&, std::vector<std::unique_ptr<TLine>>& lines) {
             // Each has sent part of its head and goes on a byte at a time,
             // as slowly as it likes.
             const std::string head = RequestText("PUT", "/offers/" + std::string(64, 'a') + "/data");
             for (int i = 0; i < idle / 4; ++i) {
                 lines.push_back(std::make_unique<TLine>(relay.Port()));
                 ASSERT_TRUE(lines.back()->Send(head.substr(0, size_t(1 + i % 40))));
             }
         },
         true},
        {"idle connections beyond the relay's room",
         [&](TTransferRelay& relay, TAccounts&, std::vector<std::unique_ptr<TLine>>& lines) {
             for (int i = 0; i < idle; ++i) {
                 lines.push_back(std::make_unique<TLine>(relay.Port()));
                 ASSERT_TRUE(lines.back()->Connected()) << i;
             }
         },
         true},
        {"held state requests",
         [&](TTransferRelay& relay, TAccounts&, std::vector<std::unique_ptr<TLine>>& lines) {
             // Offers, each with its sender's state request held, and asked
             // again (each answering the one before).
             for (int i = 0; i < idle / 5; ++i) {
                 const TFakeOffer offer;
                 const auto [status, token] = MakeOffer(relay.Port(), offer, "poller " + std::to_string(i));
                 ASSERT_EQ(status, 201) << i;
                 for (int again = 0; again < 2; ++again) {
                     lines.push_back(std::make_unique<TLine>(relay.Port()));
                     ASSERT_TRUE(lines.back()->Send(RequestText("GET", "/offers/" + offer.Id + "/state?since=waiting",
                                                                {}, std::string(P::TokenHeader) + ": " + token + "\r\n")));
                 }
             }
         },
         false},
        {"offers up to every limit",
         [&](TTransferRelay& relay, TAccounts& accounts, std::vector<std::unique_ptr<TLine>>&) {
             // One client through four loopback addresses gets its
             // installation's share twice: at 127.0.0.1, counted by its
             // account, and at the others, which count as one; one of
             // another account that names itself anew for each offer gets
             // that account's share; then nothing more.
             const char* from[] = {"127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4"};
             int made = 0;
             for (int i = 0; i < 64; ++i)
                 made += MakeOffer(relay.Port(), TFakeOffer(), "one client", from[i % 4]).first == 201;
             EXPECT_EQ(made, 2 * TRelayOptions().MaxOffersPerClient);
             made = 0;
             for (int i = 0; i < 400; ++i) {
                 TLine line(relay.Port());
                 accounts.Mark(line.LocalPort());
                 const TFakeOffer offer;
                 line.Send(RequestText("POST", "/offers", offer.Body(100),
                                       std::string(P::ClientHeader) + ": name " + std::to_string(i) + "\r\n"));
                 made += StatusOf(line.ReadToEnd()) == 201;
             }
             EXPECT_EQ(made, 128);
         },
         false},
    };

    for (const TLoad& load : loads) {
        SCOPED_TRACE(load.name);
        std::atomic<qint64> now{1000};
        TAccounts accounts;
        TRelayOptions options;
        options.ApiKey = test::kRelayApiKey;
        options.Clock = [&now] { return now.load(); };
        options.MaxConnections = idle / 2;
        options.MaxOffersPerAddress = 128;
        options.MaxOffers = 4 * idle;
        options.LoopbackAccount = [&accounts](quint16 clientPort, quint16, bool) { return accounts.Of(clientPort); };
        if (std::string(load.name) == "held state requests")
            options.MaxOffersPerAddress = idle; // as many offers as the load wants
        TTransferRelay relay(options);
        ASSERT_TRUE(relay.Start(0));
        std::vector<std::unique_ptr<TLine>> lines;
        load.make(relay, accounts, lines);
        ASSERT_FALSE(HasFatalFailure());

        QTemporaryDir folder;
        EXPECT_TRUE(PairSends(relay.Port(), folder.path()));
        EXPECT_LE(relay.Connections(), options.MaxConnections + 2);

        if (load.closedInTime) {
            now += options.HeadMs;
            relay.Housekeep();
            int open = 0;
            for (auto& line : lines)
                open += !line->ClosedByRelay();
            EXPECT_EQ(open, 0);
            EXPECT_EQ(relay.Connections(), 0);
        }
    }
}

TEST(RelayLoadTest, HeldStateRequestsAreAnsweredWhenTheirTimeIsUpAndOnePerSideIsHeld)
{
    std::atomic<qint64> now{1000};
    TRelayOptions options;
    options.ApiKey = test::kRelayApiKey;
    options.Clock = [&now] { return now.load(); };
    TTransferRelay relay(options);
    ASSERT_TRUE(relay.Start(0));
    const TFakeOffer offer;
    const auto [status, token] = MakeOffer(relay.Port(), offer, "a client");
    ASSERT_EQ(status, 201);
    const std::string ask = RequestText("GET", "/offers/" + offer.Id + "/state?since=waiting&hold=5000", {},
                                        std::string(P::TokenHeader) + ": " + token + "\r\n");
    TLine first(relay.Port());
    ASSERT_TRUE(first.Send(ask));
    // A second request of the same side answers the first, and is held.
    TLine second(relay.Port());
    ASSERT_TRUE(second.Send(ask));
    EXPECT_EQ(JsonText(BodyOf(first.ReadToEnd()), "state"), P::StateWaiting);
    EXPECT_FALSE(second.ClosedByRelay());
    now += 4999;
    relay.Housekeep();
    EXPECT_FALSE(second.ClosedByRelay());
    now += 1;
    relay.Housekeep();
    EXPECT_EQ(JsonText(BodyOf(second.ReadToEnd()), "state"), P::StateWaiting);
    // A claim answers a held request at once.
    TLine third(relay.Port());
    ASSERT_TRUE(third.Send(ask));
    const std::string claim = Exchange(
        relay.Port(), RequestText("POST", "/offers/" + offer.Id + "/claim", "{\"proof\":\"" + offer.Proof + "\"}"));
    EXPECT_EQ(StatusOf(claim), 200);
    EXPECT_EQ(JsonText(BodyOf(third.ReadToEnd()), "state"), P::StateClaimed);
}

TEST(RelayLoadTest, ThousandsOfSmallTransfersInARowKeepTheRelaysMemoryBounded)
{
    std::atomic<qint64> now{1000};
    TRelayOptions options;
    options.ApiKey = test::kRelayApiKey;
    options.Clock = [&now] { return now.load(); }; // no ended offer is old enough to be forgotten
    options.MaxOffers = 64;
    TTransferRelay relay(options);
    ASSERT_TRUE(relay.Start(0));
    const quint16 port = relay.Port();
    const quint64 sealedSize = TTransferCipher::SealedSize(20 * 1000);
    const std::string bytes(size_t(sealedSize), 's');

    quint64 mostBuffered = 0;
    qint64 residentBefore = 0;
    for (int i = 0; i < 2000; ++i) {
        if (i == 20) // (after the first few, which load what a transfer uses once)
            residentBefore = ResidentKiB();
        const TFakeOffer offer;
        const auto [status, senderToken] = MakeOffer(port, offer, "sender", "127.0.0.1", sealedSize);
        ASSERT_EQ(status, 201) << i;
        const std::string claim =
            Exchange(port, RequestText("POST", "/offers/" + offer.Id + "/claim", "{\"proof\":\"" + offer.Proof + "\"}"));
        ASSERT_EQ(StatusOf(claim), 200) << i;
        const std::string receiverToken = JsonText(BodyOf(claim), "token");
        // The sender's whole upload goes into the relay's pipe (which takes
        // the file), then the receiver takes it.
        TLine upload(port);
        ASSERT_TRUE(upload.Send(RequestText("PUT", "/offers/" + offer.Id + "/data", bytes,
                                            std::string(P::TokenHeader) + ": " + senderToken + "\r\n")));
        // (streaming once the upload has begun: its pipe is made)
        const std::string state = Exchange(port, RequestText("GET", "/offers/" + offer.Id + "/state?since=claimed", {},
                                                             std::string(P::TokenHeader) + ": " + receiverToken + "\r\n"));
        ASSERT_NE(JsonText(BodyOf(state), "state"), P::StateClaimed) << i;
        mostBuffered = std::max(mostBuffered, relay.BufferedBytes());
        const std::string download = Exchange(
            port, RequestText("GET", "/offers/" + offer.Id + "/data", {},
                              std::string(P::TokenHeader) + ": " + receiverToken + "\r\n"));
        ASSERT_EQ(StatusOf(download), 200) << i;
        ASSERT_EQ(BodyOf(download), bytes) << i;
        ASSERT_EQ(StatusOf(upload.ReadToEnd()), 200) << i;
        // Ended: the transfer holds nothing any more.
        ASSERT_EQ(relay.BufferedBytes(), 0u) << i;
        ASSERT_EQ(relay.OpenOffers(), 0) << i;
    }
    // A transfer held its file's size, no more; the relay remembers no more
    // than five times as many offers as may be open, without their bytes.
    EXPECT_EQ(mostBuffered, sealedSize);
    EXPECT_LE(relay.KeptOffers(), 5 * options.MaxOffers);
    EXPECT_GE(relay.KeptOffers(), options.MaxOffers);
    // And the process (relay and clients) grew by far less than one
    // mebibyte per transfer: 16 MiB for 2,000 of them.
    EXPECT_LT(ResidentKiB() - residentBefore, 16 * 1024);
    now += options.StaleMs + 1;
    relay.Housekeep();
    EXPECT_EQ(relay.KeptOffers(), 0);
    EXPECT_EQ(relay.Connections(), 0);
}

// Offers by the thousand that wait, expire and are forgotten: what the
// relay held for them goes back to the system (the last of them lay among
// the pages of all the others, which the heap kept otherwise).
TEST(RelayLoadTest, WaitingOffersThatExpireAndAreForgottenLeaveNothingHeld)
{
    std::atomic<qint64> now{1000};
    TRelayOptions options;
    options.ApiKey = test::kRelayApiKey;
    options.Clock = [&now] { return now.load(); };
    // (four times the relay's places: what they hold stands well above what
    // earlier tests of the process left free for them)
    options.MaxOffers = 4 * TRelayOptions().MaxOffers;
    options.MaxOffersPerAddress = options.MaxOffers; // (all from this computer)
    TTransferRelay relay(options);
    ASSERT_TRUE(relay.Start(0));
    relay.Housekeep();
    ::malloc_trim(0); // (the rest: without what earlier tests left free)
    const qint64 rest = ResidentKiB();
    for (int i = 0; i < options.MaxOffers; ++i)
        ASSERT_EQ(MakeOffer(relay.Port(), TFakeOffer(), "client " + std::to_string(i)).first, 201) << i;
    const qint64 loaded = ResidentKiB();
    now += options.KeyLifetimeMs;
    relay.Housekeep();
    EXPECT_EQ(relay.OpenOffers(), 0);
    now += options.StaleMs + 1;
    relay.Housekeep();
    EXPECT_EQ(relay.KeptOffers(), 0);
    const qint64 after = ResidentKiB();
    EXPECT_GT(loaded - rest, 8 * 1024) << "the offers took less than the test expects: " << loaded - rest << " KiB";
    EXPECT_LT(after - rest, 1024) << "held after the load: " << after - rest << " KiB of " << loaded - rest;
}

TEST(RelayLoadTest, RequestLinesAndPathsUpToTheLimitAreAnsweredOnSmallStacks)
{
    const size_t limit = RelayHead::MaxHeadBytes;
    // The head around the path and its line end, as RequestText makes it.
    const size_t around = RequestText("GET", "/").size() - 1;
    const struct {
        const char* name;
        std::string target;
        int status;
    } cases[] = {
        {"a short unknown path", "/x", 404},
        {"an offer's path, id of 128 digits", "/offers/" + std::string(128, 'a') + "/claim", 404},
        {"an offer's path, id of 129 digits", "/offers/" + std::string(129, 'a') + "/claim", 404},
        {"4,000 characters (the old relay's end)", "/offers/" + std::string(4000, 'a') + "/state", 404},
        {"a path just within the head's limit", "/" + std::string(limit - around - 1, 'a'), 404},
        {"a path of regex-hungry repeats", "/offers/" + std::string(6000, '0') + "//claim", 404},
        {"a query of many parts", "/ping?" + [] {
             std::string q;
             while (q.size() < 7000)
                 q += "since=%41%&hold=99999999999999999999&";
             return q;
         }(), 200},
        {"one byte beyond the head's limit", "/" + std::string(limit - around, 'a'), 431},
        {"a path ten times the limit", "/offers/" + std::string(10 * limit, 'f') + "/data", 431},
    };
    for (const size_t stack : {size_t(1) << 20, size_t(256) << 10}) {
        TRelayOptions options;
        options.ApiKey = test::kRelayApiKey;
        options.StackBytes = stack;
        TTransferRelay relay(options);
        ASSERT_TRUE(relay.Start(0));
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", stack of " + std::to_string(stack / 1024) + " KiB");
            const std::string reply = Exchange(relay.Port(), RequestText("GET", c.target));
            EXPECT_EQ(StatusOf(reply), c.status) << reply.substr(0, 80);
            // It lives.
            EXPECT_EQ(BodyOf(Exchange(relay.Port(), RequestText("GET", "/ping"))), P::RelayBanner);
        }
    }
}
