/*
 * Supplies the editor's defaults for a new destination: an address built from its name, the user's
 * own contacts from the OPTIONS row, the remembered pick among them, updates of that pick, and the
 * search home page setting with its fallback.
 */
#include "records/editor/DestinationDefaults.h"

#include "core/AppSettings.h"
#include "core/LogFile.h"
#include "core/db/DatabaseHelpers.h"
#include "core/db/SqlError.h"
#include "core/text/TextHelpers.h"

namespace qm {

QString AddressFromName(const QString& name)
{
    QString address = TrimSpace(name);
    if (!address.startsWith(QLatin1String("www.")))
        address.prepend(QStringLiteral("www."));
    if (!address.endsWith(QLatin1String(".com")))
        address.append(QStringLiteral(".com"));
    return address;
}

TOwnContacts ReadOwnContacts(TSqliteConnection& db)
{
    TOwnContacts own;
    try {
        auto st = db.Prepare(QStringLiteral("SELECT LASTCHOOSENEMAIL, EMAIL1, EMAIL2, EMAIL3, EMAIL4, EMAIL5, EMAIL6, "
                                            "LASTCHOOSENTEL, MOBILE, WORK, HOME FROM OPTIONS LIMIT 1"));
        if (!st.Next())
            return own;
        own.LastEmail = st.Text(0);
        for (int i = 1; i <= 6; ++i)
            if (!st.Text(i).isEmpty())
                own.Emails << st.Text(i);
        own.LastTel = st.Text(7);
        for (int i = 8; i <= 10; ++i)
            if (!st.Text(i).isEmpty())
                own.Phones << st.Text(i);
    } catch (const TSqlError& e) {
        LogFileAdd(QStringLiteral("ReadOwnContacts error: ") + e.Message());
        // A failure midway returns empty contacts rather than a partial set.
        return {};
    }
    return own;
}

TRememberedPick PickRemembered(const QStringList& list, const QString& last)
{
    TRememberedPick pick;
    for (const QString& entry : list)
        if (entry.compare(last, Qt::CaseInsensitive) == 0 && !last.isEmpty()) {
            pick.Value = last.toLower();
            return pick;
        }
    if (!list.isEmpty()) {
        pick.Value = list.first().toLower();
        // An empty list leaves Value empty and ForgetLast false, whatever last holds.
        pick.ForgetLast = !last.isEmpty();
    }
    return pick;
}

namespace {
bool Remember(TSqliteConnection& db, const QString& column, const QString& value)
{
    // column is one of the two names below, never outside text
    try {
        // The statement has no WHERE, so every OPTIONS row is updated; the value goes in as a
        // bound parameter.
        return ExecSQL(QStringLiteral("UPDATE OPTIONS SET %1 = :VALUE").arg(column), db,
                       {{QStringLiteral("VALUE"), value}}) == 0;
    } catch (const TSqlError& e) {
        LogFileAdd(QStringLiteral("Remember %1 error: %2").arg(column, e.Message()));
        return false;
    }
}
} // namespace

bool RememberEmail(TSqliteConnection& db, const QString& value)
{
    return Remember(db, QStringLiteral("LASTCHOOSENEMAIL"), value);
}

bool RememberTel(TSqliteConnection& db, const QString& value)
{
    return Remember(db, QStringLiteral("LASTCHOOSENTEL"), value);
}

QString SearchHomePage()
{
    const QString page = AppSettings::Value(QString::fromLatin1(SearchHomePageKey)).toString().trimmed();
    // A blank or spaces-only setting falls back to the default page.
    return page.isEmpty() ? QString::fromLatin1(DefaultSearchHomePage) : page;
}

} // namespace qm
