/*
 * Builds the two sign-in replies as JSON array text. GetLoginCount reads a snapshot of the
 * in-memory match index for the page's site; it keeps destinations whose match gives a login and
 * stops early at the one last launched. GetLoginFromID first clears that launched id, so a later
 * count lists every match. It then reads one destination and the personal info from the database
 * and checks the destination against the page again before giving its values.
 */
#include "bridge/endpoint/SignInReplies.h"

#include "bridge/endpoint/EndpointProtocol.h"
#include "bridge/endpoint/VaultRows.h"
#include "bridge/match/DestinationMatches.h"
#include "bridge/text/JsonText.h"
#include "core/MainDM.h"
#include "records/personal/PersonalInfo.h"

namespace qm {

QString GetLoginCount(const TRequestContext& context)
{
    const TAddressSite page = context.PageSite();
    // Read once before the loop, because another thread may change the shared id meanwhile.
    const int launched = context.DM.CurrentChromeScript.ID.load();
    // Holding the shared pointer keeps this snapshot alive for the loop even if the index is
    // replaced meanwhile.
    const std::shared_ptr<const TDestinationMatches> matches = context.Index.Current();
    QStringList objects;
    for (const TDestinationMatch* candidate : matches->OnSite(page.Site)) {
        const TDestinationMatch& d = *candidate;
        const TSiteMatch match = MatchSite(d, page);
        if (match == TSiteMatch::smNone)
            continue;
        if (match == TSiteMatch::smFirstAddress && !d.HasFirstLogin)
            continue;
        TJsonObject o;
        o.AddText(QStringLiteral("name"), d.Name)
            .AddText(QStringLiteral("login"), match == TSiteMatch::smFirstAddress ? d.FirstLogin : d.SecondLogin)
            .AddNumber(QStringLiteral("id"), d.Id);
        // Returning here drops any objects gathered before the launched destination.
        if (d.Id == launched)
            return QLatin1Char('[') + o.Text() + QLatin1Char(']');
        objects << o.Text();
    }
    return QLatin1Char('[') + objects.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString GetLoginFromID(const TRequestContext& context)
{
    // Cleared before any check, so it happens even when the request returns "[]" or throws.
    context.DM.CurrentChromeScript.ID.store(-1);
    const QString tabId = context.Body.NumberValue(QStringLiteral("TabID"));
    const QString loginId = context.Body.NumberValue(QStringLiteral("LoginID"));
    // TabID is only tested for presence; its value is not used further.
    if (tabId.isEmpty() || loginId.isEmpty())
        return QStringLiteral("[]");
    int id = 0;
    // A value such as " 42 " reads as 42, while "4.2" or "42x" fails the request.
    if (!WholeNumber(loginId, id))
        throw TEndpointFailure(QStringLiteral("The LoginID value is not a whole number"));

    const QString none = QStringLiteral("[[]]");
    const std::optional<TDestinationValues> d = ReadDestinationValues(context.Db, id);
    // This match uses the destination as read from the database, not the in-memory index.
    if (!d || MatchSite(d->Match, context.PageSite()) == TSiteMatch::smNone)
        return none;
    const std::optional<TPersonalInfo> p = TPersonalInfoStore(context.Db).Find();
    if (!p)
        return none;

    TJsonObject o;
    // Both "email" and "mail" carry the destination's email, and "cell_tell" repeats its "tel".
    // autologin is given as the text true or false.
    o.AddText(QStringLiteral("name"), d->Name)
        .AddText(QStringLiteral("login"), d->Match.FirstLogin)
        .AddNumber(QStringLiteral("id"), id)
        .AddText(QStringLiteral("pwd"), d->Password)
        .AddText(QStringLiteral("email"), d->Email)
        .AddText(QStringLiteral("mail"), d->Email)
        .AddText(QStringLiteral("user_name"), d->UserName)
        .AddText(QStringLiteral("logintype"), d->Match.LoginType)
        .AddText(QStringLiteral("tel"), d->Tel)
        .AddText(QStringLiteral("email1"), p->Emails[0])
        .AddText(QStringLiteral("email2"), p->Emails[1])
        .AddText(QStringLiteral("email3"), p->Emails[2])
        .AddText(QStringLiteral("email4"), p->Emails[3])
        .AddText(QStringLiteral("first_name"), p->FirstName)
        .AddText(QStringLiteral("mi_name"), p->MiName)
        .AddText(QStringLiteral("last_name"), p->LastName)
        .AddText(QStringLiteral("street"), p->Street)
        .AddText(QStringLiteral("city"), p->City)
        .AddText(QStringLiteral("zip"), p->Zip)
        .AddText(QStringLiteral("gender"), p->Gender)
        .AddText(QStringLiteral("cell_tell"), d->Tel)
        .AddText(QStringLiteral("state"), p->State)
        .AddText(QStringLiteral("autologin"), d->Match.AutoLogin ? QStringLiteral("true") : QStringLiteral("false"));
    // The reply is always a one-element array, unlike the "[[]]" given when nothing matches.
    return QLatin1Char('[') + o.Text() + QLatin1Char(']');
}

} // namespace qm
