/*
 * Turns a parsed script into the values that opening a destination hands on, and holds two
 * database calls used around opening: finding a partner code by name and stamping the day it was
 * opened. ReadDestinationOpening reads the service block first, then takes each browser value from
 * the first matching step. StepValue makes a missing step give empty text rather than a value from
 * an earlier destination. The address goes through AddressWithScheme.
 */
#include "records/main/DestinationOpening.h"
#include "core/db/DatabaseHelpers.h"
#include "core/db/SqliteConnection.h"
#include "core/script/ScriptParser.h"

namespace qm {

QString StepValue(const TOperation* op) { return op ? op->GetValue() : QString(); }

QString AddressWithScheme(const QString& url)
{
    const QString address = url.trimmed();
    if (address.isEmpty() || address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
        address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return address;
    return QStringLiteral("http://") + address;
}

TDestinationOpening ReadDestinationOpening(TScriptParser& parser)
{
    TDestinationOpening opening;
    TServiceInfo* service = parser.ServiceInfo();
    opening.Mode = service->GetIqueMode();
    opening.Tel = service->GetTel();

    TBrowserValues& b = opening.Browser;
    // Set for every opening, whatever the script holds.
    b.NeedRefreshUrl = true;
    b.AutoLogin = service->GetAutoLogin();
    b.LoginType = LoginTypeFromText(service->GetLoginType());

    const TOperation* address = parser.GetFirstOperationByName(QStringLiteral("WEBURL"), true);
    // WEBURLMOBI is looked at only when no enabled WEBURL step exists.
    if (!address)
        address = parser.GetFirstOperationByName(QStringLiteral("WEBURLMOBI"), true);
    if (address) {
        b.Url = AddressWithScheme(address->GetValue());
        // HasAddress is decided after the scheme is added; an address of blanks trims to empty,
        // stays empty, and leaves it false.
        opening.HasAddress = !b.Url.isEmpty();
        // The second address is searched from the index of the step that gave the first, so that
        // step is not taken again.
        const TOperation* second =
            parser.GetFirsOperationByNameAfterIndex(QStringLiteral("WEBURL"), parser.IndexOfOperation(address), true);
        b.SecondUrl = StepValue(second).trimmed();
    }

    b.Pwd = StepValue(parser.GetFirstOperationByName(QStringLiteral("PASSWORD"), true));
    const TOperation* login = parser.GetFirstOperationByName(QStringLiteral("USERNAME"), true);
    // A disabled user name step still supplies the login when there is no enabled one, and
    // IsLoginMain then stays false.
    if (!login)
        login = parser.GetFirstOperationByName(QStringLiteral("USERNAME"), false);
    b.Login = StepValue(login);
    b.IsLoginMain = login && login->GetEnabled();
    b.Email = StepValue(parser.GetFirstOperationByName(QStringLiteral("EMAILNAME"), true));
    b.Tel = StepValue(parser.GetFirstOperationByName(QStringLiteral("TELPHONE"), true));
    b.Content = StepValue(parser.GetFirstOperationByName(QStringLiteral("CONTENT"), true));
    return opening;
}

QString PartnerCodeForName(TSqliteConnection& db, const QString& name)
{
    // EscapeLike and ESCAPE '\' work together so that % and _ in the name match only themselves.
    return GetStrFromDB(db, QStringLiteral("CODE"), QStringLiteral("PARTNERS"),
                        QStringLiteral("TXT LIKE :NAME ESCAPE '\\'"), {{QStringLiteral("NAME"), EscapeLike(name)}});
}

void StampDateOpened(TSqliteConnection& db, int id, double dayNumber)
{
    db.Exec(QStringLiteral("UPDATE RECORDS SET DATEOPENED = :DATEOPENED WHERE ID = :ID"),
            {{QStringLiteral("DATEOPENED"), dayNumber}, {QStringLiteral("ID"), id}});
}

} // namespace qm
