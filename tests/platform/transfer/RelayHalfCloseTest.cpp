// Clients that close their side of the connection once they have asked
// (shutdown of their writing, as some HTTP clients and tools do): the relay
// still gives them the whole reply, a download's bytes or a held state;
// only a reset means the client went away.

#include "RelayWire.h"
#include "TransferTestSupport.h"
#include "platform/transfer/RelayProtocol.h"
#include "platform/transfer/TransferRelay.h"

#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>

using namespace qm;
using namespace qm::test;

namespace {

// An offer made and claimed by hand: the tokens of both sides.
struct TClaimedOffer {
    TFakeOffer Offer;
    std::string SenderToken, ReceiverToken;
};

TClaimedOffer ClaimedOffer(quint16 port, quint64 size)
{
    TClaimedOffer c;
    c.SenderToken = MakeOffer(port, c.Offer, "half-close", "127.0.0.1", size).second;
    const std::string claim = Exchange(port, RequestText("POST", "/offers/" + c.Offer.Id + "/claim", c.Offer.ClaimBody()));
    EXPECT_EQ(StatusOf(claim), 200);
    c.ReceiverToken = JsonText(BodyOf(claim), "token");
    return c;
}

std::string StateOf(quint16 port, const std::string& id, const std::string& token)
{
    return JsonText(BodyOf(Exchange(port, RequestText("GET", "/offers/" + id + "/state", {}, TokenHeader(token)))), "state");
}

} // namespace

TEST(RelayHalfCloseTest, AReceiverThatClosesItsSideAfterItsRequestGetsTheWholeDownload)
{
    TRelayOptions options;
    options.ApiKey = kRelayApiKey;
    TTransferRelay relay(options);
    ASSERT_TRUE(relay.Start(0));
    const quint16 port = relay.Port();
    // More than the pipe and the sockets' buffers hold: the bytes go on
    // as the receiver takes them.
    const QByteArray random = RandomBytes(5 * 1024 * 1024 + 7);
    const std::string bytes(random.constData(), size_t(random.size()));

    enum TEnd { eShutAfterAsking, eShutWhileBytesWait, eReset };
    const struct {
        const char* name;
        TEnd end;
        bool uploadFirst; // the sender's bytes are on their way before the receiver asks
        int download;     // the receiver's reply: 200, or 0 when none comes whole
        int upload;       // the sender's
        const char* state;
    } cases[] = {
        {"closed at once, before the sender uploads", eShutAfterAsking, false, 200, 200, "done"},
        {"closed at once, the sender uploading", eShutAfterAsking, true, 200, 200, "done"},
        {"closed while it waits for the bytes", eShutWhileBytesWait, false, 200, 200, "done"},
        {"reset: gone", eReset, true, 0, 409, "failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TClaimedOffer offer = ClaimedOffer(port, bytes.size());
        const std::string data = "/offers/" + offer.Offer.Id + "/data";
        std::string uploadReply;
        std::thread uploader;
        auto upload = [&] {
            uploader = std::thread([&] {
                TLine line(port);
                if (line.Send(RequestText("PUT", data, bytes, TokenHeader(offer.SenderToken))))
                    uploadReply = line.ReadToEnd();
            });
        };
        if (c.uploadFirst) {
            upload();
            // (streaming once the upload has begun)
            while (StateOf(port, offer.Offer.Id, offer.ReceiverToken) == "claimed")
                std::this_thread::yield();
        }
        auto download = std::make_unique<TLine>(port);
        ASSERT_TRUE(download->Send(RequestText("GET", data, {}, TokenHeader(offer.ReceiverToken))));
        if (c.end == eShutAfterAsking) {
            ASSERT_TRUE(download->ShutWriting());
        }
        if (!c.uploadFirst)
            upload();
        std::string reply;
        if (c.end == eShutWhileBytesWait) {
            ASSERT_TRUE(download->ShutWriting());
            reply = download->ReadToEnd();
        } else if (c.end == eReset) {
            download->Reset();
        } else {
            reply = download->ReadToEnd();
        }
        uploader.join();
        if (c.download == 200) {
            EXPECT_EQ(StatusOf(reply), 200);
            EXPECT_TRUE(BodyOf(reply) == bytes) << BodyOf(reply).size() << " bytes of " << bytes.size();
        }
        EXPECT_EQ(StatusOf(uploadReply), c.upload);
        EXPECT_EQ(StateOf(port, offer.Offer.Id, offer.SenderToken), c.state);
        EXPECT_EQ(relay.OpenOffers(), 0);
        EXPECT_EQ(relay.BufferedBytes(), 0u);
    }
}

TEST(RelayHalfCloseTest, APollerThatClosesItsSideAfterItsRequestGetsItsHeldState)
{
    std::atomic<qint64> now{1000};
    TRelayOptions options;
    options.ApiKey = kRelayApiKey;
    options.Clock = [&now] { return now.load(); };
    TTransferRelay relay(options);
    ASSERT_TRUE(relay.Start(0));
    const quint16 port = relay.Port();

    const struct {
        const char* name;
        bool claimed; // the state changes (else the hold's time runs out)
        const char* state;
    } cases[] = {
        {"a receiver claims the offer", true, "claimed"},
        {"nothing changes in its time", false, "waiting"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TFakeOffer offer;
        const auto [status, token] = MakeOffer(port, offer, "poller");
        ASSERT_EQ(status, 201);
        TLine poll(port);
        ASSERT_TRUE(poll.Send(RequestText("GET", "/offers/" + offer.Id + "/state?since=waiting&hold=20000", {}, TokenHeader(token))));
        ASSERT_TRUE(poll.ShutWriting());
        // Held: the relay keeps the connection, its end read.
        ASSERT_TRUE(HoldsRequests(relay, 1));
        relay.Housekeep();
        EXPECT_FALSE(poll.ClosedByRelay());
        EXPECT_EQ(relay.HeldRequests(), 1);
        if (c.claimed) {
            EXPECT_EQ(StatusOf(Exchange(port, RequestText("POST", "/offers/" + offer.Id + "/claim", offer.ClaimBody()))), 200);
        } else {
            now += 20000;
            relay.Housekeep();
        }
        const std::string reply = poll.ReadToEnd();
        EXPECT_EQ(StatusOf(reply), 200);
        EXPECT_EQ(JsonText(BodyOf(reply), "state"), c.state);
    }
}
