#pragma once
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace qm {

// Reads one HTTP/1.x request off a connection as its bytes arrive, so the
// endpoint knows when a request is whole without blocking a thread on it,
// and refuses a malformed one as soon as its head shows it.
//
// The head ends at the first empty line (lines end in LF, a CR before it is
// dropped; empty lines before the request line are skipped). The request
// line is a method of letters, one blank, a target, one blank and
// "HTTP/1.0" or "HTTP/1.1"; the method is taken without regard to case.
// Header lines are "name:value" with a token name; a folded line or a blank
// before the colon is refused. The body:
// - "Content-Length": exactly one such header, decimal digits only. A
//   second header, a sign, a blank inside or any other text is refused at
//   once (400); a length above the body limit, overflowing ones included,
//   gets 413 at once.
// - "Transfer-Encoding: chunked": decoded, the sum of the chunks within
//   the body limit (413 beyond); any other coding gets 501, together with a
//   "Content-Length" 400.
// - neither: no body.
// A head longer than the head limit gets 431. So does a header line longer
// than the line limit as it is handed on (its CRLF included), and a
// request line longer than it gets 414: the line limit is the HTTP
// parser's, so a head the parser would refuse is answered here, before it.
//
// The request handed on is the request line with the method in upper
// case, the header lines as they came except those describing the body
// (Content-Length, Transfer-Encoding, Content-Type, Content-Encoding,
// Expect), one "Content-Length" of the body, and the body itself: the
// endpoint reads a body as text, whatever a header says of it. Bytes after
// the request are ignored (one request per connection).
//
// The head's header values are kept as they came (blanks around them
// dropped, nothing decoded), for the checks that must see the bytes the
// client sent: an HTTP library decodes percent escapes in them.
class TRequestFramer {
public:
    enum TState { fsNeedMore, fsComplete, fsRefused };

    // maxLineBytes: the longest line of the head handed on; none beyond the
    // head limit when not given.
    TRequestFramer(std::size_t maxHeadBytes, std::size_t maxBodyBytes, std::size_t maxLineBytes = 0);

    // Takes the next bytes of the connection; the state after them.
    TState Feed(const char* data, std::size_t size);
    TState State() const { return FState; }
    // The head has been read whole (the body may still be coming).
    bool HeadDone() const { return FHeadDone; }
    // The head asks for "100-continue" before a body that is to come.
    bool WantsContinue() const { return FWantsContinue; }
    // Refused: the status and a short text to answer with.
    int RefusalStatus() const { return FRefusalStatus; }
    const std::string& RefusalText() const { return FRefusalText; }
    // Complete: the request as handed on (see above).
    std::string Request() const;
    const std::string& Body() const { return FBody; }
    // Once the head is read: the values of every header of this name (any
    // letter case), in the order they came, as they came.
    std::vector<std::string> HeaderValues(const std::string& name) const;

private:
    TState Refuse(int status, const char* text);
    TState ParseHead(std::size_t headEnd);
    TState FeedBody(const char* data, std::size_t size);
    TState FeedChunked(const char* data, std::size_t size);

    enum TChunkStep { csSize, csData, csDataEnd, csTrailer };

    const std::size_t FMaxHead;
    const std::size_t FMaxBody;
    const std::size_t FMaxLine;
    TState FState = fsNeedMore;
    bool FHeadDone = false;
    bool FWantsContinue = false;
    int FRefusalStatus = 0;
    std::string FRefusalText;

    std::string FHeadBuffer; // bytes until the head is whole
    std::string FRequestLine;
    std::string FHeaderLines; // kept header lines, each ending in CRLF
    std::vector<std::pair<std::string, std::string>> FHeaders; // every header: lower-case name, raw value

    bool FChunked = false;
    std::size_t FBodyLeft = 0; // by Content-Length
    std::string FBody;

    TChunkStep FChunkStep = csSize;
    std::string FChunkLine;
    std::size_t FChunkLeft = 0;
};

} // namespace qm
