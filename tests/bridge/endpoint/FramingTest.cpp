// How a request is read off its connection: the framing of head and body,
// and what the endpoint answers for the heads and bodies it is sent.
#include "EndpointFixture.h"

#include "bridge/endpoint/RequestFraming.h"
#include "core/AppSettings.h"

using namespace qm;
using namespace qm::test;

namespace {

// Head limit in bytes for the framer tests. In "head over the limit" the value alone is 256 bytes
// after 20 bytes of head, so the head passes the limit with no end in sight and is refused with
// 431.
constexpr std::size_t kHead = 256;
// Body limit in bytes. A Content-Length of 16 is accepted and waits for its bytes, while 17 is
// refused with 413. For chunked bodies the sum of the chunk sizes is held to it: a chunk of 0x10
// bytes fills it, and the next size of 1 is refused.
constexpr std::size_t kBody = 16;

// One framing case: the bytes sent and the state expected after the last of them. Only the field
// that matches that state is checked.
struct TFrameCase {
    const char* Name;
    std::string Bytes;
    TRequestFramer::TState State;
    int Status;          // refused: the status
    std::string Request; // complete: the request handed on
};

// The framer's result for the bytes, fed whole or one byte at a time.
void CheckFrame(const TFrameCase& c, bool byteByByte)
{
    // A fresh framer for each call, so the whole run and the byte-by-byte run share no state.
    TRequestFramer f(kHead, kBody);
    // Starting from fsNeedMore means an empty byte string would be expected to need more, not
    // leave an unset state.
    TRequestFramer::TState state = TRequestFramer::fsNeedMore;
    // Only the state after the last byte is checked. Several cases send bytes past the end of the
    // request, such as extra body bytes or bytes after a refusal. Fed one at a time, those cases
    // require Feed to keep reporting its final state as more bytes arrive.
    if (byteByByte) {
        for (char b : c.Bytes)
            state = f.Feed(&b, 1);
    } else {
        state = f.Feed(c.Bytes.data(), c.Bytes.size());
    }
    // Names the failing run, so a split-dependent failure shows which of the two runs it was.
    const std::string label = std::string(c.Name) + (byteByByte ? " (byte by byte)" : "");
    EXPECT_EQ(state, c.State) << label;
    // RefusalStatus is checked only for refused cases; the Status field is 0 and unused otherwise.
    if (c.State == TRequestFramer::fsRefused) {
        EXPECT_EQ(f.RefusalStatus(), c.Status) << label;
    }
    if (c.State == TRequestFramer::fsComplete) {
        // Request() is the request as it is handed on. The method is in upper case, line ends are
        // CRLF, and body headers other than the length are dropped. The body is framed by a single
        // Content-Length.
        EXPECT_EQ(f.Request(), c.Request) << label;
    }
}

} // namespace

