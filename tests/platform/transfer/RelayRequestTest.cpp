// The relay's reading of request heads and its offers' rules, without a
// socket.

#include "platform/transfer/RelayOffers.h"
#include "platform/transfer/RelayProtocol.h"
#include "platform/transfer/RelayRequest.h"
#include "platform/transfer/TransferCipher.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <string>

using namespace qm;

namespace {

namespace P = RelayProtocol;

// Runs each head through RelayHead::Parse on its own and checks the refusal, the route and the
// offer id. A refusal of 0 with rrUnknown means the head was read but its method and path match no
// route. That is why an id in capitals, an id of 129 characters, a wrong method, a longer path and
// a %-escaped path still get 0. Heads that break the syntax get 400, chunked bodies get 501, and
// too many headers get 431.
TEST(RelayRequestTest, HeadsAreReadByHandIntoRouteHeadersAndQuery)
{
    // Holds the expected result for one case. The id is expected only for routes of the form
    // /offers/<id>/…, and is empty everywhere else, including every refused head.
    const struct {
        const char* name;
        std::string head;
        int refusal;
        TRelayRoute route;
        const char* id;
    } cases[] = {
        {"ping", "GET /ping HTTP/1.1\r\nX-Transfer-Api-Key: k\r\n\r\n", 0, rrPing, ""},
        {"line feeds alone", "GET /ping HTTP/1.0\nHost: x\n\n", 0, rrPing, ""},
        {"an offer", "POST /offers HTTP/1.1\r\n\r\n", 0, rrMakeOffer, ""},
        {"a claim", "POST /offers/0a9f/claim HTTP/1.1\r\n\r\n", 0, rrClaim, "0a9f"},
        {"a state", "GET /offers/0a9f/state?since=waiting HTTP/1.1\r\n\r\n", 0, rrState, "0a9f"},
        {"an upload", "PUT /offers/0a9f/data HTTP/1.1\r\nContent-Length: 17\r\n\r\n", 0, rrUpload, "0a9f"},
        {"a download", "GET /offers/0a9f/data HTTP/1.1\r\n\r\n", 0, rrDownload, "0a9f"},
        {"a cancel", "POST /offers/0a9f/cancel?reason=error HTTP/1.1\r\n\r\n", 0, rrCancel, "0a9f"},
        {"an id in capitals", "GET /offers/0A9F/state HTTP/1.1\r\n\r\n", 0, rrUnknown, ""},
        {"an id of 129 digits", "GET /offers/" + std::string(129, 'a') + "/state HTTP/1.1\r\n\r\n", 0, rrUnknown, ""},
        {"no id", "GET /offers//state HTTP/1.1\r\n\r\n", 0, rrUnknown, ""},
        {"a wrong method", "DELETE /offers/0a9f/data HTTP/1.1\r\n\r\n", 0, rrUnknown, ""},
        {"a longer path", "GET /offers/0a9f/data/more HTTP/1.1\r\n\r\n", 0, rrUnknown, ""},
        {"an escaped path", "GET /p%69ng HTTP/1.1\r\n\r\n", 0, rrUnknown, ""},
        {"HTTP/2", "GET /ping HTTP/2.0\r\n\r\n", 400, rrUnknown, ""},
        {"two blanks", "GET  /ping HTTP/1.1\r\n\r\n", 400, rrUnknown, ""},
        {"no path", "GET ping HTTP/1.1\r\n\r\n", 400, rrUnknown, ""},
        {"an absolute target", "GET http://relay/ping HTTP/1.1\r\n\r\n", 400, rrUnknown, ""},
        {"a fragment", "GET /ping#x HTTP/1.1\r\n\r\n", 400, rrUnknown, ""},
        {"a blank before a colon", "GET /ping HTTP/1.1\r\nContent-Length : 5\r\n\r\n", 400, rrUnknown, ""},
        {"a folded header", "GET /ping HTTP/1.1\r\nX-A: 1\r\n 2\r\n\r\n", 400, rrUnknown, ""},
        {"two lengths", "PUT /ping HTTP/1.1\r\nContent-Length: 5\r\ncontent-length: 5\r\n\r\n", 400, rrUnknown, ""},
        {"a signed length", "PUT /ping HTTP/1.1\r\nContent-Length: +5\r\n\r\n", 400, rrUnknown, ""},
        {"a length of two numbers", "PUT /ping HTTP/1.1\r\nContent-Length: 5 5\r\n\r\n", 400, rrUnknown, ""},
        {"a length of 20 digits", "PUT /ping HTTP/1.1\r\nContent-Length: 18446744073709551616\r\n\r\n", 400,
         rrUnknown, ""},
        {"two tokens", "GET /ping HTTP/1.1\r\nX-Transfer-Token: a\r\nX-Transfer-Token: b\r\n\r\n", 400, rrUnknown, ""},
        {"a control character", "GET /ping HTTP/1.1\r\nX-Transfer-Client: a\x01" "b\r\n\r\n", 400, rrUnknown, ""},
        {"a zero byte", std::string("GET /ping\0 HTTP/1.1\r\n\r\n", 24), 400, rrUnknown, ""},
        {"a carriage return alone", "GET /ping HTTP/1.1\r\nX-A: a\rb\r\n\r\n", 400, rrUnknown, ""},
        {"chunks", "PUT /offers/0a9f/data HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", 501, rrUnknown, ""},
        {"not a whole head", "GET /ping HTTP/1.1\r\nHost: x", 400, rrUnknown, ""},
        {"nothing", "", 400, rrUnknown, ""},
        {"an empty line first", "\r\nGET /ping HTTP/1.1\r\n\r\n", 400, rrUnknown, ""},
        {"65 headers", "GET /ping HTTP/1.1\r\n" + [] {
             // Builds 65 distinct header lines, X-0 through X-64, each with the value v. The rest
             // of the head is valid, so its 431 comes from the number of headers alone.
             std::string h;
             for (int i = 0; i < 65; ++i)
                 h += "X-" + std::to_string(i) + ": v\r\n";
             return h;
         }() + "\r\n", 431, rrUnknown, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Parse takes the head up to and including its blank line. The "not a whole head" case
        // shows that a head without that blank line is refused with 400 rather than waited on.
        const TRelayRequest r = RelayHead::Parse(c.head);
        EXPECT_EQ(r.Refusal, c.refusal);
        EXPECT_EQ(r.Route, c.route);
        EXPECT_EQ(r.OfferId, c.id);
    }

    // A single accepted head checks the details. Header names match regardless of case. Values
    // lose leading and trailing blanks and tabs. A length with leading zeros reads as 123, and the
    // Expect value matches as "100-Continue". In the query, a repeated name keeps its first value
    // with %-escapes decoded, a % not followed by two hex digits stays as written, and a name with
    // no '=' does not disturb the rest.
    const TRelayRequest r = RelayHead::Parse(
        "PUT /offers/0a9f/data?since=wait%69ng&hold=50&since=other&reason=%zz&x HTTP/1.1\r\n"
        "x-transfer-api-key:  the key \r\nX-TRANSFER-CLIENT:\tclient 7\r\nX-Transfer-Token: t0k\r\n"
        "Content-Length: 0000123\r\nExpect: 100-Continue\r\n\r\n");
    EXPECT_EQ(r.Refusal, 0);
    EXPECT_EQ(r.ApiKey, "the key");
    EXPECT_EQ(r.Client, "client 7");
    EXPECT_EQ(r.Token, "t0k");
    EXPECT_TRUE(r.HasLength);
    EXPECT_EQ(r.Length, 123u);
    EXPECT_TRUE(r.WantsContinue);
    EXPECT_EQ(r.Since, "waiting"); // the first of a name, escapes decoded
    EXPECT_EQ(r.Hold, "50");
    EXPECT_EQ(r.Reason, "%zz"); // a stray % stays
}

// End returns the offset just past the blank line that closes the head, or 0 while there is none.
// For example, 20 bytes of request line plus 6 of "A: b\r\n" plus "\r\n" gives 28. With bare line
// feeds it is 19 + 5 + 1 = 25. Mixed endings give 20 + 5 + 2 = 27.
TEST(RelayRequestTest, TheHeadsEndIsFoundOnceAsBytesComeOneByOne)
{
    const struct {
        std::string bytes;
        size_t end; // where the head ends
    } cases[] = {
        {"GET /ping HTTP/1.1\r\nA: b\r\n\r\nbody", 28},
        {"GET /ping HTTP/1.1\nA: b\n\nbody", 25},
        {"GET /ping HTTP/1.1\r\nA: b\n\r\n", 27},
        {"GET /ping HTTP/1.1\r\nA: b\r\n", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(RelayHead::End(c.bytes), c.end);
        // Feeds End growing prefixes one byte at a time, passing how many bytes were already
        // searched. This checks that an ending which straddles the last boundary is still found.
        size_t found = 0;
        size_t searched = 0;
        for (size_t n = 1; n <= c.bytes.size() && found == 0; ++n) {
            found = RelayHead::End(std::string_view(c.bytes).substr(0, n), searched);
            searched = n;
            if (found != 0) {
                EXPECT_EQ(found, c.end);
                // The end must be reported at the exact byte that completes it. A search that
                // skipped already-searched bytes too eagerly would report it late or not at all.
                EXPECT_EQ(n, c.end); // as soon as its last byte came
            }
        }
        // For the head without a blank line, the loop consumes every byte and found stays 0.
        EXPECT_EQ(found, c.end);
    }
}

// Offers made and claimed by hand against the rules alone.
class RelayOffersTest : public ::testing::Test {
protected:
    // The clock reads the fixture's Now through the captured this. Tests move time by changing
    // Now, so the fixture must outlive every TRelayOffers built from these options.
    TRelayOptions Options()
    {
        TRelayOptions o;
        o.ApiKey = QStringLiteral("k");
        o.Clock = [this] { return Now; };
        return o;
    }
    // Builds a request as Parse would return it. Its key "k" matches the one in Options, so the
    // key check passes.
    static TRelayRequest Request(TRelayRoute route, const std::string& id = {}, const std::string& client = {})
    {
        TRelayRequest r;
        r.ApiKey = "k";
        r.Route = route;
        r.OfferId = id;
        r.Client = client;
        return r;
    }
    struct TMade {
        std::string Id, Proof, Token;
        int Status = 0;
        std::string Body;
    };
    // Makes an offer as a sender would. The id and the proof are each 32 random bytes written as
    // 64 hex characters. The check is the SHA-256 of the proof's hex text, not of the raw bytes.
    // The size is sent as a string, and the description is DescriptionBytes bytes of 'd' in
    // base64. The token is read from the reply and stays empty when the offer is refused.
    static TMade Make(TRelayOffers& offers, const std::string& client, const std::string& address, quint64 size = 100)
    {
        TMade m;
        QByteArray raw(32, Qt::Uninitialized);
        // Filling 8 quint32 values covers exactly the 32 bytes of raw. The same buffer is refilled
        // for the proof.
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(raw.data()), 8);
        m.Id = raw.toHex().toStdString();
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(raw.data()), 8);
        m.Proof = raw.toHex().toStdString();
        const QJsonObject body{
            {QStringLiteral("id"), QString::fromStdString(m.Id)},
            {QStringLiteral("check"),
             QString::fromLatin1(
                 QCryptographicHash::hash(QByteArray::fromStdString(m.Proof), QCryptographicHash::Sha256).toHex())},
            {QStringLiteral("size"), QString::number(size)},
            {QStringLiteral("description"),
             QString::fromLatin1(QByteArray(int(TTransferCipher::DescriptionBytes), 'd').toBase64())}};
        const TRelayReply reply =
            offers.Answer(Request(rrMakeOffer, {}, client), QJsonDocument(body).toJson().toStdString(), address);
        m.Status = reply.Status;
        m.Body = reply.Body;
        m.Token = QJsonDocument::fromJson(QByteArray::fromStdString(reply.Body))
                      .object()
                      .value(QStringLiteral("token"))
                      .toString()
                      .toStdString();
        return m;
    }
    static int Claim(TRelayOffers& offers, const std::string& id, const std::string& proofBody)
    {
        return offers.Answer(Request(rrClaim, id), proofBody, {}).Status;
    }
    // The proof is assembled into JSON by concatenation. Hex digits need no escaping, but other
    // text passed here is sent as written.
    static std::string ProofBody(const std::string& proof) { return "{\"proof\":\"" + proof + "\"}"; }

    // Starts the clock at 1000, so KeyLifetimeMs counts from 1000, not from 0.
    qint64 Now = 1000;
};

} // namespace

