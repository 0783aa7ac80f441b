// The relay under a host of many addresses that takes every place it may:
// offers kept waiting by state requests asked again and again, and
// transfers of its own fed a byte now and then, while real pairs send and
// receive through the relay. The relay and every client live in a network
// namespace of the test's own, whose loopback carries the addresses (some
// hundreds of IPv4 addresses, unique local IPv6 addresses of one /64, and
// global ones of another /64). Making a namespace needs root (CI runs as
// root); elsewhere the test says why it is skipped.

#include "RelayWire.h"
#include "TransferTestSupport.h"
#include "platform/transfer/RelayProtocol.h"
#include "platform/transfer/TransferRelay.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <atomic>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sched.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace qm;
using namespace qm::test;

namespace {

// A network namespace whose loopback interface carries the addresses; code
// runs in it on a thread of its own (a thread may enter another network
// namespace, and what it starts, threads and sockets, stays there).
class TAddressLab {
public:
    ~TAddressLab()
    {
        if (!FName.isEmpty())
            Ip({QStringLiteral("netns"), QStringLiteral("delete"), FName});
    }

    // False, with the reason, when the namespace cannot be made here.
    bool Make(const std::vector<std::string>& addresses, QString* why)
    {
        if (::geteuid() != 0) {
            *why = QStringLiteral("making a network namespace needs root (ip netns add)");
            return false;
        }
        if (QStandardPaths::findExecutable(QStringLiteral("ip")).isEmpty()) {
            *why = QStringLiteral("iproute2's ip is not installed");
            return false;
        }
        const QString name = QStringLiteral("qmrelay-%1").arg(::getpid());
        QString out;
        if (Ip({QStringLiteral("netns"), QStringLiteral("add"), name}, {}, &out) != 0) {
            *why = QStringLiteral("ip netns add is not permitted here: ") + out;
            return false;
        }
        FName = name;
        QByteArray batch = "link set lo up\n";
        for (const std::string& a : addresses)
            batch += "address add " + QByteArray::fromStdString(a) + (a.find(':') != std::string::npos ? "/128 dev lo nodad\n" : "/32 dev lo\n");
        if (Ip({QStringLiteral("-n"), FName, QStringLiteral("-batch"), QStringLiteral("-")}, batch, &out) != 0) {
            *why = QStringLiteral("the addresses cannot be added: ") + out;
            return false;
        }
        return true;
    }

    // Runs the body in the namespace and waits for its end.
    void Run(const std::function<void()>& body)
    {
        std::thread inside([&] {
            const int fd = ::open(QFile::encodeName(QStringLiteral("/run/netns/") + FName).constData(), O_RDONLY | O_CLOEXEC);
            const bool entered = fd >= 0 && ::setns(fd, CLONE_NEWNET) == 0;
            if (fd >= 0)
                ::close(fd);
            if (entered)
                body();
            else
                ADD_FAILURE() << "cannot enter the namespace";
        });
        inside.join();
    }

private:
    static int Ip(const QStringList& args, const QByteArray& input = {}, QString* output = nullptr)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("ip"), args);
        if (!p.waitForStarted(10000))
            return -1;
        p.write(input);
        p.closeWriteChannel();
        p.waitForFinished(60000);
        if (output)
            *output = QString::fromLocal8Bit(p.readAll()).trimmed();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    QString FName;
};

// One offer of the load: kept waiting by its sender's state requests, or
// claimed by the load itself and fed a byte now and then.
struct TLoadOffer {
    TFakeOffer Offer;
    std::string From, To; // the address it is made from, and the relay's
    std::string Token;
    std::unique_ptr<TLine> Poll;     // a waiting offer's held state request
    std::unique_ptr<TLine> Upload;   // a trickled transfer's two sides
    std::unique_ptr<TLine> Download;

    void Ask(quint16 port)
    {
        Poll = std::make_unique<TLine>(port, From.c_str(), To.c_str());
        EXPECT_TRUE(Poll->Send(RequestText("GET", "/offers/" + Offer.Id + "/state?since=waiting", {}, TokenHeader(Token))));
    }
};

} // namespace

