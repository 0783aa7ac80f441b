#pragma once
#include <QDate>
#include <QString>
#include <QStringList>

namespace qm {

class IPartnerContentService;
class TSqliteConnection;

// Whether partner content is due at start, and for which partners.
class TPartnerContentDue {
public:
    // Content is refreshed when the last download lies more than 720 hours
    // (30 days) before today's midnight.
    static constexpr int RefreshDays = 30;

    // Reads a stored download date "yy.mm.dd" (day and month may have one
    // digit; the year is 20yy). False for anything else.
    static bool ParseDownloadDate(const QString& text, QDate* date);

    // Due for an empty date, a date more than 30 days before today, and a
    // date that cannot be read (unreadable is set then): a damaged value
    // must not stop the start, and a refresh writes a good one.
    static bool IsDue(const QString& lastDownload, const QDate& today, bool* unreadable = nullptr);

    // The partner codes to refresh: those of PARTNERS rows of KIND 0; when
    // there is none and the user has a partner code of his own
    // (OPTIONS.PARTNER_CODE), that code, which is also stored in PARTNERS
    // with KIND 0 (once the vault's check lets writes go on: the way to the
    // challenge does not wait for it). Database errors are logged; what was
    // found is returned.
    static QStringList PartnerCodesForUpdate(IPartnerContentService& content, TSqliteConnection& userDb);
};

} // namespace qm
