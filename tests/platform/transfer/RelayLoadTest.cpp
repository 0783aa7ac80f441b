// The relay under clients without a key: slow, silent, waiting or greedy
// connections by the thousand, all from the address of a real pair, while
// the pair sends and receives; thousands of small transfers in a row; and
// request lines and paths up to the relay's limit on small stacks.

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

// A connection to the relay made by hand, from a loopback address of
// choice. Reads wait at most 60 s (a guard against a hang, never a timing).
class TLine {
public:
    explicit TLine(quint16 port, const char* from = "127.0.0.1")
    {
        FFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &local.sin_addr);
        sockaddr_in relay{};
        relay.sin_family = AF_INET;
        relay.sin_port = htons(port);
        relay.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        timeval guard{60, 0};
        ::setsockopt(FFd, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof(guard));
        FConnected = ::bind(FFd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) == 0
            && ::connect(FFd, reinterpret_cast<sockaddr*>(&relay), sizeof(relay)) == 0;
    }
    ~TLine()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    TLine(const TLine&) = delete;
    TLine& operator=(const TLine&) = delete;

    bool Connected() const { return FConnected; }
    quint16 LocalPort() const
    {
        sockaddr_in a{};
        socklen_t length = sizeof(a);
        ::getsockname(FFd, reinterpret_cast<sockaddr*>(&a), &length);
        return ntohs(a.sin_port);
    }
    bool Send(const std::string& bytes)
    {
        size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(FFd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += size_t(n);
        }
        return true;
    }
    // Everything the relay sends until it closes the connection.
    std::string ReadToEnd()
    {
        std::string out;
        char buffer[64 * 1024];
        for (;;) {
            const ssize_t n = ::recv(FFd, buffer, sizeof(buffer), 0);
            if (n <= 0)
                return out;
            out.append(buffer, size_t(n));
        }
    }
    // Whether the relay has closed its side (read without waiting).
    bool ClosedByRelay()
    {
        char c;
        const ssize_t n = ::recv(FFd, &c, 1, MSG_DONTWAIT | MSG_PEEK);
        return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }

private:
    int FFd = -1;
    bool FConnected = false;
};

std::string RequestText(const std::string& method, const std::string& target, const std::string& body = {},
                        const std::string& headers = {})
{
    return method + " " + target + " HTTP/1.1\r\nHost: relay\r\n" + P::ApiKeyHeader + ": " + test::kRelayApiKey.toStdString() + "\r\n" + headers
        + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

int StatusOf(const std::string& reply)
{
    if (reply.compare(0, 9, "HTTP/1.1 ") != 0 || reply.size() < 12)
        return 0;
    return std::atoi(reply.substr(9, 3).c_str());
}

std::string BodyOf(const std::string& reply)
{
    const size_t end = reply.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : reply.substr(end + 4);
}

std::string JsonText(const std::string& body, const char* name)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(body))
        .object()
        .value(QLatin1String(name))
        .toString()
        .toStdString();
}

// One whole request on a connection of its own; the relay's reply.
std::string Exchange(quint16 port, const std::string& request, const char* from = "127.0.0.1")
{
    TLine line(port, from);
    if (!line.Connected() || !line.Send(request))
        return {};
    return line.ReadToEnd();
}

std::string RandomHex(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(raw.data()), bytes / 4);
    return raw.toHex().toStdString();
}

// An offer's body as a client makes it, with values the relay cannot tell
// from real ones (it never opens the description).
struct TFakeOffer {
    std::string Id = RandomHex(32);
    std::string Proof = RandomHex(32);
    std::string Body(quint64 sealedSize) const
    {
        const QJsonObject o{
            {QStringLiteral("id"), QString::fromStdString(Id)},
            {QStringLiteral("check"),
             QString::fromLatin1(QCryptographicHash::hash(QByteArray::fromStdString(Proof), QCryptographicHash::Sha256)
                                     .toHex())},
            {QStringLiteral("size"), QString::number(sealedSize)},
            {QStringLiteral("description"),
             QString::fromLatin1(QByteArray(int(TTransferCipher::DescriptionBytes), 'd').toBase64())}};
        return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
    }
};

// Makes an offer by hand; its status and sender's token.
std::pair<int, std::string> MakeOffer(quint16 port, const TFakeOffer& offer, const std::string& client,
                                      const char* from = "127.0.0.1", quint64 sealedSize = 100)
{
    const std::string reply = Exchange(
        port, RequestText("POST", "/offers", offer.Body(sealedSize), std::string(P::ClientHeader) + ": " + client + "\r\n"),
        from);
    return {StatusOf(reply), JsonText(BodyOf(reply), "token")};
}

// A real pair: the program's client sends a file and receives it through
// the relay. Success when both sides end well and the file arrives whole.
::testing::AssertionResult PairSends(quint16 port, const QString& folder)
{
    const QString source = folder + QStringLiteral("/pair.qmf");
    const QByteArray data = QByteArray(300 * 1024, 'p') + QByteArray::fromStdString(RandomHex(16));
    {
        QFile f(source);
        if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
            return ::testing::AssertionFailure() << "cannot write the file to send";
    }
    const QString inbox = folder + QStringLiteral("/inbox");
    QDir(inbox).removeRecursively();
    QDir().mkpath(inbox);
    TRelayClientOptions options;
    options.Port = port;
    TRelayTransferBackend sender(options), receiver(options);
    sender.Init(test::kRelayApiKey, folder + QStringLiteral("/s.token"));
    receiver.Init(test::kRelayApiKey, folder + QStringLiteral("/r.token"));
    TEventLog sent, received;
    sent.Attach(sender);
    received.Attach(receiver);
    sender.Send(source);
    sender.Start();
    if (!sent.WaitFor(tePreparingUpdatedKey) || sender.GetKey().isEmpty()) {
        sender.Cancel();
        return ::testing::AssertionFailure() << "no key; the sender's events: " << ::testing::PrintToString(sent.Events());
    }
    receiver.Receive(sender.GetKey(), inbox);
    receiver.Start();
    const bool ended = received.WaitFinished() && sent.WaitFinished();
    receiver.Wait();
    sender.Wait();
    if (!ended || sent.Events().back() != teFinishedSuccess || received.Events().back() != teFinishedSuccess)
        return ::testing::AssertionFailure() << "sender " << ::testing::PrintToString(sent.Events()) << ", receiver "
                                             << ::testing::PrintToString(received.Events());
    QFile got(inbox + QStringLiteral("/pair.qmf"));
    if (!got.open(QIODevice::ReadOnly) || got.readAll() != data)
        return ::testing::AssertionFailure() << "the file did not arrive whole";
    return ::testing::AssertionSuccess();
}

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
             // One client through four loopback addresses gets its own
             // share; one of another account that names itself anew for
             // each offer gets that account's share; then nothing more.
             const char* from[] = {"127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4"};
             int made = 0;
             for (int i = 0; i < 64; ++i)
                 made += MakeOffer(relay.Port(), TFakeOffer(), "one client", from[i % 4]).first == 201;
             EXPECT_EQ(made, 16);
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