// (The rules of the shares in depth: RelaySharesTest.)
TEST_F(RelayOffersTest, OpenOffersAreBoundedByInstallationByAddressAndInAll)
{
    // Traces the three limits. Step 4 counts c1 at a2 apart from c1 at a1. At step 5, a1 is full
    // with c1's two offers, so c1's oldest (step 1) is displaced. At step 6, c1 and c2 hold one
    // each, so no one gives way. At step 9 the whole holds 5 (steps 2, 4, 5, 7 and 8), and a1
    // holds two, so step 2's offer gives way.
    TRelayOptions o = Options();
    o.MaxOffersPerClient = 2;
    o.MaxOffersPerAddress = 2;
    o.MaxOffers = 5;
    TRelayOffers offers(o);
    const struct {
        const char* client;
        const char* address;
        int status;
        const char* body;     // of a refusal
        int givesWay;         // the step whose offer gives its place (1-based; 0: none)
    } steps[] = {
        {"c1", "a1", 201, "", 0},
        {"c1", "a1", 201, "", 0},
        {"c1", "a1", 429, "{\"limit\":\"2\",\"share\":\"installation\"}", 0},
        // the installation's name from another address is counted there
        {"c1", "a2", 201, "", 0},
        // the address's two: a newcomer takes one from c1, which holds both
        {"c2", "a1", 201, "", 1},
        {"c3", "a1", 429, "{\"limit\":\"2\",\"share\":\"address\"}", 0},
        // five in all; then a newcomer takes a place from a1, which holds two
        {"c4", "a3", 201, "", 0},
        {"c5", "a4", 201, "", 0},
        {"c6", "a5", 201, "", 2},
        // one each now
        {"c7", "a6", 429, "{\"limit\":\"5\",\"share\":\"all\"}", 0},
    };
    // Keeps every step's result, refusals included, so that made[i] lines up with steps[i] and
    // givesWay can index both.
    std::vector<TMade> made;
    for (const auto& s : steps) {
        SCOPED_TRACE(std::string(s.client) + " " + s.address);
        made.push_back(Make(offers, s.client, s.address));
        EXPECT_EQ(made.back().Status, s.status);
        if (s.status == 429) {
            EXPECT_EQ(made.back().Body, s.body);
        }
        if (s.givesWay > 0) {
            // Its sender learns why it ended.
            TRelayRequest state = Request(rrState, made[size_t(s.givesWay - 1)].Id);
            state.Token = made[size_t(s.givesWay - 1)].Token;
            // A displaced offer stays readable with its sender's token and reports failed with the
            // reason displaced.
            EXPECT_EQ(offers.Answer(state, {}, {}).Body, "{\"reason\":\"displaced\",\"state\":\"failed\"}");
        }
    }
    EXPECT_EQ(offers.OpenOffers(), 5);
    // An ended offer frees its places.
    TRelayRequest cancel = Request(rrCancel, made[3].Id);
    cancel.Token = made[3].Token;
    EXPECT_EQ(offers.Answer(cancel, {}, {}).Status, 200);
    EXPECT_EQ(Make(offers, "c7", "a6").Status, 201);
}

