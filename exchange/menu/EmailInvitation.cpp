/*
 * Builds the sharing invitation mail and starts sending it. The sender's name comes from the
 * user's stored personal record and the partner code from the partner tables. BuildShareMessage
 * turns the name, the receiver and the maker's settings into a TEmailMessage with a subject, a
 * plain-text body and an HTML body. SendEmailShareKey checks the receiver address and hands the
 * message to a background send. A failed name lookup yields an empty name rather than an error, so
 * the invitation can still be built.
 */
#include "exchange/menu/EmailInvitation.h"
#include "core/AppSettings.h"
#include "core/LogFile.h"
#include "core/services/PartnerContentService.h"
#include "exchange/menu/EmailAddress.h"
#include "exchange/menu/MakerSettings.h"
#include "records/personal/PersonalInfo.h"

namespace qm {

QString JoinSenderName(const QString& first, const QString& middle, const QString& last)
{
    QString name;
    // Example: ("Ann", "", "Lee") skips the empty middle word and gives "Ann Lee". Three empty
    // words give an empty name.
    for (const QString& word : {first, middle, last}) {
        if (word.isEmpty())
            continue;
        name = name.isEmpty() ? word : name + QLatin1Char(' ') + word;
    }
    return name;
}

QString ReadSenderName(TSqliteConnection& db)
{
    try {
        const TPersonalInfo info = TPersonalInfoStore(db).Load();
        return JoinSenderName(info.FirstName, info.MiName, info.LastName);
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("ReadSenderName: ") + QString::fromStdString(e.what()));
        return {};
    }
}

QString ReadSenderPartner()
{
    const QStringList own = PartnerContent().GetPartnersFromDB(0);
    // A first entry that exists but is empty counts as absent, so the stored partner code is used
    // instead.
    if (!own.isEmpty() && !own.first().isEmpty())
        return own.first();
    return PartnerContent().GetPartnerCodeFromDB();
}

TEmailMessage BuildShareMessage(const QString& recipient, const QString& name)
{
    // Control characters are stripped before the name reaches the subject and the plain-text body.
    // HTML escaping is added on top for the HTML body only.
    const QString sender = StripControlChars(name);
    const QString html = sender.toHtmlEscaped();
    const QString site = MakerSettings::SiteUrl();
    // The escaped site goes into HTML attributes. The raw site is kept for UnsubscribeUrl, which
    // is not HTML.
    const QString siteHtml = site.toHtmlEscaped();

    TEmailMessage m;
    m.Host = MakerSettings::SmtpHost();
    m.Port = MakerSettings::SmtpPort();
    m.Username = MakerSettings::Mailbox();
    m.Password = AppSettings::ShareMailboxPassword();
    m.Name = QStringLiteral("contact");
    m.Recipient = recipient;
    m.Subject = sender + QStringLiteral(" is offering to share Quillmere");
    m.TextBody = sender +
                 QStringLiteral(" suggests you might like Quillmere... Get Quillmere free for Android, IOS and Windows. ") +
                 QStringLiteral("Quillmere is authentication via the unbreakable human ability to recognize the familiar "
                                "face of a family member") +
                 QLatin1Char(' ') +
                 QStringLiteral("or friend in a group of strangers. Visit your favorite platform and download Quillmere "
                                "today!");
    // In this template %1 is the link, %2 the picture address and %3 the alt text. The
    // three-argument arg() fills them in one pass, so a "%" inside a URL is not substituted again.
    const QString icon = QStringLiteral(
        "<td align=\"center\"><a href=\"%1\" target=\"_blank\"><img src=\"%2\" height=\"100\" alt=\"%3\" "
        "style=\"height:100px;border:0;\" /></a></td>");
    // Each .arg() is applied to its own literal before the pieces are joined, so a "%1" typed into
    // the sender name cannot pick up the site address filled in later.
    m.Body =
        QStringLiteral(
            "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
            "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n"
            "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n<head>\n"
            "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\" />\n"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\" />\n"
            "<title>Subject</title>\n</head>\n<body>\n<center>\n") +
        QStringLiteral("<div style=\"width:600px;\"><h2 style=\"font-weight:bold;\">%1 suggests you might like "
                       "Quillmere...</h2></div>\n")
            .arg(html) +
        QStringLiteral("<img src=\"%1/img/bannerlogo2.png\" width=\"315\" alt=\"Quillmere\" />\n").arg(siteHtml) +
        QStringLiteral(
            "<div style=\"width:600px;\"><h3 style=\"font-size:16px;font-weight:bold;color:#000000;"
            "font-family:Helvetica,Arial,sans-serif;\">Quillmere is authentication via the unbreakable human ability to "
            "recognize the familiar face of a family member or friend in a group of strangers.</h3></div>\n"
            "<h3 style=\"font-size:20px;font-weight:bold;color:#4c59d8;margin-top:25px;\">Get Quillmere free for "
            "Android, iOS or Windows</h3>\n"
            "<table width=\"700\" style=\"width:700px;\"><tr>\n") +
        icon.arg(MakerSettings::AndroidAppUrl().toHtmlEscaped(), siteHtml + QStringLiteral("/img/android-icon.png"),
                 QStringLiteral("Android")) +
        QLatin1Char('\n') +
        icon.arg(MakerSettings::AppleAppUrl().toHtmlEscaped(), siteHtml + QStringLiteral("/img/apple-icon.png"),
                 QStringLiteral("iOS")) +
        QLatin1Char('\n') +
        icon.arg(siteHtml + QStringLiteral("/file-download"), siteHtml + QStringLiteral("/img/windows-icon.png"),
                 QStringLiteral("Windows")) +
        QStringLiteral(
            "\n</tr></table>\n"
            "<h3 style=\"font-size:20px;color:#4c59d8;\">Click or tap the icon above to navigate to your favorite<br />"
            "platform and download Quillmere now.</h3>\n"
            "<h3 style=\"font-size:13px;color:#4c59d8;\">You are receiving this email because you may appreciate a free "
            "trial of Quillmere.<br />Of course, you may choose to <a href=\"%1/un-subscribed/\" target=\"_blank\" "
            "style=\"color:#4c59d8;text-decoration:none;\">un-subscribe</a>.</h3>\n"
            "</center>\n</body>\n</html>\n")
            .arg(siteHtml);
    // Left unescaped, and it matches the un-subscribe link inside the HTML body.
    m.UnsubscribeUrl = site + QStringLiteral("/un-subscribed/");
    return m;
}

bool SendEmailShareKey(const QString& recipient, const QString& name, const QString& partner,
                       TSendEmailOnStatusProc onStatus)
{
    Q_UNUSED(partner); // not carried by the message
    // An invalid address returns false before any message is built or any thread is started.
    if (!IsValidEmail(recipient)) {
        LogFileAdd(QStringLiteral("SendEmailShareKey: the receiver address is not valid"));
        return false;
    }
    // True only means the send was started. Its outcome is not part of the return value, and
    // onStatus is passed on for that.
    SendEmailOnThread(BuildShareMessage(recipient, name), std::move(onStatus));
    return true;
}

} // namespace qm
