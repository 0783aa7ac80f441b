/*
 * Frames one HTTP/1.x request from bytes fed in pieces. Feed buffers until the empty line ending
 * the head. ParseHead checks the request line and headers and picks a Content-Length body, a
 * chunked body or none. FeedBody and FeedChunked then gather the body until it is complete. Every
 * failure goes through Refuse, which fixes the state at fsRefused with a status and text; Feed
 * then returns that state without reading more. Request rebuilds the request from the normalized
 * request line, the kept header lines and a Content-Length computed from the body gathered.
 */
#include "bridge/endpoint/RequestFraming.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace qm {
namespace {

// Bounds a chunk-size or chunk-end line; trailer lines are bounded by the head limit instead.
constexpr std::size_t kMaxChunkLine = 1024;

bool IsTokenChar(char c)
{
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        return true;
    // strchr also finds the terminating NUL, so the test against '\0' keeps a zero byte from
    // counting as a token character.
    return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != '\0';
}

std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

std::string TrimBlanks(const std::string& s)
{
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t'))
        --e;
    return s.substr(b, e - b);
}

// A control character other than a tab, or DEL.
bool HasControl(const std::string& s)
{
    return std::any_of(s.begin(), s.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        // A tab passes here, so header values may hold inner tabs; the request target tests for
        // tabs on its own.
        return (u < 0x20 && u != '\t') || u == 0x7f;
    });
}

// Digits only, compared with the limit without overflowing: 1 the value is
// within it, 0 above it, -1 not a number.
int ReadLength(const std::string& text, std::size_t limit, std::size_t& value)
{
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return -1;
    value = 0;
    for (char c : text) {
        const std::size_t digit = std::size_t(c - '0');
        // This tests value*10+digit > limit without computing it. With limit 1000, value 100 and
        // digit 1: 999/10 = 99 and 100 > 99, so 1001 gives 0. Value 99 with digit 9 gives 991/10 =
        // 99, which is not above 99, so 999 is taken.
        if (value > (limit - digit) / 10)
            return 0;
        value = value * 10 + digit;
    }
    return 1;
}

} // namespace

TRequestFramer::TRequestFramer(std::size_t maxHeadBytes, std::size_t maxBodyBytes, std::size_t maxLineBytes)
    : FMaxHead(maxHeadBytes), FMaxBody(maxBodyBytes), FMaxLine(maxLineBytes > 0 ? maxLineBytes : maxHeadBytes + 2)
{
}

TRequestFramer::TState TRequestFramer::Refuse(int status, const char* text)
{
    FState = fsRefused;
    FRefusalStatus = status;
    FRefusalText = text;
    return FState;
}

TRequestFramer::TState TRequestFramer::Feed(const char* data, std::size_t size)
{
    // Once the request is complete or refused, later bytes are ignored.
    if (FState != fsNeedMore)
        return FState;
    if (FHeadDone)
        return FeedBody(data, size);

    // Earlier calls found no terminator, so only a newline in the last two buffered bytes can
    // start one. An end split as "\r\n" then "\r\n" is still found.
    const std::size_t searchFrom = FHeadBuffer.size() >= 2 ? FHeadBuffer.size() - 2 : 0;
    FHeadBuffer.append(data, size);
    // Empty lines before the request line are skipped.
    std::size_t lead = 0;
    while (lead < FHeadBuffer.size() && (FHeadBuffer[lead] == '\r' || FHeadBuffer[lead] == '\n'))
        ++lead;
    if (lead > 0)
        FHeadBuffer.erase(0, lead);

    std::size_t headEnd = std::string::npos;
    // After leading line breaks are erased, positions have shifted, so the search restarts from 0.
    for (std::size_t i = lead > 0 ? 0 : searchFrom; i < FHeadBuffer.size(); ++i) {
        if (FHeadBuffer[i] != '\n')
            continue;
        // Either "\n\n" or "\n\r\n" ends the head; headEnd lies just past it.
        if (i + 1 < FHeadBuffer.size() && FHeadBuffer[i + 1] == '\n') {
            headEnd = i + 2;
            break;
        }
        if (i + 2 < FHeadBuffer.size() && FHeadBuffer[i + 1] == '\r' && FHeadBuffer[i + 2] == '\n') {
            headEnd = i + 3;
            break;
        }
    }
    if (headEnd == std::string::npos)
        return FHeadBuffer.size() > FMaxHead ? Refuse(431, "Request Header Fields Too Large") : fsNeedMore;
    if (headEnd > FMaxHead)
        return Refuse(431, "Request Header Fields Too Large");

    // Bytes after the head in this same piece start the body. They are split off before ParseHead,
    // which reads FHeadBuffer.
    const std::string rest = FHeadBuffer.substr(headEnd);
    FHeadBuffer.resize(headEnd);
    if (ParseHead(headEnd) != fsNeedMore)
        return FState;
    FHeadBuffer.clear();
    FHeadBuffer.shrink_to_fit();
    // When the head already completed the request, FeedBody takes none of rest, because FBodyLeft
    // is zero.
    return rest.empty() ? FState : FeedBody(rest.data(), rest.size());
}

