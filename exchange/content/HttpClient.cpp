#include "exchange/content/HttpClient.h"
#include "core/text/Windows1252.h"
#include "exchange/content/ContentSettings.h"
#include "platform/net/IpLiteral.h"

#include <QList>
#include <QStringDecoder>
#include <curl/curl.h>
#include <algorithm>
#include <mutex>

namespace qm {

const char* const FallbackUserAgent =
    "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/52.0.2743.116 Safari/537.36";

namespace {

void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool IsLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    return ParseIpLiteral(host).IsLoopback();
}

struct TTransfer {
    const THttpRequest* Request = nullptr;
    THttpResponse* Response = nullptr;
    CURL* Curl = nullptr;
    bool HeadersReported = false;
    bool TooLarge = false;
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
    if (line.startsWith("HTTP/")) { // a new answer (after a redirect or a 100): forget the last one's headers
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

} // namespace

TUrlHost SplitUrlHost(const QString& url)
{
    TUrlHost parts;
    const int sep = url.indexOf(QLatin1String("://"));
    if (sep < 0)
        return parts;
    parts.Scheme = url.left(sep).toLower();
    const QString rest = url.mid(sep + 3);
    const int slash = rest.indexOf(QLatin1Char('/'));
    const QString hostPart = slash < 0 ? rest : rest.left(slash);
    parts.Path = slash < 0 ? QString() : rest.mid(slash);
    if (hostPart.startsWith(QLatin1Char('['))) {
        const int close = hostPart.indexOf(QLatin1Char(']'));
        if (close < 0)
            return parts;
        parts.Bracketed = true;
        parts.Host = hostPart.mid(1, close - 1);
        const QString after = hostPart.mid(close + 1);
        if (after.startsWith(QLatin1Char(':')))
            parts.Port = after.mid(1);
        else if (!after.isEmpty())
            return parts;
    } else {
        const int colon = hostPart.lastIndexOf(QLatin1Char(':'));
        parts.Host = colon < 0 ? hostPart : hostPart.left(colon);
        parts.Port = colon < 0 ? QString() : hostPart.mid(colon + 1);
    }
    parts.Valid = !parts.Host.isEmpty();
    return parts;
}

bool IsLoopbackUrl(const QString& url)
{
    const TUrlHost parts = SplitUrlHost(url);
    return parts.Valid && IsLoopbackHost(parts.Host);
}

THttpResponse HttpPerform(const THttpRequest& request)
{
    THttpResponse response;
    const TUrlHost parts = SplitUrlHost(request.Url);
    if (!parts.Valid) {
        response.Error = QStringLiteral("not an address");
        return response;
    }
    const bool loopback = IsLoopbackHost(parts.Host);
    if (parts.Scheme != QLatin1String("https") && !(parts.Scheme == QLatin1String("http") && loopback)) {
        response.Error = QStringLiteral("refused: only https reaches a host that is not this machine");
        return response;
    }
    // A name in brackets is a request for IPv6; an IPv6 literal keeps its brackets.
    const bool literal6 = parts.Host.contains(QLatin1Char(':'));
    const QString target = parts.Scheme + QStringLiteral("://") +
                     (literal6 ? QLatin1Char('[') + parts.Host + QLatin1Char(']') : parts.Host) +
                     (parts.Port.isEmpty() ? QString() : QLatin1Char(':') + parts.Port) + parts.Path;

    GlobalInit();
    CURL* curl = curl_easy_init();
    if (!curl) {
        response.Error = QStringLiteral("libcurl could not start");
        return response;
    }
    TTransfer transfer{&request, &response, curl, false, false};
    const QByteArray urlBytes = target.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, loopback ? "http,https" : "https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, loopback ? "http,https" : "https");
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    const QByteArray caFile = ContentSettings::CaFile().toLocal8Bit();
    if (!caFile.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
    // The bracketed form asks for IPv6; the plain form goes over IPv4, so the
    // bracketed retry is a real second road.
    curl_easy_setopt(curl, CURLOPT_IPRESOLVE, parts.Bracketed ? CURL_IPRESOLVE_V6 : CURL_IPRESOLVE_V4);
    if (request.ShouldCancel) {
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &OnTransferInfo);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    }
    // libcurl waits 300 s for a connection and without end for an answer:
    // every request gets the three limits.
    const TNetLimits limits = request.Limits.IsSet() ? request.Limits : NetLimits::Page();
    long connectMs = limits.ConnectMs;
    if (request.ConnectTimeoutMs > 0)
        connectMs = std::min(connectMs, request.ConnectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connectMs);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, limits.LowSpeedBytes);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, limits.LowSpeedSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, std::max(limits.TotalMs, connectMs));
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
    if (rc == CURLE_OK && !transfer.HeadersReported && request.OnHeaders && request.Method != THttpRequest::TMethod::mHead) {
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
    } else if (transfer.TooLarge) {
        response.Error = QStringLiteral("the answer is larger than allowed");
    } else if (response.Cancelled) {
        response.Error = QStringLiteral("cancelled");
    } else {
        response.Error = QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc));
    }
    if (!response.Completed && !request.OnData)
        response.Body.clear();
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return response;
}

bool TcpConnects(const QString& host, int port, long connectMs, const std::function<bool()>& cancel)
{
    if (host.trimmed().isEmpty() || port <= 0 || port > 65535)
        return false;
    GlobalInit();
    CURL* curl = curl_easy_init();
    if (!curl)
        return false;
    // libcurl's connect-only mode: the name lookup and the connection are
    // bounded by the same limit (a QTcpSocket's blocking wait is not: its
    // name lookup has no limit at all).
    const QString h = host.trimmed();
    const QByteArray url = "http://" +
                           (h.contains(QLatin1Char(':')) && !h.startsWith(QLatin1Char('[')) ? "[" + h.toUtf8() + "]"
                                                                                            : h.toUtf8()) +
                           ":" + QByteArray::number(port) + "/";
    THttpRequest dummy;
    THttpResponse unused;
    dummy.ShouldCancel = cancel;
    TTransfer transfer{&dummy, &unused, curl, false, false};
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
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
