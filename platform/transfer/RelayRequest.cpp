/*
 * Reads the head of one HTTP/1.x request to the relay into a TRelayRequest, and finds where such a
 * head ends in the bytes received so far. End is run on bytes as they arrive; Parse then takes the
 * bytes up to what End returned. Parse walks the head line by line: the first line goes to
 * RequestLine, which checks method, target and version and hands the path to Route and the query
 * to Query; each later line goes to HeaderLine, which shares a bit set with Parse so that repeated
 * relay headers can be refused. Any malformed part ends the walk with a fresh request that carries
 * only a Refusal status.
 */
#include "platform/transfer/RelayRequest.h"
#include "platform/transfer/RelayProtocol.h"

namespace qm::RelayHead {
namespace {

// Letters, digits and the listed punctuation only; blanks, separators such as ':' and '/', and
// control bytes are not token characters.
bool IsTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+':
    case '-': case '.': case '^': case '_': case '`': case '|': case '~':
        return true;
    default:
        return false;
    }
}

// Visible ASCII, as a request target may hold it.
bool IsTargetChar(char c) { return c > 0x20 && c < 0x7f; }

// What a header value may hold: visible characters, blanks, tabs and bytes
// beyond ASCII; no other control character.
bool IsValueChar(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    // The cast makes bytes above 0x7f count as large rather than negative, so they pass while NUL,
    // DEL and the other control bytes besides tab fail.
    return u == '\t' || (u >= 0x20 && u != 0x7f);
}