// A thousand claims on wrong ids all get 404, and the right claim still succeeds afterwards. Then
// the bodies are tried: a wrong proof, a proof nested in an object, an array, 100000 opening
// brackets, and trailing text after the object. Each must get 404 without disturbing the offer.
// The correct claim gets 200 once, and a second claim gets 404.
TEST_F(RelayOffersTest, WrongClaimsCountNowhereAndNestedBodiesAreRefusedUnparsed)
{
    TRelayOffers offers(Options());
    const TMade m = Make(offers, "sender", "loopback");
    ASSERT_EQ(m.Status, 201);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(Claim(offers, std::string(64, "0123456789abcdef"[i % 16]), ProofBody(m.Proof)), 404);
    for (const std::string& body : {ProofBody(std::string(64, '0')), std::string("{\"proof\":{\"proof\":\"") + m.Proof + "\"}}",
                                    "[" + ProofBody(m.Proof) + "]", std::string(100000, '[') + ProofBody(m.Proof),
                                    ProofBody(m.Proof) + "{}"})
        EXPECT_EQ(Claim(offers, m.Id, body), 404) << body.substr(0, 40);
    EXPECT_EQ(Claim(offers, m.Id, ProofBody(m.Proof)), 200);
    EXPECT_EQ(Claim(offers, m.Id, ProofBody(m.Proof)), 404); // once
}

