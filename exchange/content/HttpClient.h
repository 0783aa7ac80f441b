#pragma once
#include "exchange/content/NetLimits.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace qm {

// One HTTP request over libcurl, made and cleaned up within the call. Two
// flavours share it: the page client (body taken as UTF-8, every answer
// counts as completed) and the fallback client (its own User-Agent, an error
// status fails the request, the body decoded by the declared charset).
//
// Safety rules every request keeps: the address is read once, by libcurl's
// URL API (TNetAddress), and that reading both decides whether it may be
// asked and is what libcurl asks; an address with a user part is refused.
// Certificates are always checked (an extra CA file may be named in the
// settings). Plain http only reaches this machine: its host must be a
// loopback name or address, and its connections are opened to loopback
// addresses only, never through a proxy. Redirects (at most ten) are
// followed by the client itself: each address a server sends to is read and
// judged the same way, so one goes over plain http only to this machine. An
// address whose host stands in brackets means IPv6: a name in brackets is
// sent without them and resolved to IPv6 addresses only. Every request is
// bounded (NetLimits.h): a connect limit, a low-speed limit and an overall
// limit over all its redirects; no signal is used for them, so any thread
// may ask.
struct THttpRequest {
    enum class TMethod { mGet, mHead };
    QString Url;
    TMethod Method = TMethod::mGet;
    bool Fallback = false;          // the fallback client's User-Agent and error rule
    qint64 RangeFrom = -1;          // >= 0: "Range: bytes=RangeFrom-RangeTo"
    qint64 RangeTo = -1;            // -1: open end
    QByteArray IfRange;             // validator for a ranged request
    TNetLimits Limits;              // unset: the page limits of the settings (NetLimits::Page)
    long ConnectTimeoutMs = 0;      // > 0: a shorter connect limit than Limits' for this request
    qint64 MaxBodyBytes = -1;       // body collected in memory is refused beyond this (-1: no bound)
    // Streams the body instead of collecting it: called with each block
    // received after the headers of the final answer; return false to cancel.
    std::function<bool(const char* data, size_t size)> OnData;
    // Asked now and then while the transfer waits or runs; true cancels it.
    std::function<bool()> ShouldCancel;
    // Called once the final answer's status and headers are known, before the
    // first block of its body; return false to cancel.
    std::function<bool(long status, qint64 contentLength, const QByteArray& contentRange)> OnHeaders;
};

struct THttpResponse {
    bool Completed = false; // the exchange finished (any status) and was not cancelled
    bool Cancelled = false;
    long Status = 0;
    QByteArray Body;
    QByteArray ContentType;
    qint64 ContentLength = -1;
    QByteArray ContentRange;
    QByteArray ETag;
    QByteArray LastModified;
    QString Error;          // libcurl's words, when not completed; or why the address was refused
    bool Is2xx() const { return Status >= 200 && Status < 300; }
};

// Whether a request's error says that the address, or one a redirect
// named, was refused before it was asked (such an error begins with
// "refused", and says why).
bool IsRefusal(const QString& error);

// Why a request brought no page, for the log: its error, or the status of
// an answer that is not 2xx.
QString FailureOf(const THttpResponse& response);

// Whether a TCP connection to host:port opens within connectMs (name
// lookup included); nothing is sent. cancel, when given, is asked now and
// then and ends the attempt when it holds.
bool TcpConnects(const QString& host, int port, long connectMs, const std::function<bool()>& cancel = {});

// The User-Agent of the fallback client.
extern const char* const FallbackUserAgent;

THttpResponse HttpPerform(const THttpRequest& request);

// The body as text: the page client reads UTF-8; the fallback client the
// charset the answer declares (UTF-8 when none or an unknown one).
QString DecodeBody(const THttpResponse& response, bool byDeclaredCharset);

// Whether url, read as the requests read it (platform/net/NetAddress.h),
// names this machine: localhost, 127.0.0.0/8 or ::1.
bool IsLoopbackUrl(const QString& url);

} // namespace qm
