#include "bridge/endpoint/EndpointGate.h"

#include "bridge/endpoint/LoopbackPeer.h"

namespace qm {

TEndpointGate::TEndpointGate(std::uint16_t port, QStringList extensionIds, std::uint32_t uid)
    : FPort(port), FExtensionIds(std::move(extensionIds)), FUid(uid)
{
}

bool TEndpointGate::HostAllowed(const std::optional<QString>& host) const
{
    if (!host)
        return false;
    const QString port = QLatin1Char(':') + QString::number(FPort);
    return host->compare(QStringLiteral("127.0.0.1") + port, Qt::CaseInsensitive) == 0 ||
           host->compare(QStringLiteral("localhost") + port, Qt::CaseInsensitive) == 0;
}

bool TEndpointGate::OriginAllowed(const std::optional<QString>& origin) const
{
    if (!origin)
        return true;
    static const QLatin1String chrome("chrome-extension://");
    static const QLatin1String firefox("moz-extension://");
    if (origin->startsWith(chrome))
        return FExtensionIds.contains(origin->mid(chrome.size()));
    return origin->startsWith(firefox) && origin->size() > firefox.size();
}

bool TEndpointGate::PeerAllowed(const QString& remoteAddr, std::uint16_t remotePort) const
{
    if (remoteAddr != QLatin1String("127.0.0.1"))
        return false;
    const std::optional<std::uint32_t> uid = LoopbackPeerUid(remotePort, FPort);
    return uid && *uid == FUid;
}

bool TEndpointGate::Allows(const TGateRequest& request) const
{
    return HostAllowed(request.Host) && OriginAllowed(request.Origin) &&
           PeerAllowed(request.RemoteAddr, request.RemotePort);
}

} // namespace qm
