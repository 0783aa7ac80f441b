#include "bridge/match/DomainReduction.h"

#include "bridge/match/PublicSuffixList.h"
#include "platform/net/IpLiteral.h"

#include <QRegularExpression>
#include <QUrl>

namespace qm {
namespace {

int DefaultPort(const QString& scheme) { return scheme == QLatin1String("https") ? 443 : 80; }

} // namespace

TAddressHost HostOfAddress(const QString& address)
{
    static const QRegularExpression kSchemeAndSlashes(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*)://"));
    // A scheme without "//" ("mailto:", "javascript:"); a host followed by
    // a port ("localhost:8080") is not one.
    static const QRegularExpression kOtherScheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:(?![0-9])"));

    QString text = address.trimmed();
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QString scheme = QStringLiteral("http");
    QStringView rest(text);
    const QRegularExpressionMatch m = kSchemeAndSlashes.match(text);
    if (m.hasMatch()) {
        scheme = m.captured(1).toLower();
        rest = rest.mid(m.capturedEnd());
    } else if (kOtherScheme.match(text).hasMatch()) {
        return {};
    }
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return {};

    // Only the authority is parsed: what a page's path, query and fragment
    // hold never takes part, and they may carry characters that strict
    // parsing would refuse although browsers send them.
    qsizetype end = 0;
    while (end < rest.size() && rest.at(end) != QLatin1Char('/') && rest.at(end) != QLatin1Char('?') &&
           rest.at(end) != QLatin1Char('#'))
        ++end;
    const QStringView authority = rest.left(end);
    if (authority.isEmpty())
        return {};
    const QUrl url(scheme + QStringLiteral("://") + authority.toString() + QLatin1Char('/'), QUrl::StrictMode);
    if (!url.isValid())
        return {};
    QString host = url.host(QUrl::EncodeUnicode).toLower();
    if (host.endsWith(QLatin1Char('.')))
        host.chop(1);
    if (host.isEmpty() || host.endsWith(QLatin1Char('.')))
        return {};
    TAddressHost out;
    const TIpLiteral ip = ParseIpLiteral(host);
    if (!ip.IsNull())
        host = ip.Family == ipfV6 ? QLatin1Char('[') + ip.ToString() + QLatin1Char(']') : ip.ToString();
    out.Host = host;
    out.Https = scheme == QLatin1String("https");
    const int port = url.port(-1);
    out.Port = port == DefaultPort(scheme) ? -1 : port;
    return out;
}

QString TrimDomenUrl(const QString& host)
{
    const QString h = host.toLower();
    if (h.isEmpty())
        return {};
    if (!ParseIpLiteral(h).IsNull() || (h.startsWith(QLatin1Char('[')) && h.endsWith(QLatin1Char(']'))))
        return h; // an address is a site of its own

    const QLatin1String operatorEnding(SecondLevelComEnding);
    if (h.endsWith(operatorEnding) && h.size() > operatorEnding.size()) {
        const QString front = h.left(h.size() - operatorEnding.size());
        return front.mid(front.lastIndexOf(QLatin1Char('.')) + 1) + operatorEnding;
    }

    // Without the list no name has a known site: it is never guessed.
    const TPublicSuffixList& list = TPublicSuffixList::Instance();
    if (!list.IsLoaded())
        return {};
    const QByteArray name = h.toUtf8();
    // A suffix the list names ("com", "co.uk", "herokuapp.com") belongs to
    // nobody; a single label it does not name is a local host name.
    if (list.IsPublicSuffix(name))
        return {};
    if (!h.contains(QLatin1Char('.')))
        return h;
    const QByteArray registrable = list.RegistrableDomain(name);
    return registrable.isNull() ? QString() : QString::fromUtf8(registrable);
}

namespace {

QString SiteOfHost(const TAddressHost& host)
{
    const QString site = TrimDomenUrl(host.Host);
    if (site.isEmpty() || host.Port < 0)
        return site;
    return site + QLatin1Char(':') + QString::number(host.Port);
}

} // namespace

QString SiteOfAddress(const QString& address) { return SiteOfHost(HostOfAddress(address)); }

TAddressSite AddressSiteOf(const QString& address)
{
    const TAddressHost host = HostOfAddress(address);
    return {SiteOfHost(host), host.Https};
}

bool SignInServesPage(const TAddressSite& saved, const TAddressSite& page)
{
    return !page.Site.isEmpty() && saved.Site == page.Site && (page.Https || !saved.Https);
}

} // namespace qm
