#include "bridge/endpoint/EndpointGate.h"

#include "bridge/endpoint/LoopbackPeer.h"
#include "core/AppSettings.h"
#include "core/LogFile.h"

#include <QRegularExpression>
#include <atomic>

namespace qm {

std::optional<QStringList> FirefoxExtensionIds()
{
    static const QRegularExpression kSeparators(QStringLiteral("[,\\s]+"));
    static const QRegularExpression kForm(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    static std::atomic<bool> anyLogged{false};

    const QString text = AppSettings::Value(QLatin1String(FirefoxExtensionIdsKey)).toString().trimmed();
    if (text.isEmpty()) {
        if (!anyLogged.exchange(true))
            LogFileAdd(QStringLiteral("THttpEndpoint: any Firefox extension is served; list yours under %1 in %2 "
                                      "to serve it alone")
                           .arg(QLatin1String(FirefoxExtensionIdsKey), AppSettings::FilePath()));
        return std::nullopt;
    }
    QStringList ids;
    for (QString id : text.split(kSeparators, Qt::SkipEmptyParts)) {
        id = id.toLower();
        if (id.startsWith(QLatin1String("moz-extension://")))
            id = id.mid(16);
        if (id.endsWith(QLatin1Char('/')))
            id.chop(1);
        if (kForm.match(id).hasMatch())
            ids << id;
        else
            LogFileAdd(QStringLiteral("THttpEndpoint: %1 holds an entry that is not a Firefox extension identity; "
                                      "it is ignored")
                           .arg(QLatin1String(FirefoxExtensionIdsKey)));
    }
    return ids;
}

TEndpointGate::TEndpointGate(std::uint16_t port, QStringList chromeIds, std::optional<QStringList> firefoxIds,
                             std::uint32_t uid)
    : FPort(port), FChromeIds(std::move(chromeIds)), FFirefoxIds(std::move(firefoxIds)), FUid(uid)
{
}

bool TEndpointGate::HostAllowed(const std::optional<QString>& host) const
{
    if (!host)
        return false;
    const QString port = QLatin1Char(':') + QString::number(FPort);
    return host->compare(QStringLiteral("127.0.0.1") + port, Qt::CaseInsensitive) == 0 ||
           host->compare(QStringLiteral("[::1]") + port, Qt::CaseInsensitive) == 0 ||
           host->compare(QStringLiteral("localhost") + port, Qt::CaseInsensitive) == 0;
}

bool TEndpointGate::OriginAllowed(const std::optional<QString>& origin) const
{
    if (!origin)
        return true;
    static const QLatin1String chrome("chrome-extension://");
    static const QLatin1String firefox("moz-extension://");
    if (origin->startsWith(chrome))
        return FChromeIds.contains(origin->mid(chrome.size()));
    if (!origin->startsWith(firefox) || origin->size() == firefox.size())
        return false;
    return !FFirefoxIds || FFirefoxIds->contains(origin->mid(firefox.size()).toLower());
}

bool TEndpointGate::PeerAllowed(const QString& remoteAddr, std::uint16_t remotePort) const
{
    return IsOwnersLoopbackPeer(remoteAddr.toStdString(), remotePort, FPort, FUid);
}

bool TEndpointGate::Allows(const TGateRequest& request) const
{
    return HostAllowed(request.Host) && OriginAllowed(request.Origin);
}

} // namespace qm