// The pipe is 256 KiB and the buffer bound is 300 KiB (307200 bytes). The 20000-byte file gets a
// pipe of its own size, and the 1 MiB file gets the full 262144 bytes. That leaves 307200 − 282144
// = 25056 bytes, less than a pipe, so the third offer gets SmallPipeBytes.
TEST_F(RelayOffersTest, APipeHoldsNoMoreThanItsFileWhileItRunsAndAllStayWithinTheirBound)
{
    TRelayOptions o = Options();
    o.PipeBytes = 256 * 1024;
    o.MaxBufferedBytes = 300 * 1024;
    o.MinBytesPerSecond = 0; // (only the stale rule here)
    TRelayOffers offers(o);
    auto streaming = [&](quint64 size) {
        const TMade m = Make(offers, "s " + std::to_string(size), "a", size);
        EXPECT_EQ(Claim(offers, m.Id, ProofBody(m.Proof)), 200);
        TRelayRequest upload = Request(rrUpload, m.Id);
        upload.Token = m.Token;
        upload.HasLength = true;
        upload.Length = size;
        int status = 0;
        const TOfferPtr offer = offers.Attach(upload, true, status);
        EXPECT_EQ(status, 200);
        return offer;
    };
    const TOfferPtr small = streaming(20000);
    EXPECT_EQ(small->Capacity, 20000u);
    const TOfferPtr big = streaming(1 << 20);
    EXPECT_EQ(big->Capacity, 256u * 1024);
    const TOfferPtr beyond = streaming(1 << 20); // the whole is used up: a small pipe
    EXPECT_EQ(beyond->Capacity, TRelayOffers::SmallPipeBytes);
    EXPECT_EQ(offers.BufferedBytes(), 20000u + 256 * 1024 + TRelayOffers::SmallPipeBytes);
    // Ending an offer drops its ring and its description, and BufferedBytes stops counting its
    // pipe.
    offers.End(*big, TOfferState::Cancelled);
    EXPECT_EQ(big->Ring, nullptr);
    EXPECT_EQ(big->Description, "");
    // The stale one is given up and lets its pipe go too.
    Now += o.StaleMs + 1;
    offers.Touch(*small);
    offers.Housekeep();
    EXPECT_EQ(beyond->State, TOfferState::Failed);
    EXPECT_EQ(offers.BufferedBytes(), 20000u);
    offers.End(*small, TOfferState::Done);
    EXPECT_EQ(offers.BufferedBytes(), 0u);
}