TRequestFramer::TState TRequestFramer::ParseHead(std::size_t headEnd)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < headEnd) {
        const std::size_t nl = FHeadBuffer.find('\n', start);
        std::string line = FHeadBuffer.substr(start, nl - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        start = nl + 1;
        if (line.empty())
            break; // the end of the head
        lines.push_back(std::move(line));
    }
    if (lines.empty())
        return Refuse(400, "Bad Request");

    // METHOD SP target SP HTTP/1.x
    const std::string& first = lines.front();
    const std::size_t sp1 = first.find(' ');
    const std::size_t sp2 = sp1 == std::string::npos ? sp1 : first.find(' ', sp1 + 1);
    // The line must hold exactly two blanks. For "GET / HTTP/1.1", sp1 is 3, sp2 is 5 and the
    // target is "/".
    if (sp1 == std::string::npos || sp2 == std::string::npos || first.find(' ', sp2 + 1) != std::string::npos)
        return Refuse(400, "Bad Request");
    std::string method = first.substr(0, sp1);
    const std::string target = first.substr(sp1 + 1, sp2 - sp1 - 1);
    const std::string version = first.substr(sp2 + 1);
    if (method.empty() || method.size() > 16 ||
        !std::all_of(method.begin(), method.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }))
        return Refuse(400, "Bad Request");
    if (target.empty() || HasControl(target) || target.find('\t') != std::string::npos)
        return Refuse(400, "Bad Request");
    if (version != "HTTP/1.1" && version != "HTTP/1.0")
        return Refuse(505, "HTTP Version Not Supported");
    for (char& c : method)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    FRequestLine = method + ' ' + target + ' ' + version;
    // The two bytes are the CRLF that Request adds after the line.
    if (FRequestLine.size() + 2 > FMaxLine)
        return Refuse(414, "URI Too Long");

    int lengthHeaders = 0;
    int codingHeaders = 0;
    std::string lengthText;
    std::string coding;
    bool expectContinue = false;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // Empty lines end the line loop, so every header line here is non-empty and front() is
        // valid.
        if (line.front() == ' ' || line.front() == '\t')
            return Refuse(400, "Bad Request"); // folded header lines are not taken
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0)
            return Refuse(400, "Bad Request");
        const std::string name = line.substr(0, colon);
        if (!std::all_of(name.begin(), name.end(), IsTokenChar))
            return Refuse(400, "Bad Request");
        const std::string value = TrimBlanks(line.substr(colon + 1));
        if (HasControl(value))
            return Refuse(400, "Bad Request");
        const std::string key = Lower(name);
        // Every header goes into FHeaders, the body ones included, so HeaderValues sees them all;
        // only FHeaderLines leaves them out.
        FHeaders.emplace_back(key, value);
        if (key == "content-length") {
            ++lengthHeaders;
            lengthText = value;
        } else if (key == "transfer-encoding") {
            ++codingHeaders;
            coding = Lower(value);
        } else if (key == "expect") {
            // When several Expect headers come, the last one decides.
            expectContinue = Lower(value) == "100-continue";
        } else if (key != "content-type" && key != "content-encoding") {
            // The line limit is checked only on lines that are handed on, counting ": " and the
            // CRLF.
            if (name.size() + 2 + value.size() + 2 > FMaxLine)
                return Refuse(431, "Request Header Fields Too Large");
            FHeaderLines += name + ": " + value + "\r\n";
        }
    }

    if (lengthHeaders > 1 || codingHeaders > 1 || (lengthHeaders > 0 && codingHeaders > 0))
        return Refuse(400, "Bad Request");
    // Set before the body checks, so the head counts as read even if its body description is
    // refused just below.
    FHeadDone = true;
    if (codingHeaders > 0) {
        if (coding != "chunked")
            return Refuse(501, "Not Implemented");
        FChunked = true;
        // With chunks the body size is unknown here, so a continue request is honoured whatever
        // follows.
        FWantsContinue = expectContinue;
        return FState;
    }
    if (lengthHeaders > 0) {
        std::size_t length = 0;
        const int read = ReadLength(lengthText, FMaxBody, length);
        if (read < 0)
            return Refuse(400, "Bad Request");
        if (read == 0)
            return Refuse(413, "Payload Too Large");
        FBodyLeft = length;
        FBody.reserve(length);
    }
    // A head with no body, or a Content-Length of 0, never asks for continue.
    FWantsContinue = expectContinue && FBodyLeft > 0;
    if (FBodyLeft == 0)
        FState = fsComplete;
    return FState;
}

