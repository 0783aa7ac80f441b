#pragma once
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace qm {

// What the gate of the endpoint looks at before a request is read: who is
// asking and for whom the request was written. Only the companion
// extension, in a browser of the user who runs the program, gets through:
//
// - the peer is 127.0.0.1 and its socket belongs to this user id (another
//   account of the machine cannot read the vault);
// - the Host header names the endpoint itself, "127.0.0.1:<port>" or
//   "localhost:<port>" (a web page reaching us by DNS rebinding carries its
//   own host name);
// - an Origin header, when there is one, is the extension's:
//   "chrome-extension://<id>" for one of ChromeExtensionIds(), or any
//   "moz-extension://" origin (a web page's cross-site POST carries the
//   page's origin).
//
// Everything else gets 302 "Quillmere Reject Request", as a request by
// another method than POST does.
struct TGateRequest {
    QString RemoteAddr;
    std::uint16_t RemotePort = 0;
    std::optional<QString> Host;   // the header, when present
    std::optional<QString> Origin; // the header, when present
};

class TEndpointGate {
public:
    // The port the endpoint listens on, the extension identifiers and the
    // user id the peer must have.
    TEndpointGate(std::uint16_t port, QStringList extensionIds, std::uint32_t uid);

    bool HostAllowed(const std::optional<QString>& host) const;
    bool OriginAllowed(const std::optional<QString>& origin) const;
    // Looks the peer's socket up (LoopbackPeerUid).
    bool PeerAllowed(const QString& remoteAddr, std::uint16_t remotePort) const;
    // All three.
    bool Allows(const TGateRequest& request) const;

private:
    std::uint16_t FPort;
    QStringList FExtensionIds;
    std::uint32_t FUid;
};

} // namespace qm
