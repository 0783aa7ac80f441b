#include "bridge/endpoint/EndpointGate.h"

#include "bridge/endpoint/LoopbackPeer.h"

namespace qm {

TEndpointGate::TEndpointGate(std::uint16_t port, QStringList chromeIds, std::shared_ptr<TFirefoxApproval> firefox,
                             std::uint32_t uid)
    : FPort(port), FChromeIds(std::move(chromeIds)), FFirefox(std::move(firefox)), FUid(uid)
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
    if (origin->startsWith(chrome))
        return FChromeIds.contains(origin->mid(chrome.size()));
    const QString firefoxId = FirefoxExtensionIdOf(*origin);
    return !firefoxId.isEmpty() && FFirefox && FFirefox->Allows(firefoxId);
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
