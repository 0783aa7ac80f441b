#pragma once
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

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
//   "moz-extension://<id>" for one of FirefoxExtensionIds() when that lists
//   any, else any "moz-extension://" origin (a web page's cross-site POST
//   carries the page's origin).
//
// A request that fails the Host or Origin check gets 302 "Quillmere Reject
// Request", as a request by another method than POST does.
struct TGateRequest {
    std::optional<QString> Host;   // the header, when present
    std::optional<QString> Origin; // the header, when present
};

// The settings key that pins the Firefox extension: the identities (the
// UUID of "moz-extension://<UUID>", as Firefox shows it for the installed
// extension) separated by commas or blanks.
inline constexpr const char* FirefoxExtensionIdsKey = "Firefox/ExtensionIds";

// The Firefox extension identities of the settings, lower case. Nothing
// when the setting is absent or empty: any Firefox extension is then
// accepted (logged once per run). A setting with text but no valid
// identity gives an empty list, which accepts none; invalid entries are
// logged and ignored.
std::optional<QStringList> FirefoxExtensionIds();

class TEndpointGate {
public:
    // The port the endpoint listens on, the extension identifiers (Firefox:
    // nothing for any) and the user id the peer must have.
    TEndpointGate(std::uint16_t port, QStringList chromeIds, std::optional<QStringList> firefoxIds,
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
    std::optional<QStringList> FFirefoxIds;
    std::uint32_t FUid;
};

} // namespace qm
