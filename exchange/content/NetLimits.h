#pragma once
#include <QString>

namespace qm {

// How long one network exchange may wait. libcurl's own defaults wait 300 s
// for a connection and for ever for an answer, which a server that accepts
// and never answers turns into a frozen window; every request of the
// program therefore carries all three limits. The values live in the
// settings file (core/AppSettings.h), in seconds, with the defaults below.
struct TNetLimits {
    long ConnectMs = 0;       // the TCP (and TLS) connection, name lookup included
    long LowSpeedBytes = 0;   // slower than this many bytes per second ...
    long LowSpeedSeconds = 0; // ... for this long ends the exchange
    long TotalMs = 0;         // the whole exchange, from start to the last byte

    bool IsSet() const { return ConnectMs > 0 && TotalMs > 0; }
};

namespace NetLimits {

inline constexpr const char* ConnectSecondsKey = "Network/ConnectTimeoutSeconds";
inline constexpr const char* LowSpeedBytesKey = "Network/LowSpeedBytesPerSecond";
inline constexpr const char* LowSpeedSecondsKey = "Network/LowSpeedSeconds";
inline constexpr const char* PageSecondsKey = "Network/PageTimeoutSeconds";         // pages, listings, HEAD, checks
inline constexpr const char* TransferSecondsKey = "Network/TransferTimeoutSeconds"; // one file of the downloader
inline constexpr const char* MailSecondsKey = "Network/MailTimeoutSeconds";         // one e-mail

inline constexpr double DefaultConnectSeconds = 5;
inline constexpr long DefaultLowSpeedBytes = 64;
inline constexpr double DefaultLowSpeedSeconds = 10;
inline constexpr double DefaultPageSeconds = 20;
inline constexpr double DefaultTransferSeconds = 120;
inline constexpr double DefaultMailSeconds = 30;

// The limits of a page fetch, of one file's transfer, of one e-mail.
TNetLimits Page();
TNetLimits Transfer();
TNetLimits Mail();

} // namespace NetLimits
} // namespace qm
