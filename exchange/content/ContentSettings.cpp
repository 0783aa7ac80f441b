/*
 * Reads the content server's settings through AppSettings, each with a default. Text values are
 * trimmed, and numbers that are unreadable or out of range fall back to their defaults.
 */
#include "exchange/content/ContentSettings.h"
#include "core/AppSettings.h"
#include "core/LogFile.h"
#include "platform/net/NetAddress.h"

namespace qm::ContentSettings {

QString Host()
{
    return AppSettings::Value(QLatin1String(HostKey), QStringLiteral("content.quillmere.app")).toString().trimmed();
}

QString Root()
{
    QString scheme = AppSettings::Value(QLatin1String(SchemeKey), QStringLiteral("https")).toString().trimmed().toLower();
    // Any value other than "http", an empty one included, gives https.
    if (scheme != QLatin1String("http"))
        scheme = QStringLiteral("https");
    const QString root = scheme + QStringLiteral("://") + Host() + QLatin1Char('/');
    // The host setting is a host with an optional port, as the requests read
    // it; one that holds more (a user part, a path, a query) names no server.
    const TNetAddress address = TNetAddress::Read(root);
    // When the host is not a valid host with an optional port, the problem is logged and an empty
    // root is returned.
    if (!address.IsValid() || !address.IsRoot()) {
        LogFileAdd(QStringLiteral("ContentSettings.Root: the setting %1 is not a host with an optional port: %2")
                       .arg(QLatin1String(HostKey), Host()));
        return {};
    }
    return root;
}

QString ConnectivityHost()
{
    return AppSettings::Value(QLatin1String(ConnectivityHostKey), QStringLiteral("www.example.com")).toString().trimmed();
}

int ConnectivityPort()
{
    bool ok = false;
    const int port = AppSettings::Value(QLatin1String(ConnectivityPortKey), 80).toInt(&ok);
    // A value that is not a number or lies outside 1..65535 gives 80.
    return ok && port > 0 && port < 65536 ? port : 80;
}

QString PrivacyPage()
{
    // The default follows the host setting but is not checked the way Root checks it.
    return AppSettings::Value(QLatin1String(PrivacyPageKey), QStringLiteral("https://") + Host() + QStringLiteral("/ppolicy"))
        .toString();
}

QString CaFile() { return AppSettings::Value(QLatin1String(CaFileKey), QString()).toString(); }

qint64 MaxDownloadBytes()
{
    bool ok = false;
    const qint64 v = AppSettings::Value(QLatin1String(MaxDownloadBytesKey), DefaultMaxDownloadBytes).toLongLong(&ok);
    // A zero, negative or unreadable value gives DefaultMaxDownloadBytes, so the cap is always
    // positive.
    return ok && v > 0 ? v : DefaultMaxDownloadBytes;
}

} // namespace qm::ContentSettings
