#pragma once
#include "bridge/endpoint/FirefoxApproval.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qm {

// Who may talk to the endpoint: only the companion extension, in a browser
// of the user who runs the program.
//
// - The peer: its socket is on the loopback address (127.0.0.1 or ::1), is
//   still established and belongs to this user id (another account of the
//   machine cannot read the vault, not even by a request it sent and closed
//   before it was accepted). Checked when a connection is accepted, before
//   any of it is read (TEndpointListener).
// - The Host header names the endpoint itself, "127.0.0.1:<port>",
//   "[::1]:<port>" or "localhost:<port>" (a web page reaching us by DNS
//   rebinding carries its own host name); "localhost" resolves only to us,
//   since the endpoint holds the port on both loopback addresses.
// - An Origin header, when there is one, is the extension's:
//   "chrome-extension://<id>" for one of ChromeExtensionIds(), or
//   "moz-extension://<id>" for a Firefox extension the user allowed
//   (TFirefoxApproval; an unknown one is refused while the user is asked).
//   A web page's cross-site POST carries the page's origin.
//
// Both headers are compared as the bytes the client sent (an HTTP library
// decodes percent escapes in header values: "127.0.0.1%3A19460" is not the
// endpoint's Host). A Host or Origin header sent twice, and an Origin that
// is present but empty, are wrong ones.
//
// A request that fails the Host or Origin check gets 302 "Quillmere Reject
// Request", as a request by another method than POST does.
struct TGateRequest {
    std::optional<QString> Host;   // the header, when present
    std::optional<QString> Origin; // the header, when present
    bool Repeated = false;         // a Host or an Origin header came more than once

    // From the values of the Host and the Origin headers as they came (each
    // byte one character).
    static TGateRequest FromRaw(const std::vector<std::string>& hosts, const std::vector<std::string>& origins);
};

class TEndpointGate {
public:
    // The port the endpoint listens on, Chrome's extension identifiers,
    // the Firefox extensions the user allowed and the user id the peer must
    // have.
    TEndpointGate(std::uint16_t port, QStringList chromeIds, std::shared_ptr<TFirefoxApproval> firefox,
                  std::uint32_t uid);

    bool HostAllowed(const std::optional<QString>& host) const;
    bool OriginAllowed(const std::optional<QString>& origin) const;
    // Looks the peer's socket up (IsOwnersLoopbackPeer).
    bool PeerAllowed(const QString& remoteAddr, std::uint16_t remotePort) const;
    // The Host and the Origin check.
    bool Allows(const TGateRequest& request) const;

private:
    std::uint16_t FPort;
    QStringList FChromeIds;
    std::shared_ptr<TFirefoxApproval> FFirefox;
    std::uint32_t FUid;
};

} // namespace qm
