#include "exchange/content/HttpClient.h"
#include "core/text/Windows1252.h"
#include "exchange/content/ContentSettings.h"
#include "platform/net/NetAddress.h"

#include <QDeadlineTimer>
#include <QList>
#include <QStringDecoder>
#include <curl/curl.h>
#include <algorithm>
#include <mutex>

namespace qm {

const char* const FallbackUserAgent =
    "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/52.0.2743.116 Safari/537.36";

namespace {

constexpr int kMaxRedirects = 10;

void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Why a request may not go to the address; empty when it may: https goes
// anywhere, plain http only to this machine, nothing else is asked.
QString RefusalOf(const TNetAddress& address)
{
    if (!address.IsValid()) {
        return address.NamesUser() ? QStringLiteral("refused: an address with a user part")
                                   : QStringLiteral("refused: not an address (") + address.Error() + QLatin1Char(')');
    }
    if (address.Scheme() == QLatin1String("https"))
        return {};
    if (address.Scheme() == QLatin1String("http"))
        return address.IsLoopback() ? QString()
                                    : QStringLiteral("refused: only https reaches a host that is not this machine");
    return QStringLiteral("refused: neither http nor https");
}

// The answers that send the client elsewhere (what libcurl itself follows).
bool IsRedirectStatus(long status)
{
    return status == 300 || status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

struct TTransfer {
    const THttpRequest* Request = nullptr;
    THttpResponse* Response = nullptr;
    CURL* Curl = nullptr;
    bool HeadersReported = false;
    bool TooLarge = false;
    bool HasLocation = false; // the answer names a Location
    bool Redirect = false;    // the answer sends elsewhere: its body is not taken
    bool LeftMachine = false; // a connection away from this machine was refused
};

QByteArray HeaderValue(const QByteArray& line, const char* name)
{
    const int colon = line.indexOf(':');
    if (colon < 0)
        return {};
    if (line.left(colon).trimmed().toLower() != QByteArray(name))
        return {};
    return line.mid(colon + 1).trimmed();
}

size_t OnHeader(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<TTransfer*>(user);
    const QByteArray line(data, qsizetype(size * count));
    if (line.startsWith("HTTP/")) { // a new answer (after a 100): forget the last one's headers
        t->HasLocation = false;
        t->Response->ContentType.clear();
        t->Response->ContentRange.clear();
        t->Response->ETag.clear();
        t->Response->LastModified.clear();
        t->Response->ContentLength = -1;
        return size * count;
    }
    if (QByteArray v = HeaderValue(line, "content-type"); !v.isNull())
        t->Response->ContentType = v;
    else if (QByteArray v = HeaderValue(line, "content-range"); !v.isNull())
        t->Response->ContentRange = v;
    else if (QByteArray v = HeaderValue(line, "etag"); !v.isNull())
        t->Response->ETag = v;
    else if (QByteArray v = HeaderValue(line, "last-modified"); !v.isNull())
        t->Response->LastModified = v;
    else if (!HeaderValue(line, "location").isNull())
        t->HasLocation = true;
    else if (QByteArray v = HeaderValue(line, "content-length"); !v.isNull()) {
        bool ok = false;
        const qint64 n = v.toLongLong(&ok);
        t->Response->ContentLength = ok && n >= 0 ? n : -1;
    }
    return size * count;
}

bool ReportHeaders(TTransfer* t)
{
    if (t->HeadersReported)
        return true;
    t->HeadersReported = true;
    long status = 0;
    curl_easy_getinfo(t->Curl, CURLINFO_RESPONSE_CODE, &status);
    t->Response->Status = status;
    if (!t->Request->OnHeaders)
        return true;
    return t->Request->OnHeaders(status, t->Response->ContentLength, t->Response->ContentRange);
}

size_t OnWrite(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<TTransfer*>(user);
    const size_t n = size * count;
    // A redirect's body is nobody's. (It is read to its end all the same:
    // libcurl resolves the Location when the answer is complete.)
    if (!t->HeadersReported && !t->Redirect && t->HasLocation) {
        long status = 0;
        curl_easy_getinfo(t->Curl, CURLINFO_RESPONSE_CODE, &status);
        t->Redirect = IsRedirectStatus(status);
    }
    if (t->Redirect)
        return n;
    if (!ReportHeaders(t)) {
        t->Response->Cancelled = true;
        return 0;
    }
    if (t->Request->ShouldCancel && t->Request->ShouldCancel()) {
        t->Response->Cancelled = true;
        return 0;
    }
    if (t->Request->OnData) {
        if (!t->Request->OnData(data, n)) {
            t->Response->Cancelled = true;
            return 0;
        }
        return n;
    }
    if (t->Request->MaxBodyBytes >= 0 && t->Response->Body.size() + qint64(n) > t->Request->MaxBodyBytes) {
        t->TooLarge = true;
        return 0;
    }
    t->Response->Body.append(data, qsizetype(n));
    return n;
}

int OnTransferInfo(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* t = static_cast<TTransfer*>(user);
    if (t->Request->ShouldCancel && t->Request->ShouldCancel()) {
        t->Response->Cancelled = true;
        return 1;
    }
    return 0;
}

// What one exchange of a request ended in besides its answer.
struct THop {
    bool Redirect = false;
    QByteArray Location; // the next address, when Redirect
};

// One exchange with the address, on a client of its own: its answer, or
// where it sends the request on. The handle of the address is what
// libcurl asks.
void Ask(const THttpRequest& request, const TNetAddress& address, const TNetLimits& limits, long connectMs,
         const QDeadlineTimer& deadline, THttpResponse& response, THop& hop)
{
    response = THttpResponse();
    const qint64 left = deadline.remainingTime();
    if (left == 0) {
        response.Error = QStringLiteral("the time of the request ran out");
        return;
    }
    CURL* curl = curl_easy_init();
    if (!curl) {
        response.Error = QStringLiteral("libcurl could not start");
        return;
    }
    TTransfer transfer{&request, &response, curl};
    curl_easy_setopt(curl, CURLOPT_CURLU, address.Handle());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    const QByteArray scheme = address.Scheme().toLatin1();
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, scheme.constData());
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, scheme.constData());
    // Plain http connects to this machine's loopback addresses only, also
    // when a name resolves elsewhere or the environment names a proxy.
    if (address.Scheme() == QLatin1String("http"))
        KeepToThisMachine(curl, &transfer.LeftMachine);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    const QByteArray caFile = ContentSettings::CaFile().toLocal8Bit();
    if (!caFile.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
    // The bracketed form asks for IPv6; the plain form goes over IPv4, so the
    // bracketed retry is a real second road.
    curl_easy_setopt(curl, CURLOPT_IPRESOLVE, address.IsBracketed() ? CURL_IPRESOLVE_V6 : CURL_IPRESOLVE_V4);
    if (request.ShouldCancel) {
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &OnTransferInfo);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    }
    const long totalMs = left < 0 ? 1L : long(std::max<qint64>(1, left));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, std::min(connectMs, totalMs));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, limits.LowSpeedBytes);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, limits.LowSpeedSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, totalMs);
    if (request.Fallback)
        curl_easy_setopt(curl, CURLOPT_USERAGENT, FallbackUserAgent);
    if (request.Method == THttpRequest::TMethod::mHead)
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    QByteArray range;
    if (request.RangeFrom >= 0) {
        range = QByteArray::number(request.RangeFrom) + '-' +
                (request.RangeTo >= 0 ? QByteArray::number(request.RangeTo) : QByteArray());
        curl_easy_setopt(curl, CURLOPT_RANGE, range.constData());
    }
    curl_slist* headers = nullptr;
    if (!request.IfRange.isEmpty()) {
        const QByteArray h = "If-Range: " + request.IfRange;
        headers = curl_slist_append(headers, h.constData());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    }
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnWrite);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);

    const CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    response.Status = status;
    if (rc == CURLE_OK && transfer.HasLocation && IsRedirectStatus(status) && !transfer.HeadersReported) {
        // Where the answer sends the request, as libcurl resolves the
        // Location against the address asked; none when it cannot.
        char* location = nullptr;
        if (curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location) {
            hop.Redirect = true;
            hop.Location = QByteArray(location);
        }
    }
    if (hop.Redirect) {
        response.Body.clear();
    } else {
        if (rc == CURLE_OK && !transfer.HeadersReported && request.OnHeaders
            && request.Method != THttpRequest::TMethod::mHead) {
            // An answer without a body still reports its headers.
            if (!ReportHeaders(&transfer))
                response.Cancelled = true;
        }
        if (rc == CURLE_OK && !response.Cancelled) {
            response.Completed = true;
            if (request.Fallback && status >= 400) {
                response.Completed = false;
                response.Error = QStringLiteral("HTTP status %1").arg(status);
            }
        } else if (transfer.LeftMachine) {
            response.Error = QStringLiteral("refused: ") + address.Host()
                + QStringLiteral(" does not lead to this machine, and plain http goes nowhere else");
        } else if (transfer.TooLarge) {
            response.Error = QStringLiteral("the answer is larger than allowed");
        } else if (response.Cancelled) {
            response.Error = QStringLiteral("cancelled");
        } else {
            response.Error = QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc));
        }
        if (!response.Completed && !request.OnData)
            response.Body.clear();
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
}

} // namespace

