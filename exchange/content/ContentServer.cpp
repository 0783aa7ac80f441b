/*
 * Implements the header's content-server reads on top of HttpPerform: Fetch builds one request
 * capped at the download limit from the settings, PageFrom turns an answer into page text or
 * appends its failure to fault, and getURLContent chains them into a plain attempt and then a
 * bracketed retry. Listings are read from raw HTML with plain substring searches rather than a
 * parser. ListOfFilesFromPage finds entries by their ".ext</a>" endings, while GetDateTime and
 * GetFileName share FindEntry to locate one named entry in a lower-cased copy. Nothing is kept
 * between calls.
 */
#include "exchange/content/ContentServer.h"
#include "exchange/content/ContentSettings.h"
#include "exchange/content/HttpClient.h"

#include <QRegularExpression>

namespace qm {
namespace {

// Where the entry stands in the lower-cased listing: as a link target
// ("name">) or else as a link text (>name</a>). start is the first character
// of the name, end the character after it.
struct TEntryPlace {
    // -1 in Start means the entry was not found; callers test Start only.
    qsizetype Start = -1;
    qsizetype End = -1;
};

// Tries the quoted link target first and then the link text, taking the first occurrence of each.
// For "a.zip" in <a href="a.zip">, the pattern "a.zip"> matches at the quote, so Start is one past
// it. An empty name returns early so it cannot match an empty pair of quotes.
TEntryPlace FindEntry(const QString& lowerHtml, const QString& fileName)
{
    const QString name = fileName.toLower();
    if (name.isEmpty())
        return {};
    qsizetype at = lowerHtml.indexOf(QLatin1Char('"') + name + QStringLiteral("\">"));
    if (at >= 0)
        return {at + 1, at + 1 + name.size()};
    at = lowerHtml.indexOf(QLatin1Char('>') + name + QStringLiteral("</a>"));
    if (at >= 0)
        return {at + 1, at + 1 + name.size()};
    return {};
}

// Keeps each character but skips the four after every '&', so "&amp;" becomes "&". Any other text
// after an '&' also loses its next four characters.
QString FoldAmpersands(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == QLatin1Char('&'))
            i += 4;
    }
    return out;
}

// fallback picks the fallback client. The body is capped by ContentSettings::MaxDownloadBytes,
// which is always positive.
THttpResponse Fetch(const QString& url, bool fallback, const std::function<bool()>& cancel, long connectTimeoutMs = 0)
{
    THttpRequest request;
    request.Url = url;
    request.ShouldCancel = cancel;
    request.Fallback = fallback;
    request.ConnectTimeoutMs = connectTimeoutMs;
    request.MaxBodyBytes = ContentSettings::MaxDownloadBytes();
    return HttpPerform(request);
}

// The page of an answer; why there is none is added to fault (after what
// an earlier request of the same fetch said).
bool PageFrom(const THttpResponse& response, bool fallback, QString& content, QString* fault)
{
    // A transport failure and a non-2xx status both count as no page. The separator is added only
    // when fault already holds the first request's reason, so a second message is marked as the
    // bracketed retry's.
    if (!response.Completed || !response.Is2xx()) {
        if (fault)
            *fault += (fault->isEmpty() ? QString() : QStringLiteral("; in its bracketed form: ")) + FailureOf(response);
        return false;
    }
    content = DecodeBody(response, fallback);
    return true;
}

} // namespace

// Clears both outputs first, so any failure leaves content empty and fault holding only this
// fetch's reasons.
bool getURLContent(const QString& url, QString& content, const std::function<bool()>& cancel, QString* fault)
{
    content.clear();
    if (fault)
        fault->clear();
    if (IsHostBelongToIPv6(url))
        return PageFrom(Fetch(url, true, cancel), true, content, fault);
    if (PageFrom(Fetch(url, false, cancel), false, content, fault))
        return true;
    content.clear();
    // A cancel seen after the first attempt skips the bracketed retry, so cancelling costs at most
    // one more request.
    if (cancel && cancel())
        return false;
    return PageFrom(Fetch(ConvertHostFromIPv4ToIpv6(url), true, cancel), true, content, fault);
}

bool IsURLAvailable(const QString& url, const std::function<bool()>& cancel, QString* fault)
{
    // Only the bracketed path gets the 1000 ms connect limit. The result depends on Completed
    // alone, whatever the status.
    const THttpResponse response = IsHostBelongToIPv6(url) ? Fetch(url, true, cancel, 1000) : Fetch(url, false, cancel);
    if (fault)
        *fault = response.Completed ? QString() : FailureOf(response);
    return response.Completed;
}

QStringList ListOfFilesFromPage(const QString& page, const QStringList& extensions)
{
    QStringList names;
    if (extensions.isEmpty())
        return names;
    // Each round takes the earliest match of any extension from `from`; on equal positions the
    // first listed extension wins. For <a href="x.zip">x.zip</a> and "zip", close lands on "</a>",
    // the last '>' before it ends the opening tag, and entry is "x.zip".
    qsizetype from = 0;
    for (;;) {
        qsizetype best = -1;
        qsizetype bestLength = 0;
        for (const QString& ext : extensions) {
            const QString pattern = QLatin1Char('.') + ext + QStringLiteral("</a>");
            const qsizetype at = page.indexOf(pattern, from, Qt::CaseInsensitive);
            if (at >= 0 && (best < 0 || at < best)) {
                best = at;
                bestLength = pattern.size();
            }
        }
        if (best < 0)
            break;
        const qsizetype close = best + bestLength - 4; // the "</a>"
        // With no '>' before close, gt is -1 and the entry runs from the start of the page.
        const qsizetype gt = page.lastIndexOf(QLatin1Char('>'), close - 1);
        QString entry = page.mid(gt + 1, close - gt - 1);
        entry.remove(QLatin1Char(' '));
        entry = FoldAmpersands(entry);
        if (IsSafeContentName(entry))
            names << entry;
        // Restarting at the "</a>" moves the search past this entry, so each match is read once.
        from = close;
    }
    return names;
}

