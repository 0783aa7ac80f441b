/*
 * Decides from the stored last-download text whether partner content is due again. It also lists
 * the partner codes to update, falling back to the user's own code and recording it in PARTNERS
 * once the vault allows writes.
 */
#include "challenge/startup/PartnerContentDue.h"
#include "core/LogFile.h"
#include "core/VaultCheck.h"
#include "core/db/SqlError.h"
#include "core/db/SqliteConnection.h"
#include "core/services/PartnerContentService.h"

#include <QRegularExpression>

namespace qm {

bool TPartnerContentDue::ParseDownloadDate(const QString& text, QDate* date)
{
    // Expects a two-digit year, then a one- or two-digit month and day, separated by dots.
    static const QRegularExpression re(QStringLiteral("^(\\d{2})\\.(\\d{1,2})\\.(\\d{1,2})$"));
    const QRegularExpressionMatch m = re.match(text.trimmed());
    if (!m.hasMatch())
        return false;
    // The year is 2000 plus the first field, so 05 gives 2005; month 2 with day 30 fails isValid
    // and returns false.
    const QDate d(2000 + m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!d.isValid())
        return false;
    if (date)
        *date = d;
    return true;
}

bool TPartnerContentDue::IsDue(const QString& lastDownload, const QDate& today, bool* unreadable)
{
    if (unreadable)
        *unreadable = false;
    if (lastDownload.isEmpty())
        return true;
    QDate last;
    if (!ParseDownloadDate(lastDownload, &last)) {
        if (unreadable)
            *unreadable = true;
        // Unreadable text counts as due, and the flag tells the caller why.
        return true;
    }
    // last + 720 h before today's midnight
    return last.addDays(RefreshDays) < today;
}

QStringList TPartnerContentDue::PartnerCodesForUpdate(IPartnerContentService& content, TSqliteConnection& userDb)
{
    // Listed partners come first; the own code is used only when none are listed, and the list
    // stays empty when neither exists.
    QStringList codes = content.GetPartnersFromDB(0);
    if (!codes.isEmpty())
        return codes;
    const QString own = content.GetPartnerCodeFromDB();
    if (own.isEmpty())
        return codes;
    codes << own;
    // With the user database closed, the code is returned without being recorded.
    if (!userDb.IsOpen())
        return codes;
    try {
        // Once the vault's check lets writes go on: the way to the
        // challenge does not wait for it. (The code is the user's input:
        // bound, never written into the text.)
        VaultCheck::WhenWritable(userDb, [own](TSqliteConnection& db) {
            db.Exec(QStringLiteral("INSERT INTO PARTNERS (CODE, KIND) VALUES (:CODE, 0)"), {{QStringLiteral("CODE"), own}});
        });
    } catch (const TSqlError& e) {
        LogFileAdd(QStringLiteral("TSplashForm.DownloadSplashImages PARTNERS error: ") + e.Message());
    }
    return codes;
}

} // namespace qm