bool IsRefusal(const QString& error) { return error.startsWith(QLatin1String("refused")); }

QString FailureOf(const THttpResponse& response)
{
    if (!response.Completed)
        return response.Error.isEmpty() ? QStringLiteral("no answer") : response.Error;
    if (!response.Is2xx())
        return QStringLiteral("HTTP status %1").arg(response.Status);
    return {};
}

bool IsLoopbackUrl(const QString& url)
{
    const TNetAddress address = TNetAddress::Read(url);
    return address.IsValid() && address.IsLoopback();
}

THttpResponse HttpPerform(const THttpRequest& request)
{
    THttpResponse response;
    TNetAddress address = TNetAddress::Read(request.Url);
    if (const QString refusal = RefusalOf(address); !refusal.isEmpty()) {
        response.Error = refusal;
        return response;
    }
    GlobalInit();
    // libcurl waits 300 s for a connection and without end for an answer:
    // every request gets the three limits, the whole one over all its
    // redirects.
    const TNetLimits limits = request.Limits.IsSet() ? request.Limits : NetLimits::Page();
    long connectMs = limits.ConnectMs;
    if (request.ConnectTimeoutMs > 0)
        connectMs = std::min(connectMs, request.ConnectTimeoutMs);
    const QDeadlineTimer deadline(std::max(limits.TotalMs, connectMs));

    // Redirects are followed here, not by libcurl, so that every address a
    // server sends to is read and judged like the first one.
    for (int redirects = 0;; ++redirects) {
        THop hop;
        Ask(request, address, limits, connectMs, deadline, response, hop);
        if (!hop.Redirect)
            return response;
        if (redirects == kMaxRedirects) {
            response.Status = 0;
            response.Error = QStringLiteral("more than %1 redirects").arg(kMaxRedirects);
            return response;
        }
        if (request.ShouldCancel && request.ShouldCancel()) {
            response.Cancelled = true;
            response.Error = QStringLiteral("cancelled");
            return response;
        }
        // libcurl's own resolution of the Location, read like any address.
        address = TNetAddress::Read(QString::fromUtf8(hop.Location));
        if (const QString refusal = RefusalOf(address); !refusal.isEmpty()) {
            response.Error = refusal + QStringLiteral(" (a redirect to ") + QString::fromUtf8(hop.Location) + QLatin1Char(')');
            return response;
        }
    }
}

