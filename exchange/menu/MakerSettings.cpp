/*
 * Reads the maker's addresses from the settings file, each with a built-in fallback. Text values
 * are trimmed, the port is range-checked and the site address loses trailing slashes before the
 * privacy page is appended.
 */
#include "exchange/menu/MakerSettings.h"
#include "core/AppSettings.h"

namespace qm::MakerSettings {
namespace {
QString Text(const char* key, const char* fallback)
{
    // The fallback is passed to AppSettings::Value; the result is trimmed either way.
    return AppSettings::Value(QLatin1String(key), QString::fromLatin1(fallback)).toString().trimmed();
}
} // namespace

QString SmtpHost() { return Text(SmtpHostKey, "mail.quillmere.example"); }

int SmtpPort()
{
    bool ok = false;
    const int port = AppSettings::Value(QLatin1String(SmtpPortKey), DefaultSmtpPort).toInt(&ok);
    // A stored "0", "70000" or non-numeric text gives DefaultSmtpPort; "2525" gives 2525.
    return ok && port > 0 && port < 65536 ? port : DefaultSmtpPort;
}

QString Mailbox() { return Text(MailboxKey, "contact@quillmere.example"); }

QString SiteUrl()
{
    QString url = Text(SiteUrlKey, "https://www.quillmere.example");
    // Every trailing slash is removed, so a site value ending in two slashes loses both and
    // PrivacyUrl joins with exactly one.
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

QString AndroidAppUrl() { return Text(AndroidAppUrlKey, "https://play.google.com/store/apps/details?id=com.quillmere.app"); }
QString AppleAppUrl() { return Text(AppleAppUrlKey, "https://apps.apple.com/app/quillmere/id0000000000"); }
QString HelpVideoUrl() { return Text(HelpVideoUrlKey, "https://youtu.be/quillmere-start"); }
QString PrivacyUrl() { return SiteUrl() + QStringLiteral("/ppolicy"); }

} // namespace qm::MakerSettings
