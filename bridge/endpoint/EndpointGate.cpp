/*
 * Decides whether a request may reach the endpoint. FromRaw keeps the first Host and Origin values
 * and flags repeats. Allows refuses a repeat, then matches Host against the three loopback names
 * with the listening port, and Origin against the Chrome identifiers or the Firefox approval.
 * PeerAllowed checks the socket's peer on its own.
 */
#include "bridge/endpoint/EndpointGate.h"

#include "bridge/endpoint/LoopbackPeer.h"

namespace qm {

TGateRequest TGateRequest::FromRaw(const std::vector<std::string>& hosts, const std::vector<std::string>& origins)
{
    // Latin-1: one character per byte, nothing decoded.
    const auto raw = [](const std::string& value) {
        return QString::fromLatin1(value.data(), qsizetype(value.size()));
    };
    TGateRequest request;
    if (!hosts.empty())
        request.Host = raw(hosts.front());
    if (!origins.empty())
        request.Origin = raw(origins.front());
    // A second value marks the request Repeated even when the first one alone would pass, so
    // Allows refuses it whatever the values are.
    request.Repeated = hosts.size() > 1 || origins.size() > 1;
    return request;
}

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
    if (origin->isEmpty())
        return false; // present, but naming no extension
    static const QLatin1String chrome("chrome-extension://");
    if (origin->startsWith(chrome))
        return FChromeIds.contains(origin->mid(chrome.size()));
    // Any origin other than chrome-extension goes to FirefoxExtensionIdOf. An empty id, or no
    // approval object, refuses it.
    const QString firefoxId = FirefoxExtensionIdOf(*origin);
    return !firefoxId.isEmpty() && FFirefox && FFirefox->Allows(firefoxId);
}

bool TEndpointGate::PeerAllowed(const QString& remoteAddr, std::uint16_t remotePort) const
{
    return IsOwnersLoopbackPeer(remoteAddr.toStdString(), remotePort, FPort, FUid);
}

bool TEndpointGate::Allows(const TGateRequest& request) const
{
    return !request.Repeated && HostAllowed(request.Host) && OriginAllowed(request.Origin);
}

} // namespace qm