// Upper-case digits do not count, so "/offers/AB/state" routes nowhere: the digit count stays 0.
bool IsLowerHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Compares ASCII letters without regard to case, as header names are matched.
bool SameLetters(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

std::string_view Trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// %XX escapes decoded; a stray % stays as it is.
std::string Unescaped(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Needs two characters after the '%': "%41" becomes 'A', while "%4" at the end or "%zz" is
        // copied unchanged.
        if (s[i] == '%' && i + 2 < s.size()) {
            const int high = HexValue(s[i + 1]);
            const int low = HexValue(s[i + 2]);
            if (high >= 0 && low >= 0) {
                out += char(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// The route of a method and a path (without its query).
void Route(std::string_view method, std::string_view path, TRelayRequest& r)
{
    if (path == "/ping") {
        // A known path with the wrong method is still unknown; Route starts at rrUnknown anyway.
        r.Route = method == "GET" ? rrPing : rrUnknown;
        return;
    }
    if (path == "/offers") {
        r.Route = method == "POST" ? rrMakeOffer : rrUnknown;
        return;
    }
    constexpr std::string_view prefix = "/offers/";
    // Any other path leaves Route at rrUnknown and OfferId empty.
    if (path.substr(0, prefix.size()) != prefix)
        return;
    path.remove_prefix(prefix.size());
    std::size_t digits = 0;
    while (digits < path.size() && IsLowerHexDigit(path[digits]))
        ++digits;
    // The id must be 1 to 128 hex digits followed by '/': "/offers/abc/claim" gives id "abc" and
    // action "claim", while "/offers/abc" fails because no '/' follows the digits.
    if (digits == 0 || digits > 128 || digits >= path.size() || path[digits] != '/')
        return;
    const std::string_view id = path.substr(0, digits);
    const std::string_view action = path.substr(digits + 1);
    TRelayRoute route = rrUnknown;
    if (action == "claim" && method == "POST")
        route = rrClaim;
    else if (action == "state" && method == "GET")
        route = rrState;
    else if (action == "data" && method == "PUT")
        route = rrUpload;
    else if (action == "data" && method == "GET")
        route = rrDownload;
    else if (action == "cancel" && method == "POST")
        route = rrCancel;
    // OfferId is only set for a known action, so an unknown one leaves both fields as they were.
    if (route != rrUnknown) {
        r.Route = route;
        r.OfferId.assign(id);
    }
}

void Query(std::string_view query, TRelayRequest& r)
{
    // One flag per name: only the first value counts, so "since=1&since=2" gives Since "1". Names
    // themselves are not unescaped, so "%73ince" is not taken as since.
    bool since = false, hold = false, reason = false;
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        // With no '&' left the pair is the whole rest and the loop ends after it.
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        const std::size_t eq = pair.find('=');
        const std::string_view name = pair.substr(0, eq);
        // A name without '=' gives an empty value, and still uses up that name's first place.
        const std::string_view value = eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
        if (name == "since" && !since) {
            since = true;
            r.Since = Unescaped(value);
        } else if (name == "hold" && !hold) {
            hold = true;
            r.Hold = Unescaped(value);
        } else if (name == "reason" && !reason) {
            reason = true;
            r.Reason = Unescaped(value);
        }
    }
}

// A fresh request, so whatever was read before the fault is dropped: only Refusal is set.
TRelayRequest Refused(int status)
{
    TRelayRequest r;
    r.Refusal = status;
    return r;
}

bool RequestLine(std::string_view line, TRelayRequest& r)
{
    const std::size_t first = line.find(' ');
    if (first == std::string_view::npos || first == 0)
        return false;
    const std::string_view method = line.substr(0, first);
    for (const char c : method)
        if (!IsTokenChar(c))
            return false;
    const std::size_t second = line.find(' ', first + 1);
    // Two blanks in a row leave an empty target and fail here; an extra blank later lands in the
    // version, which then fails the exact comparison.
    if (second == std::string_view::npos || second == first + 1)
        return false;
    const std::string_view target = line.substr(first + 1, second - first - 1);
    const std::string_view version = line.substr(second + 1);
    if (version != "HTTP/1.1" && version != "HTTP/1.0")
        return false;
    // The target has at least one byte here, since the second blank comes after the first plus
    // one.
    if (target.front() != '/')
        return false;
    for (const char c : target)
        if (!IsTargetChar(c) || c == '#')
            return false;
    const std::size_t mark = target.find('?');
    // With no '?' the whole target is the path.
    Route(method, target.substr(0, mark), r);
    if (mark != std::string_view::npos)
        Query(target.substr(mark + 1), r);
    return true;
}

// Takes a header line; false when it is not one.
bool HeaderLine(std::string_view line, TRelayRequest& r, unsigned& seen)
{
    // A line with no colon, or one that starts with a colon, is not a header.
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return false;
    const std::string_view name = line.substr(0, colon);
    for (const char c : name)
        if (!IsTokenChar(c)) // a blank before the colon too
            return false;
    const std::string_view raw = line.substr(colon + 1);
    // Checked before trimming, so a control byte anywhere in the value refuses the line.
    for (const char c : raw)
        if (!IsValueChar(c))
            return false;
    const std::string_view value = Trimmed(raw);

    // Headers whose meaning two copies would blur are taken once.
    enum : unsigned { hLength = 1, hApiKey = 2, hClient = 4, hToken = 8 };
    // Returns false on a second sighting of the same header, which Parse turns into 400.
    auto once = [&seen](unsigned bit) {
        if (seen & bit)
            return false;
        seen |= bit;
        return true;
    };
    if (SameLetters(name, "Content-Length")) {
        // Nineteen digits at most keep n below 10^19, under the 64-bit limit of about 1.8 × 10^19,
        // so the sum below cannot overflow.
        if (!once(hLength) || value.empty() || value.size() > 19)
            return false;
        std::uint64_t n = 0;
        for (const char c : value) {
            if (c < '0' || c > '9')
                return false;
            n = n * 10 + std::uint64_t(c - '0');
        }
        r.HasLength = true;
        r.Length = n;
    } else if (SameLetters(name, RelayProtocol::ApiKeyHeader)) {
        if (!once(hApiKey))
            return false;
        r.ApiKey.assign(value);
    } else if (SameLetters(name, RelayProtocol::ClientHeader)) {
        if (!once(hClient))
            return false;
        r.Client.assign(value);
    } else if (SameLetters(name, RelayProtocol::TokenHeader)) {
        if (!once(hToken))
            return false;
        r.Token.assign(value);
    } else if (SameLetters(name, "Expect")) {
        // Repeats are allowed, and any one "100-continue" sets the flag; other values are ignored.
        r.WantsContinue = r.WantsContinue || SameLetters(value, "100-continue");
    }
    // Any other well-formed header is accepted and ignored.
    return true;
}

} // namespace

std::size_t End(std::string_view bytes, std::size_t from)
{
    // The empty line follows a line feed: "\n\n" or "\n\r\n". A match may
    // begin up to two bytes before what was looked through already.
    std::size_t i = from > 2 ? from - 2 : 0;
    // For "GET / HTTP/1.1\r\n\r\n" the '\n' at 15 is followed by "\r\n" at 16 and 17, so the
    // result is 18, the whole length. Starting two bytes back lets a line end split over two reads
    // be found.
    for (; i < bytes.size(); ++i) {
        if (bytes[i] != '\n')
            continue;
        if (i + 1 < bytes.size() && bytes[i + 1] == '\n')
            return i + 2;
        if (i + 2 < bytes.size() && bytes[i + 1] == '\r' && bytes[i + 2] == '\n')
            return i + 3;
    }
    // No real end is 0, since every match returns at least 2.
    return 0;
}

TRelayRequest Parse(std::string_view head)
{
    TRelayRequest r;
    bool requestLine = true;
    bool chunked = false;
    unsigned seen = 0;
    int headers = 0;
    while (!head.empty()) {
        const std::size_t lf = head.find('\n');
        // A last line that lacks its line feed.
        if (lf == std::string_view::npos)
            return Refused(400); // not a whole head
        std::string_view line = head.substr(0, lf);
        head.remove_prefix(lf + 1);
        // Only one CR is dropped, so a line ending in "\r\r\n" keeps a CR and the check below
        // refuses it.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty()) {
            // The empty line must come after the request line and must be the last thing in the
            // head; any byte after it is refused.
            if (requestLine || !head.empty())
                return Refused(400);
            break;
        }
        // A CR inside a line, or a NUL, refuses the head.
        for (const char c : line)
            if (c == '\r' || c == '\0')
                return Refused(400);
        if (requestLine) {
            if (!RequestLine(line, r))
                return Refused(400);
            requestLine = false;
            continue;
        }
        // Folded continuation lines are refused rather than joined.
        if (line.front() == ' ' || line.front() == '\t') // folded
            return Refused(400);
        // Counted before Transfer-Encoding is looked at, so it counts toward the limit too; the
        // 65th header gives 431.
        if (++headers > MaxHeaders)
            return Refused(431);
        const std::size_t colon = line.find(':');
        // Any Transfer-Encoding, whatever its value, is noted and the walk goes on, so a later
        // malformed line still gives 400 rather than 501.
        if (colon != std::string_view::npos && SameLetters(line.substr(0, colon), "Transfer-Encoding")) {
            chunked = true;
            continue;
        }
        if (!HeaderLine(line, r, seen))
            return Refused(400);
    }
    // An empty head has no request line.
    if (requestLine)
        return Refused(400);
    // Checked only after the whole head has read cleanly, so 400 comes before 501.
    if (chunked)
        return Refused(501);
    return r;
}

} // namespace qm::RelayHead
