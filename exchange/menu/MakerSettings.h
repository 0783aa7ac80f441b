#pragma once
#include <QString>

namespace qm {

// The maker's outside addresses the menu and the invitation use: the SMTP
// server and shared mailbox that send invitations, the maker's web site
// (privacy page, pictures and pages the invitation links to) and the help
// video. All are settings of the settings file (core/AppSettings.h); the
// mailbox password is kept there with the other built-in secrets
// (AppSettings::ShareMailboxPassword).
namespace MakerSettings {

inline constexpr const char* SmtpHostKey = "Email/SmtpHost";
inline constexpr const char* SmtpPortKey = "Email/SmtpPort";
inline constexpr const char* MailboxKey = "Email/Mailbox";
inline constexpr const char* SiteUrlKey = "Maker/SiteUrl";
inline constexpr const char* AndroidAppUrlKey = "Maker/AndroidAppUrl";
inline constexpr const char* AppleAppUrlKey = "Maker/AppleAppUrl";
inline constexpr const char* HelpVideoUrlKey = "Maker/HelpVideoUrl";
inline constexpr int DefaultSmtpPort = 26;

QString SmtpHost();
int SmtpPort();     // 1..65535; the default for anything else
QString Mailbox();  // the shared mailbox: user name, From and Reply-To
QString SiteUrl();  // without a trailing '/'
QString AndroidAppUrl();
QString AppleAppUrl();
QString HelpVideoUrl();
QString PrivacyUrl(); // <site>/ppolicy

} // namespace MakerSettings
} // namespace qm