QStringList getListOfFilesFromURL(const QString& url, const QStringList& extensions, const std::function<bool()>& cancel)
{
    if (extensions.isEmpty())
        return {};
    QString page;
    if (!getURLContent(url, page, cancel))
        return {};
    return ListOfFilesFromPage(page, extensions);
}

// The time is the text of the first right-aligned cell after the entry, up to the next '<', taken
// from the lower-cased copy.
QString GetDateTime(const QString& html, const QString& fileName)
{
    const QString lower = html.toLower();
    const TEntryPlace place = FindEntry(lower, fileName);
    if (place.Start < 0)
        return {};
    const QString cell = QStringLiteral("\"right\">");
    const qsizetype at = lower.indexOf(cell, place.End);
    if (at < 0)
        return {};
    const qsizetype lt = lower.indexOf(QLatin1Char('<'), at + cell.size());
    if (lt < 0)
        return {};
    return lower.mid(at + cell.size(), lt - at - cell.size()).trimmed();
}

QDateTime StringToDateTime(const QString& date)
{
    if (date.isEmpty())
        return {};
    static const char* const months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                         "jul", "aug", "sep", "oct", "nov", "dec"};
    // Replaces the first month name found, in January-to-December order, with its two-digit
    // number: "12-jan-2020 10:23" becomes "12-01-2020 10:23", which matches "dd-MM-yyyy hh:mm".
    // The formats are tried in order and the first valid parse wins; no zone is given, so the time
    // is local.
    QString text = date.toLower();
    for (int m = 0; m < 12; ++m) {
        if (text.contains(QLatin1String(months[m]))) {
            text.replace(QLatin1String(months[m]), QStringLiteral("%1").arg(m + 1, 2, 10, QLatin1Char('0')));
            break;
        }
    }
    text = text.simplified();
    for (const char* format : {"dd-MM-yyyy hh:mm", "d-M-yyyy h:m", "dd-MM-yyyy hh:mm:ss", "dd-MM-yyyy"}) {
        const QDateTime parsed = QDateTime::fromString(text, QLatin1String(format));
        if (parsed.isValid())
            return parsed;
    }
    return {};
}

bool IsFileNewer(const QString& html, const QString& fileName, const QString& oldDate)
{
    const QDateTime current = StringToDateTime(GetDateTime(html, fileName));
    const QDateTime last = StringToDateTime(oldDate);
    // An unreadable listing time counts as newer only when oldDate is unreadable too. A readable
    // one is newer when oldDate is unknown or strictly earlier, so equal times give false.
    if (!current.isValid())
        return !last.isValid();
    return !last.isValid() || current > last;
}

QString GetFileName(const QString& html, const QString& fileName)
{
    // The positions found in the lower-cased copy are applied to html to return the name in the
    // listing's own letter case.
    const TEntryPlace place = FindEntry(html.toLower(), fileName);
    if (place.Start < 0)
        return {};
    return html.mid(place.Start, place.End - place.Start);
}

bool IsHostBelongToIPv6(const QString& url)
{
    const qsizetype sep = url.indexOf(QLatin1String("://"));
    if (sep < 0)
        return false;
    QString host = url.mid(sep + 3);
    const qsizetype slash = host.indexOf(QLatin1Char('/'), 1);
    if (slash > 0)
        host = host.left(slash);
    // A port after the closing bracket belongs to the address, not the host.
    static const QRegularExpression port(QStringLiteral("\\]:[0-9]+$"));
    const QRegularExpressionMatch m = port.match(host);
    if (m.hasMatch())
        host = host.left(m.capturedStart() + 1);
    return host.size() >= 2 && host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'));
}

QString ConvertHostFromIPv4ToIpv6(const QString& url)
{
    const qsizetype sep = url.indexOf(QLatin1String("://"));
    if (sep < 0 || IsHostBelongToIPv6(url))
        return url;
    const qsizetype hostStart = sep + 3;
    qsizetype hostEnd = url.indexOf(QLatin1Char('/'), hostStart);
    if (hostEnd < 0)
        hostEnd = url.size();
    const QString hostPart = url.mid(hostStart, hostEnd - hostStart);
    // The greedy match takes the last ":digits" as the port, so "host:8080" becomes "[host]:8080"
    // and "a.b" becomes "[a.b]".
    static const QRegularExpression withPort(QStringLiteral("^(.*):([0-9]+)$"));
    const QRegularExpressionMatch m = withPort.match(hostPart);
    const QString bracketed = m.hasMatch() ? QLatin1Char('[') + m.captured(1) + QStringLiteral("]:") + m.captured(2)
                                           : QLatin1Char('[') + hostPart + QLatin1Char(']');
    return url.left(hostStart) + bracketed + url.mid(hostEnd);
}

bool CheckInternetConnection(const std::function<bool()>& cancel)
{
    const QString host = ContentSettings::ConnectivityHost();
    if (host.isEmpty())
        return false; // no check configured: taken as offline
    return TcpConnects(host, ContentSettings::ConnectivityPort(), 1000, cancel);
}

bool IsSafeContentName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || name.contains(QLatin1String("..")))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

} // namespace qm
