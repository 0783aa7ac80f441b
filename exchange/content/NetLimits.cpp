#include "exchange/content/NetLimits.h"
#include "core/AppSettings.h"

#include <cmath>

namespace qm::NetLimits {
namespace {

// A positive number of seconds from the settings, as milliseconds; the
// default for a missing, unreadable or non-positive value.
long Millis(const char* key, double fallback)
{
    bool ok = false;
    const double v = AppSettings::Value(QLatin1String(key), fallback).toDouble(&ok);
    const double seconds = ok && v > 0 && std::isfinite(v) ? std::min(v, 24.0 * 3600) : fallback;
    return std::max(1L, long(std::lround(seconds * 1000)));
}

TNetLimits WithTotal(const char* totalKey, double fallback)
{
    TNetLimits l;
    l.ConnectMs = Millis(ConnectSecondsKey, DefaultConnectSeconds);
    bool ok = false;
    const qlonglong bytes = AppSettings::Value(QLatin1String(LowSpeedBytesKey), qlonglong(DefaultLowSpeedBytes)).toLongLong(&ok);
    l.LowSpeedBytes = ok && bytes > 0 ? long(std::min<qlonglong>(bytes, 1 << 30)) : DefaultLowSpeedBytes;
    // libcurl counts the low-speed time in whole seconds.
    l.LowSpeedSeconds = std::max(1L, (Millis(LowSpeedSecondsKey, DefaultLowSpeedSeconds) + 999) / 1000);
    l.TotalMs = Millis(totalKey, fallback);
    return l;
}

} // namespace

TNetLimits Page() { return WithTotal(PageSecondsKey, DefaultPageSeconds); }
TNetLimits Transfer() { return WithTotal(TransferSecondsKey, DefaultTransferSeconds); }
TNetLimits Mail() { return WithTotal(MailSecondsKey, DefaultMailSeconds); }

} // namespace qm::NetLimits