TEST(RequestFramingTest, HeadsAndBodies)
{
    using S = TRequestFramer::TState;
    const S more = TRequestFramer::fsNeedMore;
    const S done = TRequestFramer::fsComplete;
    const S refused = TRequestFramer::fsRefused;
    // Worked cases follow. In "method case and body headers" the method becomes POST,
    // Content-Type, Content-Encoding and Expect are dropped, and "  2 " becomes "2". With bare
    // line feeds, a length of 1 keeps only "x" of "xyz". In the chunked case the extension ";x=1"
    // and the trailer "T: 1" are dropped, and 3 + 2 = 5 bytes go on under Content-Length: 5. A
    // head with no length gets Content-Length: 0, and the bytes after it are not a body.
    const TFrameCase cases[] = {
        {"plain", "POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 2\r\n\r\n{}", done, 0,
         "POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 2\r\n\r\n{}"},
        {"method case and body headers", "pOsT /x HTTP/1.1\r\nHost: h\r\nContent-Type: multipart/form-data; boundary=z\r\n"
                                         "Content-Encoding: gzip\r\nExpect: 100-continue\r\nContent-Length:  2 \r\n\r\n{}",
         done, 0, "POST /x HTTP/1.1\r\nHost: h\r\nContent-Length: 2\r\n\r\n{}"},
        {"bare line feeds", "POST / HTTP/1.0\nHost: h\nContent-Length: 1\n\nxyz", done, 0,
         "POST / HTTP/1.0\r\nHost: h\r\nContent-Length: 1\r\n\r\nx"},
        {"empty lines first, no body", "\r\n\r\nget / HTTP/1.1\r\n\r\n", done, 0, "GET / HTTP/1.1\r\nContent-Length: 0\r\n\r\n"},
        {"no length: no body", "POST / HTTP/1.1\r\nHost: h\r\n\r\n{}", done, 0,
         "POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 0\r\n\r\n"},
        {"body still coming", "POST / HTTP/1.1\r\nContent-Length: 16\r\n\r\n{}", more, 0, ""},
        {"head still coming", "POST / HTTP/1.1\r\nHost: h\r\n", more, 0, ""},
        {"chunked", "POST / HTTP/1.1\r\nTransfer-Encoding: Chunked\r\n\r\n3;x=1\r\nabc\r\n2\r\nde\r\n0\r\nT: 1\r\n\r\n",
         done, 0, "POST / HTTP/1.1\r\nContent-Length: 5\r\n\r\nabcde"},
        {"chunked, trailer missing", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n", more, 0, ""},
        // refused at once
        {"negative length", "POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", refused, 400, ""},
        {"signed length", "POST / HTTP/1.1\r\nContent-Length: +2\r\n\r\n{}", refused, 400, ""},
        {"length with a blank inside", "POST / HTTP/1.1\r\nContent-Length: 1 1\r\n\r\n", refused, 400, ""},
        {"length in hex", "POST / HTTP/1.1\r\nContent-Length: 0x10\r\n\r\n", refused, 400, ""},
        {"empty length", "POST / HTTP/1.1\r\nContent-Length:\r\n\r\n", refused, 400, ""},
        {"list of lengths", "POST / HTTP/1.1\r\nContent-Length: 2, 2\r\n\r\n{}", refused, 400, ""},
        {"two lengths", "POST / HTTP/1.1\r\nContent-Length: 2\r\ncontent-length: 2\r\n\r\n{}", refused, 400, ""},
        {"overflowing length", "POST / HTTP/1.1\r\nContent-Length: 184467440737095516160\r\n\r\n", refused, 413, ""},
        {"length over the limit", "POST / HTTP/1.1\r\nContent-Length: 17\r\n\r\n", refused, 413, ""},
        {"length and chunked", "POST / HTTP/1.1\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n", refused,
         400, ""},
        {"another coding", "POST / HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", refused, 501, ""},
        {"chunks over the limit", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n10\r\n0123456789abcdef\r\n1\r\n",
         refused, 413, ""},
        {"chunk size not hex", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", refused, 400, ""},
        {"chunk without its line end", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nab\r\n", refused, 400,
         ""},
        {"folded header", "POST / HTTP/1.1\r\nHost: h\r\n x\r\n\r\n", refused, 400, ""},
        {"blank before the colon", "POST / HTTP/1.1\r\nHost : h\r\n\r\n", refused, 400, ""},
        {"control character in a value", std::string("POST / HTTP/1.1\r\nHost: h\0x\r\n\r\n", 30), refused, 400, ""},
        {"two words", "POST /\r\n\r\n", refused, 400, ""},
        {"method with a digit", "P0ST / HTTP/1.1\r\n\r\n", refused, 400, ""},
        {"another version", "POST / HTTP/2.0\r\n\r\n", refused, 505, ""},
        {"head over the limit", "POST / HTTP/1.1\r\nX: " + std::string(kHead, 'a'), refused, 431, ""},
    };
    // Each case runs whole and byte by byte, so a split at any byte must give the same result,
    // including a split inside a CRLF, a length or a chunk size. Malformed or duplicate lengths,
    // mixed framing and bad header syntax get 400. An unknown coding gets 501, HTTP/2.0 gets 505,
    // and sizes past the limits get 413 or 431.
    for (const TFrameCase& c : cases) {
        CheckFrame(c, false);
        CheckFrame(c, true);
    }
}

// After a complete head that still owes a body, Feed returns fsNeedMore while HeadDone and
// WantsContinue are true. That lets the caller send 100 Continue between the two Feed calls. The
// Expect value is matched without regard to case.
TEST(RequestFramingTest, ExpectContinueOnlyBeforeABody)
{
    TRequestFramer withBody(kHead, kBody);
    const std::string head = "POST / HTTP/1.1\r\nExpect: 100-Continue\r\nContent-Length: 2\r\n\r\n";
    EXPECT_EQ(withBody.Feed(head.data(), head.size()), TRequestFramer::fsNeedMore);
    EXPECT_TRUE(withBody.HeadDone());
    EXPECT_TRUE(withBody.WantsContinue());
    EXPECT_EQ(withBody.Feed("{}", 2), TRequestFramer::fsComplete);

    TRequestFramer without(kHead, kBody);
    const std::string empty = "POST / HTTP/1.1\r\nExpect: 100-continue\r\n\r\n";
    // With no length the head alone completes the request, so there is no body to ask for and
    // WantsContinue is false.
    EXPECT_EQ(without.Feed(empty.data(), empty.size()), TRequestFramer::fsComplete);
    EXPECT_FALSE(without.WantsContinue());
}

TEST(RequestFramingTest, TheLineLimitCountsTheLinesAsTheyAreHandedOn)
{
    // The numbers behind the cases: "X: " (3) + 27 'a' + CRLF (2) = 32 passes, while 28 'a' make
    // 33 and get 431. "POST /" (6) + 15 'a' + " HTTP/1.1" (9) + CRLF (2) = 32 passes, and 16 'a'
    // get 414.
    constexpr std::size_t kLine = 32;
    const struct {
        const char* Name;
        std::string Head;
        int Status; // 0: complete
    } cases[] = {
        {"a header line of the limit", "POST / HTTP/1.1\r\nX: " + std::string(kLine - 5, 'a') + "\r\n\r\n", 0},
        {"one byte over", "POST / HTTP/1.1\r\nX: " + std::string(kLine - 4, 'a') + "\r\n\r\n", 431},
        {"blanks around the value are not handed on",
         "POST / HTTP/1.1\r\nX:    " + std::string(kLine - 5, 'a') + "   \r\n\r\n", 0},
        {"a header that is not handed on", "POST / HTTP/1.1\r\nContent-Type: " + std::string(100, 'a') + "\r\n\r\n", 0},
        {"a request line of the limit", "POST /" + std::string(kLine - 17, 'a') + " HTTP/1.1\r\n\r\n", 0},
        {"a request line one byte over", "POST /" + std::string(kLine - 16, 'a') + " HTTP/1.1\r\n\r\n", 414},
        {"a method in lower case is handed on in upper case",
         "post /" + std::string(kLine - 17, 'a') + " HTTP/1.1\r\n\r\n", 0},
    };
    for (const auto& c : cases) {
        // The third argument is the line limit; the head and body limits stay as before. The
        // dropped 100-byte Content-Type line (135 head bytes in all) still fits the 256-byte head
        // limit.
        TRequestFramer f(kHead, kBody, kLine);
        const TRequestFramer::TState state = f.Feed(c.Head.data(), c.Head.size());
        // A status of 0 stands for a complete request; any other status is expected as the
        // refusal.
        EXPECT_EQ(state, c.Status == 0 ? TRequestFramer::fsComplete : TRequestFramer::fsRefused) << c.Name;
        if (c.Status != 0) {
            EXPECT_EQ(f.RefusalStatus(), c.Status) << c.Name;
        }
    }
}

namespace {

class FramingTest : public TEndpointTest {
protected:
    // Each header in headers must end in CRLF. The last CRLF here ends the head, so a body can be
    // appended directly. The Host names the endpoint's current port, which the gate requires.
    QByteArray Head(const QByteArray& method, const QByteArray& headers) const
    {
        return method + " / HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(Port) + "\r\n" + headers + "\r\n";
    }
    // Starts the endpoint again, reading with the limits of the settings.
    void Restart()
    {
        // Switching off and on makes the endpoint read the settings changed since it started. The
        // port is read again afterwards rather than assumed unchanged.
        Endpoint->SetActive(false);
        Endpoint->SetActive(true);
        ASSERT_TRUE(Endpoint->IsActive());
        Port = Endpoint->Port();
    }
};

// 37 bytes long. The endpoint's answer to it contains "first_name", which these tests take as the
// sign that the body was read whole.
const QByteArray kRegFields = R"({"RequestType":"get-user-reg-fields"})";

} // namespace

TEST_F(FramingTest, AJsonBodyIsReadWhateverItsContentTypeSays)
{
    const char* types[] = {"application/json", "text/plain;charset=UTF-8", "application/x-www-form-urlencoded",
                           "multipart/form-data; boundary=zz", "multipart/form-data", "application/octet-stream"};
    // None of these content types is parsed as a form or multipart body; each one's body is still
    // read as JSON and answered with 200.
    for (const char* type : types) {
        const THttpReply r = Post(QString::fromUtf8(kRegFields), {{"Content-Type", type}});
        EXPECT_EQ(r.Status, 200) << type;
        EXPECT_TRUE(FirstObject(r.Text).contains("first_name")) << type << ": " << r.Text.toStdString();
    }
    // A coding named in a header does not change how the body is read.
    TRawClient c(Port);
    ASSERT_TRUE(c.Connected);
    // The body is sent plain despite Content-Encoding: gzip and is served as it is, so the named
    // coding is not applied to it.
    c.Send(Head("POST", "Content-Encoding: gzip\r\nContent-Length: " + QByteArray::number(kRegFields.size()) + "\r\n") +
           kRegFields);
    const QByteArray answer = c.ReadUntilClosed();
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200")) << answer.toStdString();
    EXPECT_TRUE(answer.contains("\"first_name\"")) << answer.toStdString();
}

TEST_F(FramingTest, ABadLengthIsRefusedAtOnceNotAfterTheReadLimit)
{
    // With limits of a minute, an answer that comes before the client stops
    // waiting (20 s) comes without waiting for a body.
    AppSettings::SetValue(QLatin1String(THttpEndpoint::HeadTimeoutMsKey), 60000);
    AppSettings::SetValue(QLatin1String(THttpEndpoint::BodyTimeoutMsKey), 60000);
    Restart();
    const struct {
        QByteArray Headers;
        QByteArray Status;
    } cases[] = {
        {"Content-Length: -1\r\n", "400"},
        {"Content-Length: -9223372036854775808\r\n", "400"},
        {"Content-Length: 99999999999999999999999999\r\n", "413"},
        {"Content-Length: 18446744073709551616\r\n", "413"},
        {"Content-Length: " + QByteArray::number(qint64(THttpEndpoint::MaxBodyBytes) + 1) + "\r\n", "413"},
        {"Content-Length: 5\r\nContent-Length: 5\r\n", "400"},
        {"Content-Length: 5\r\nContent-Length: 7\r\n", "400"},
        {"Content-Length: 5\r\nTransfer-Encoding: chunked\r\n", "400"},
        {"Content-Length: five\r\n", "400"},
    };
    for (const auto& c : cases) {
        TRawClient client(Port);
        ASSERT_TRUE(client.Connected);
        // Only the head is sent. The answer must come from the length header alone, whether it is
        // signed, overflowing, over MaxBodyBytes, duplicated (even with equal values), mixed with
        // chunked, or not a number.
        client.Send(Head("POST", c.Headers)); // the body never comes
        const QByteArray answer = client.ReadUntilClosed();
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 " + c.Status)) << c.Headers.toStdString() << answer.toStdString();
        EXPECT_FALSE(answer.contains("<no end>")) << c.Headers.toStdString();
    }
}

TEST_F(FramingTest, ChunkedAndContinuedBodiesAreServed)
{
    TRawClient chunked(Port);
    ASSERT_TRUE(chunked.Connected);
    // The 37-byte body is split into 10 and 27 bytes. Their sizes go out in hex as "a" and "1b",
    // followed by the last chunk "0" and the empty line that ends the trailer.
    const QByteArray first = kRegFields.left(10);
    const QByteArray rest = kRegFields.mid(10);
    chunked.Send(Head("POST", "Transfer-Encoding: chunked\r\n") + QByteArray::number(first.size(), 16) + "\r\n" +
                 first + "\r\n" + QByteArray::number(rest.size(), 16) + "\r\n" + rest + "\r\n0\r\n\r\n");
    const QByteArray answer = chunked.ReadUntilClosed();
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200")) << answer.toStdString();
    EXPECT_TRUE(answer.contains("\"first_name\"")) << answer.toStdString();

    // A client that waits for "100 Continue" before its body gets it.
    TRawClient waiting(Port);
    ASSERT_TRUE(waiting.Connected);
    waiting.Send(Head("POST", "Expect: 100-continue\r\nContent-Length: " + QByteArray::number(kRegFields.size()) + "\r\n"));
    // The interim line must be all that is read before the body is sent. The final answer then
    // comes on the same connection.
    EXPECT_EQ(waiting.ReadSome(), QByteArray("HTTP/1.1 100 Continue\r\n\r\n"));
    waiting.Send(kRegFields);
    const QByteArray served = waiting.ReadUntilClosed();
    EXPECT_TRUE(served.startsWith("HTTP/1.1 200")) << served.toStdString();
    EXPECT_TRUE(served.contains("\"first_name\"")) << served.toStdString();
}

// The HTTP parser behind the framer takes lines of 8 KiB at most, CRLF
// included; a longer line within the head limit (16 KiB) is answered by the
// framer with its status and text, never with the parser's empty 400.
TEST_F(FramingTest, HeadLinesTheParserWouldRefuseAreAnsweredBeforeIt)
{
    constexpr int kLine = 8 * 1024;
    const QByteArray body = kRegFields;
    const QByteArray length = "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    // A header line of n bytes as it is handed on ("X-Pad: " value CRLF).
    const auto header = [&](int n) { return Head("POST", "X-Pad: " + QByteArray(n - 9, 'a') + "\r\n" + length) + body; };
    // A request line of n bytes ("POST " target " HTTP/1.1" CRLF).
    const auto target = [&](int n) {
        // "POST /" (6) + (n - 17) 'a' + " HTTP/1.1" (9) + CRLF (2) makes a request line of exactly
        // n bytes.
        return "POST /" + QByteArray(n - 17, 'a') + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(Port) + "\r\n" +
               length + "\r\n" + body;
    };
    // Lines of 12 and 15 KiB fit the 16 KiB head but not the 8 KiB line, so they are refused for
    // the line. Two 7 KiB lines, about 14 KiB together, pass both limits. The 17 KiB header passes
    // the head limit.
    const struct {
        const char* Name;
        QByteArray Request;
        QByteArray Answer; // the start of the answer
    } cases[] = {
        {"a header line at the limit", header(kLine), "HTTP/1.1 200"},
        {"a header line one byte over", header(kLine + 1), "HTTP/1.1 431 Request Header Fields Too Large"},
        {"a header line of 12 KiB", header(12 * 1024), "HTTP/1.1 431 Request Header Fields Too Large"},
        {"a header line of 15 KiB", header(15 * 1024), "HTTP/1.1 431 Request Header Fields Too Large"},
        {"two header lines of 7 KiB", Head("POST", "X-A: " + QByteArray(7 * 1024, 'a') + "\r\nX-B: " +
                                                       QByteArray(7 * 1024, 'b') + "\r\n" + length) + body,
         "HTTP/1.1 200"},
        {"a request line at the limit", target(kLine), "HTTP/1.1 200"},
        {"a request line one byte over", target(kLine + 1), "HTTP/1.1 414 URI Too Long"},
        {"a request line of 12 KiB", target(12 * 1024), "HTTP/1.1 414 URI Too Long"},
        {"a head over 16 KiB", header(17 * 1024), "HTTP/1.1 431 Request Header Fields Too Large"},
    };
    for (const auto& c : cases) {
        TRawClient client(Port);
        ASSERT_TRUE(client.Connected);
        client.Send(c.Request);
        const QByteArray answer = client.ReadUntilClosed();
        EXPECT_TRUE(answer.startsWith(c.Answer)) << c.Name << ": " << answer.left(200).toStdString();
        // c.Answer.mid(13) skips "HTTP/1.1 ", the three digits and the blank after them, which
        // leaves the reason phrase. The reply must end with that phrase as its text.
        if (c.Answer.endsWith("200")) {
            EXPECT_TRUE(answer.contains("\"first_name\"")) << c.Name;
        } else {
            // the status's text is the reply's text too
            EXPECT_TRUE(answer.endsWith(c.Answer.mid(13))) << c.Name << ": " << answer.toStdString();
        }
    }
}