TEST(RelayAddressesTest, AHostOfHundredsOfAddressesTakesItsShareAndAPairStillCompletes)
{
    // The load's addresses: 300 IPv4 ones; 20 unique local IPv6 addresses
    // of the /64 of a pair's (each counts alone); 50 global IPv6 addresses
    // of one /64 (which counts once).
    std::vector<std::string> ipv4, ula, global;
    for (int i = 0; i < 300; ++i)
        ipv4.push_back("10.66." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1));
    ula.push_back("fd00:10::5");
    for (int i = 1; i < 20; ++i)
        ula.push_back("fd00:10::1:" + std::to_string(i));
    for (int i = 1; i <= 50; ++i)
        global.push_back("2001:db8:77:1::" + std::to_string(i));
    // The pairs' addresses, which are the relay's too (each pair reaches it
    // at its own address): IPv4, a unique local address beside the load's,
    // a global address of another /64.
    const char* pairs[] = {"10.99.0.1", "fd00:10::3", "2001:db8:88:1::2"};
    std::vector<std::string> all = ipv4;
    all.insert(all.end(), ula.begin(), ula.end());
    all.insert(all.end(), global.begin(), global.end());
    all.insert(all.end(), std::begin(pairs), std::end(pairs));
    TAddressLab lab;
    QString why;
    if (!lab.Make(all, &why))
        GTEST_SKIP() << why.toStdString();

    lab.Run([&] {
        ASSERT_GE(TTransferRelay::RaiseOpenFileLimit(20000), 9000u);
        std::atomic<qint64> now{1000};
        TRelayOptions options;
        options.ApiKey = kRelayApiKey;
        options.Address = QStringLiteral("::");
        options.Clock = [&now] { return now.load(); };
        TTransferRelay relay(options);
        ASSERT_TRUE(relay.Start(0));
        const quint16 port = relay.Port();

        // Every address makes offers under names of its own until the
        // relay refuses; the first 100 IPv4 addresses claim theirs and
        // start their transfers, the others keep theirs waiting.
        std::vector<std::unique_ptr<TLoadOffer>> waiting, trickled;
        int names = 0;
        auto load = [&](const std::vector<std::string>& from, const char* to, int perAddress, int transfers) {
            for (size_t a = 0; a < from.size(); ++a) {
                int made = 0;
                for (int attempt = 0; attempt <= options.MaxOffersPerAddress; ++attempt) {
                    auto o = std::make_unique<TLoadOffer>();
                    o->From = from[a];
                    o->To = to;
                    const auto [status, token] =
                        MakeOffer(port, o->Offer, "name " + std::to_string(++names), o->From.c_str(), 1 << 20, to);
                    if (status != 201) {
                        EXPECT_EQ(status, 429) << o->From;
                        break;
                    }
                    ++made;
                    o->Token = token;
                    if (int(a) < transfers) {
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
                        EXPECT_TRUE(o->Download->Send(
                            RequestText("GET", data, {}, TokenHeader(JsonText(BodyOf(claim), "token")))));
                        trickled.push_back(std::move(o));
                    } else {
                        o->Ask(port);
                        waiting.push_back(std::move(o));
                    }
                }
                if (perAddress >= 0) {
                    EXPECT_EQ(made, perAddress) << from[a];
                }
            }
        };
        const int share = options.MaxOffersPerAddress;
        load(ipv4, pairs[0], share, 100);
        load(ula, pairs[1], share, 0);
        load(global, pairs[2], -1, 0);
        ASSERT_FALSE(::testing::Test::HasFailure());
        const int held = int(ipv4.size() + ula.size() + 1) * share;
        EXPECT_EQ(relay.OpenOffers(), held);
        EXPECT_EQ(int(trickled.size()), 100 * share);
        EXPECT_LT(relay.OpenOffers(), options.MaxOffers);

        ASSERT_TRUE(HoldsRequests(relay, int(waiting.size())));
        for (auto& o : trickled) {
            // (streaming once the relay has read the upload's head)
            std::string state;
            for (int asked = 0; asked < 10000 && state != RelayProtocol::StateStreaming; ++asked)
                state = JsonText(BodyOf(Exchange(port, RequestText("GET", "/offers/" + o->Offer.Id + "/state", {}, TokenHeader(o->Token)),
                                                 o->From.c_str(), pairs[0])),
                                 "state");
            ASSERT_EQ(state, RelayProtocol::StateStreaming);
        }

        // The pairs, each from its own address, send and receive.
        for (const char* host : pairs) {
            SCOPED_TRACE(host);
            QTemporaryDir folder;
            EXPECT_TRUE(PairSends(port, folder.path(), QString::fromLatin1(host)));
        }

        // A minute passes: the waiting offers' senders ask again every 20 s
        // and the trickled transfers get a byte each time, far less than
        // the least rate; those end and free their places, the waiting
        // ones stay until their keys expire.
        for (int step = 0; step < 3; ++step) {
            now += options.PollHoldMs;
            relay.Housekeep();
            for (auto& o : waiting) {
                EXPECT_EQ(JsonText(BodyOf(o->Poll->ReadToEnd()), "state"), RelayProtocol::StateWaiting);
                o->Ask(port);
            }
            for (auto& o : trickled)
                o->Upload->Send("x");
            ASSERT_TRUE(HoldsRequests(relay, int(waiting.size())));
        }
        EXPECT_EQ(relay.OpenOffers(), held - int(trickled.size()));
        for (auto& o : trickled) {
            EXPECT_EQ(StatusOf(o->Upload->ReadToEnd()), 409);
            o->Download->ReadToEnd(); // (closed by the relay)
        }
        const auto [again, token] = MakeOffer(port, TFakeOffer(), "name again", ipv4[0].c_str(), 100, pairs[0]);
        EXPECT_EQ(again, 201);

        // Asked again and again, a waiting offer still ends with its key
        // (and one whose sender stopped asking a minute before).
        now = 1000 + options.KeyLifetimeMs;
        relay.Housekeep();
        for (auto& o : waiting)
            EXPECT_EQ(JsonText(BodyOf(o->Poll->ReadToEnd()), "state"), RelayProtocol::StateExpired);
        EXPECT_EQ(relay.OpenOffers(), 0);
    });
}