// Fifty offers are made and cancelled at the same instant. The number of ended offers kept never
// exceeds five times MaxOffers, here 10.
TEST_F(RelayOffersTest, EndedOffersAreKeptForTheirTimeAndNoMoreThanTheBound)
{
    TRelayOptions o = Options();
    o.MaxOffers = 2;
    TRelayOffers offers(o);
    for (int i = 0; i < 50; ++i) {
        const TMade m = Make(offers, "c", "a");
        ASSERT_EQ(m.Status, 201);
        TRelayRequest cancel = Request(rrCancel, m.Id);
        cancel.Token = m.Token;
        ASSERT_EQ(offers.Answer(cancel, {}, {}).Status, 200);
        ASSERT_LE(offers.KeptOffers(), 5u * o.MaxOffers);
    }
    // The last one's sides still learn how it ended, for a while.
    Now += o.StaleMs;
    offers.Housekeep();
    EXPECT_GT(offers.KeptOffers(), 0u);
    Now += 1;
    offers.Housekeep();
    EXPECT_EQ(offers.KeptOffers(), 0u);
}

// The least rate is 1024 × 60 = 61440 bytes per 60000 ms window, counted in consecutive windows
// from the claim. For example, 60 KiB a minute is exactly 61440 and passes, while one byte less
// fails. One MiB in the first second carries the first window, but the empty second window fails.
// Bytes filled and never drained put the failure on the receiver; no upload at all puts it on the
// sender.
TEST_F(RelayOffersTest, ATransferThatMovesTooLittleForTooLongFailsAndFreesItsPlace)
{
    // At the defaults: 1 KiB a second, reckoned over each minute from the
    // claim on. The stale rule is out of the way here.
    TRelayOptions o = Options();
    o.StaleMs = 24 * 3600 * 1000LL;
    // With one offer per address, the final Make is a probe: it gets 429 while the offer is still
    // open and 201 once it has ended.
    o.MaxOffersPerAddress = 1;
    ASSERT_EQ(o.MinBytesPerSecond, 1024u);
    ASSERT_EQ(o.RateWindowMs, 60000);
    struct TStep {
        qint64 afterMs;
        quint64 bytes; // delivered in that time
    };
    const struct {
        const char* name;
        quint64 size; // sealed bytes of the offer
        bool upload;  // the sender's upload attached
        std::vector<TStep> steps;
        TOfferState state; // after the last step
        const char* reason = nullptr; // why a failed one ended, and whose the failing was
        const char* side = nullptr;
        quint64 waiting = 0; // bytes the sender put in the pipe at first that the receiver never takes
    } cases[] = {
        {"a slow but real link: 2 KiB a second for ten minutes", 4 << 20, true,
         std::vector<TStep>(60, TStep{10000, 20 * 1024}), TOfferState::Streaming},
        {"just the least rate, minute after minute", 4 << 20, true, std::vector<TStep>(10, TStep{60000, 60 * 1024}),
         TOfferState::Streaming},
        {"a pause of 50 s made up within the minute", 4 << 20, true,
         {{50000, 0}, {10000, 64 * 1024}, {50000, 0}, {10000, 64 * 1024}}, TOfferState::Streaming},
        {"a byte every 30 s", 4 << 20, true, {{30000, 1}, {30000, 1}}, TOfferState::Failed, "slow", "sender"},
        {"a byte less than the least rate in the minute", 4 << 20, true, {{60000, 60 * 1024 - 1}}, TOfferState::Failed,
         "slow", "sender"},
        {"fast at first, then stopped", 4 << 20, true, {{1000, 1 << 20}, {59000, 0}, {60000, 0}}, TOfferState::Failed,
         "slow", "sender"},
        {"claimed, and the sender never uploads", 4 << 20, false, {{30000, 0}, {30000, 0}}, TOfferState::Failed, "slow",
         "sender"},
        {"the sender's bytes wait in the pipe, the receiver takes none", 4 << 20, true, {{1000, 0}, {59000, 0}},
         TOfferState::Failed, "slow", "receiver", 64 * 1024},
        {"claimed, and not a minute passed yet", 4 << 20, false, {{59999, 0}}, TOfferState::Claimed},
        {"a small file, all of it at once", 100, true, {{100, 100}}, TOfferState::Done},
        {"a small file after 59 s", 100, true, {{59000, 0}, {900, 100}}, TOfferState::Done},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TRelayOffers offers(o);
        const TMade m = Make(offers, "sender", "an address", c.size);
        ASSERT_EQ(m.Status, 201);
        ASSERT_EQ(Claim(offers, m.Id, ProofBody(m.Proof)), 200);
        TOfferPtr offer;
        if (c.upload) {
            TRelayRequest upload = Request(rrUpload, m.Id);
            upload.Token = m.Token;
            upload.HasLength = true;
            upload.Length = c.size;
            int status = 0;
            offer = offers.Attach(upload, true, status);
            ASSERT_EQ(status, 200);
        } else {
            bool sender = false;
            TRelayRequest state = Request(rrState, m.Id);
            state.Token = m.Token;
            // Without an upload, the offer is looked up with the sender's token so that its rate
            // can still be judged.
            offer = offers.Find(state, &sender);
        }
        ASSERT_TRUE(offer);
        // Marks the receiver as attached by hand, so both sides take part in the rate rule.
        offer->ReceiverAttached = true;
        if (c.waiting > 0)
            offers.Filled(*offer, std::size_t(c.waiting));
        for (const TStep& step : c.steps) {
            Now += step.afterMs;
            // Moves each step's bytes in chunks no larger than Capacity, filling and then draining
            // each one, so the pipe never holds more than it can.
            for (quint64 left = step.bytes; left > 0;) {
                const std::size_t n = std::size_t(std::min<quint64>(left, offer->Capacity));
                offers.Filled(*offer, n);
                offers.Drained(*offer, n);
                left -= n;
            }
            // Housekeep runs after each step, judging the rate at the new Now.
            offers.Housekeep();
        }
        EXPECT_EQ(offer->State, c.state);
        EXPECT_STREQ(offer->EndReason, c.reason);
        EXPECT_STREQ(offer->EndSide, c.side);
        // A place is free again exactly when the transfer ended.
        EXPECT_EQ(offers.OpenOffers(), IsOpenOffer(c.state) ? 1 : 0);
        EXPECT_EQ(Make(offers, "sender", "an address").Status, IsOpenOffer(c.state) ? 429 : 201);
        if (!IsOpenOffer(c.state)) {
            EXPECT_EQ(offers.BufferedBytes(), 0u);
        }
    }
}