TRequestFramer::TState TRequestFramer::FeedBody(const char* data, std::size_t size)
{
    if (FChunked)
        return FeedChunked(data, size);
    // Bytes beyond the declared length are dropped.
    const std::size_t take = std::min(size, FBodyLeft);
    FBody.append(data, take);
    FBodyLeft -= take;
    if (FBodyLeft == 0)
        FState = fsComplete;
    return FState;
}

TRequestFramer::TState TRequestFramer::FeedChunked(const char* data, std::size_t size)
{
    std::size_t i = 0;
    while (i < size && FState == fsNeedMore) {
        if (FChunkStep == csData) {
            const std::size_t take = std::min(size - i, FChunkLeft);
            FBody.append(data + i, take);
            FChunkLeft -= take;
            i += take;
            if (FChunkLeft == 0)
                FChunkStep = csDataEnd;
            continue;
        }
        // The other steps read a line.
        const char c = data[i++];
        if (c != '\n') {
            FChunkLine += c;
            if (FChunkLine.size() > (FChunkStep == csTrailer ? FMaxHead : kMaxChunkLine))
                return Refuse(400, "Bad Request");
            continue;
        }
        std::string line;
        line.swap(FChunkLine);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        switch (FChunkStep) {
        case csSize: {
            // Chunk extensions after ';' are ignored, so "1a;x=y" gives 26.
            const std::string digits = TrimBlanks(line.substr(0, line.find(';')));
            // At most 16 hex digits fit in 64 bits, so stoull cannot go out of range.
            if (digits.empty() || digits.size() > 16 || !std::all_of(digits.begin(), digits.end(), [](char d) {
                    return (d >= '0' && d <= '9') || (d >= 'a' && d <= 'f') || (d >= 'A' && d <= 'F');
                }))
                return Refuse(400, "Bad Request");
            const unsigned long long chunk = std::stoull(digits, nullptr, 16);
            // The limit counts all chunks so far. With a limit of 100 and 90 bytes gathered, a
            // chunk of 0x10 (16) gets 413.
            if (chunk > FMaxBody - FBody.size())
                return Refuse(413, "Payload Too Large");
            FChunkLeft = std::size_t(chunk);
            FChunkStep = chunk == 0 ? csTrailer : csData;
            break;
        }
        case csDataEnd:
            // The CRLF after a chunk's data must end the line at once.
            if (!line.empty())
                return Refuse(400, "Bad Request");
            FChunkStep = csSize;
            break;
        case csTrailer:
            // Trailer lines are read and dropped until the empty line; they are not added to the
            // headers.
            if (line.empty())
                FState = fsComplete;
            break;
        // Data bytes are handled before a line is read, so this step never comes here.
        case csData: break;
        }
    }
    return FState;
}

std::vector<std::string> TRequestFramer::HeaderValues(const std::string& name) const
{
    const std::string key = Lower(name);
    std::vector<std::string> values;
    for (const auto& [n, value] : FHeaders)
        if (n == key)
            values.push_back(value);
    return values;
}

std::string TRequestFramer::Request() const
{
    // The length is that of the body gathered, so a chunked body is handed on with a
    // Content-Length.
    return FRequestLine + "\r\n" + FHeaderLines + "Content-Length: " + std::to_string(FBody.size()) + "\r\n\r\n" +
           FBody;
}

} // namespace qm
