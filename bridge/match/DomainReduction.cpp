#include "bridge/match/DomainReduction.h"

#include "core/LogFile.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QUrl>

#include <libpsl.h>

namespace qm {
namespace {

// The list, loaded once and kept for the program's life (libpsl's lookups
// only read it, from any thread). The newer of the list built into libpsl
// and the one the publicsuffix package installs.
const psl_ctx_t* Psl()
{
    static const psl_ctx_t* const psl = [] {
        const psl_ctx_t* p = psl_latest(nullptr);
        if (!p)
            p = psl_builtin();
        if (!p)
            LogFileAdd(QStringLiteral("TrimDomenUrl: no Public Suffix List is available; every host is a site of "
                                      "its own"));
        return p;
    }();
    return psl;
}

int DefaultPort(const QString& scheme) { return scheme == QLatin1String("https") ? 443 : 80; }

} // namespace

TAddressHost HostOfAddress(const QString& address)
{
    static const QRegularExpression kSchemeAndSlashes(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*)://"));
    // A scheme without "//" ("mailto:", "javascript:"); a host followed by
    // a port ("localhost:8080") is not one.
    static const QRegularExpression kOtherScheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:(?![0-9])"));

    const QString text = address.trimmed();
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
    const QHostAddress ip(host);
    if (!ip.isNull())
        host = ip.protocol() == QAbstractSocket::IPv6Protocol ? QLatin1Char('[') + ip.toString() + QLatin1Char(']')
                                                              : ip.toString();
    out.Host = host;
    const int port = url.port(-1);
    out.Port = port == DefaultPort(scheme) ? -1 : port;
    return out;
}

QString TrimDomenUrl(const QString& host)
{
    const QString h = host.toLower();
    if (h.isEmpty())
        return {};
    if (!QHostAddress(h).isNull() || (h.startsWith(QLatin1Char('[')) && h.endsWith(QLatin1Char(']'))))
        return h; // an address is a site of its own

    const QLatin1String operatorEnding(SecondLevelComEnding);
    if (h.endsWith(operatorEnding) && h.size() > operatorEnding.size()) {
        const QString front = h.left(h.size() - operatorEnding.size());
        return front.mid(front.lastIndexOf(QLatin1Char('.')) + 1) + operatorEnding;
    }

    const psl_ctx_t* psl = Psl();
    if (!psl)
        return h;
    const QByteArray name = h.toUtf8();
    // A suffix the list names ("com", "co.uk", "herokuapp.com") belongs to
    // nobody; a single label it does not name is a local host name.
    if (psl_is_public_suffix2(psl, name.constData(), PSL_TYPE_ANY | PSL_TYPE_NO_STAR_RULE))
        return {};
    if (!h.contains(QLatin1Char('.')))
        return h;
    const char* registrable = psl_registrable_domain(psl, name.constData());
    // The result points into the name given.
    return registrable ? QString::fromUtf8(registrable) : QString();
}

QString SiteOfAddress(const QString& address)
{
    const TAddressHost host = HostOfAddress(address);
    const QString site = TrimDomenUrl(host.Host);
    if (site.isEmpty() || host.Port < 0)
        return site;
    return site + QLatin1Char(':') + QString::number(host.Port);
}

} // namespace qm