// Polling every 20 s answers waiting each time and keeps the offer open. The loop stops before
// reaching KeyLifetimeMs.
TEST_F(RelayOffersTest, AWaitingOfferEndsWithItsKeyHoweverOftenItsSenderAsks)
{
    TRelayOptions o = Options();
    TRelayOffers offers(o);
    const TMade m = Make(offers, "sender", "an address");
    ASSERT_EQ(m.Status, 201);
    TRelayRequest state = Request(rrState, m.Id);
    state.Token = m.Token;
    // The sender asks every 20 s, as the program's client does: never stale.
    for (qint64 asked = 0; asked + 20000 < o.KeyLifetimeMs; asked += 20000) {
        Now += 20000;
        EXPECT_EQ(offers.Answer(state, {}, {}).Body, "{\"state\":\"waiting\"}");
        offers.Housekeep();
    }
    EXPECT_EQ(offers.OpenOffers(), 1);
    // At exactly KeyLifetimeMs after it was made, the offer has already expired. Unlike the kept
    // offers, no extra millisecond is needed.
    Now = 1000 + o.KeyLifetimeMs;
    offers.Housekeep();
    EXPECT_EQ(offers.OpenOffers(), 0);
    EXPECT_EQ(offers.Answer(state, {}, {}).Body, "{\"state\":\"expired\"}");
}
