#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qm {

// What a request to the transfer relay asks for (RelayProtocol.h).
enum TRelayRoute {
    rrUnknown,   // nothing the relay serves (404)
    rrPing,      // GET /ping
    rrMakeOffer, // POST /offers
    rrClaim,     // POST /offers/<id>/claim
    rrState,     // GET /offers/<id>/state
    rrUpload,    // PUT /offers/<id>/data
    rrDownload,  // GET /offers/<id>/data
    rrCancel,    // POST /offers/<id>/cancel
};

// The head of one request to the relay, as the relay reads it: by hand, in
// one pass over its bytes, with nothing that recurses or backtracks, so no
// request line, path or header (at most MaxHeadBytes in all) costs more
// than its length.
struct TRelayRequest {
    // A status to answer at once instead of serving the request: 400 (not
    // a request of HTTP/1.x as the relay takes them), 501 (a body in
    // chunks); 0 when the head reads.
    int Refusal = 0;
    TRelayRoute Route = rrUnknown;
    std::string OfferId; // the <id> of the path: 1 to 128 lower-case hexadecimal digits
    // Header values (blanks around them dropped), empty when not sent.
    std::string ApiKey;
    std::string Client;
    std::string Token;
    bool HasLength = false; // a Content-Length came
    std::uint64_t Length = 0;
    bool WantsContinue = false; // "Expect: 100-continue"
    // Values of the query, percent escapes decoded; the first of a name
    // counts.
    std::string Since;
    std::string Hold;
    std::string Reason;
};

namespace RelayHead {

// The longest head the relay reads (request line and headers with their
// line ends); a longer one is refused with 431.
inline constexpr std::size_t MaxHeadBytes = 8 * 1024;
// Headers one head may have.
inline constexpr int MaxHeaders = 64;

// Where the head ends in the bytes read so far: the offset just past its
// empty line ("\r\n\r\n", or a bare "\n" for either line end); 0 while it
// has not come. The search starts at from (the length looked through
// before), so bytes that arrive one at a time are each looked at once.
std::size_t End(std::string_view bytes, std::size_t from = 0);

// Reads a whole head (what End marks). Lines end in CRLF or LF; the request
// line is "<method> <target> HTTP/1.1" (or 1.0) with single blanks; the
// target an origin path with an optional query; header lines
// "<name>:<value>" with a token name. A control character anywhere, a
// blank before a colon, a folded line, a repeated Content-Length or relay
// header, or a Content-Length that is not plain digits of at most 19 makes
// it 400; a Transfer-Encoding makes it 501.
TRelayRequest Parse(std::string_view head);

} // namespace RelayHead
} // namespace qm