bool TcpConnects(const QString& host, int port, long connectMs, const std::function<bool()>& cancel)
{
    if (host.trimmed().isEmpty() || port <= 0 || port > 65535)
        return false;
    // The host and port as the URL API puts them together: a host that
    // holds more than a host (a user part, a path) connects nowhere.
    const TNetAddress address = TNetAddress::FromHostPort(QStringLiteral("http"), host.trimmed(), port);
    if (!address.IsValid())
        return false;
    GlobalInit();
    CURL* curl = curl_easy_init();
    if (!curl)
        return false;
    // libcurl's connect-only mode: the name lookup and the connection are
    // bounded by the same limit (a QTcpSocket's blocking wait is not: its
    // name lookup has no limit at all).
    THttpRequest dummy;
    THttpResponse unused;
    dummy.ShouldCancel = cancel;
    TTransfer transfer{&dummy, &unused, curl};
    curl_easy_setopt(curl, CURLOPT_CURLU, address.Handle());
    curl_easy_setopt(curl, CURLOPT_CONNECT_ONLY, 1L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, std::max(1L, connectMs));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, std::max(1L, connectMs));
    if (cancel) {
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &OnTransferInfo);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    }
    const CURLcode rc = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    return rc == CURLE_OK;
}

QString DecodeBody(const THttpResponse& response, bool byDeclaredCharset)
{
    if (!byDeclaredCharset)
        return QString::fromUtf8(response.Body);
    QByteArray charset;
    for (const QByteArray& part : response.ContentType.split(';')) {
        const QByteArray p = part.trimmed();
        if (p.toLower().startsWith("charset="))
            charset = p.mid(8).trimmed().toLower().replace('"', "");
    }
    if (charset == "windows-1252" || charset == "cp1252")
        return Windows1252::Decode(response.Body);
    if (charset.isEmpty())
        return QString::fromUtf8(response.Body);
    QStringDecoder decoder(charset.constData());
    if (!decoder.isValid())
        return QString::fromUtf8(response.Body);
    return decoder.decode(response.Body);
}

} // namespace qm
