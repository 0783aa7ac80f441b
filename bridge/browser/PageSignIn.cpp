/*
 * Decides which saved values a browser page may receive. IsOwnPage tests the destination's two
 * addresses against the page. ProviderOfSite and ProviderDestinationId find the provider
 * destination whose first address serves a provider's page. ReadAltSignIn reads that destination's
 * row, decrypts and parses its script, and copies out the sign-in values.
 */
#include "bridge/browser/PageSignIn.h"
#include "bridge/match/DestinationMatches.h"
#include "bridge/match/DomainReduction.h"
#include "core/LogFile.h"
#include "core/db/SqliteConnection.h"
#include "core/model/StoredScript.h"
#include "core/script/ScriptParser.h"
#include "core/script/ServiceInfo.h"
#include "records/main/DestinationOpening.h"

namespace qm::PageSignIn {

TAddressSite Site(const QString& address) { return AddressSiteOf(address); }

bool IsOwnPage(const TAddressSite& page, const TAddressSite& destination, const TAddressSite& second)
{
    return SignInServesPage(destination, page) || SignInServesPage(second, page);
}

QStringList Providers()
{
    return {QStringLiteral("facebook"), QStringLiteral("google"), QStringLiteral("linkedin"), QStringLiteral("yahoo"),
            QStringLiteral("myspace"),  QStringLiteral("live"),   QStringLiteral("amazon"),   QStringLiteral("twitter")};
}

QString ProviderOfSite(const QString& site)
{
    if (site.isEmpty())
        return {};
    for (const QString& p : Providers()) {
        // Example: "accounts.google.com" fails every test for facebook, then holds ".google." and
        // gives google; "googlemail.com" gives nothing, since no provider name there is bounded by
        // dots or by the ends.
        if (site == p || site.startsWith(p + QLatin1Char('.')) || site.endsWith(QLatin1Char('.') + p)
            || site.contains(QLatin1Char('.') + p + QLatin1Char('.')))
            return p;
    }
    return {};
}

int ProviderDestinationId(const TDestinationMatches& matches, const TAddressSite& page)
{
    if (ProviderOfSite(page.Site).isEmpty())
        return -1;
    for (const TDestinationMatch* d : matches.OnSite(page.Site)) {
        // The first site is lowered because page sites arrive in lower case. Destinations without
        // a first address are skipped, and the first match in list order wins.
        if (d->HasFirstAddress && SignInServesPage({d->FirstSite.toLower(), d->FirstHttps}, page))
            return d->Id;
    }
    return -1;
}

bool ReadAltSignIn(TSqliteConnection& db, int id, TAltSignIn& out)
{
    try {
        auto st = db.Prepare(
            QStringLiteral("SELECT COMMANDTEXT, COMMANDTEXT2, CT2ENCRYPTED FROM RECORDS WHERE ID = :ID"));
        st.BindInt(QStringLiteral("ID"), id);
        if (!st.Next()) {
            LogFileAdd(QStringLiteral("TBrowserForm.AddAlternativeLoginMethod: destination %1 is gone").arg(id));
            return false;
        }
        TScriptParser parser;
        parser.ParseOperationsText(
            DecryptStoredScript(st.Text(0), st.Text(1), st.IsNull(2) ? 0 : int(st.Int(2))));
        const TBrowserValues values = ReadDestinationOpening(parser).Browser;
        out.Login = values.Login;
        out.IsLoginMain = values.IsLoginMain;
        out.Password = values.Pwd;
        out.Email = values.Email;
        out.Tel = values.Tel;
        out.LoginType = parser.ServiceInfo()->GetLoginType();
        return true;
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("TBrowserForm.AddAlternativeLoginMethod: destination %1: %2")
                       .arg(id)
                       .arg(QString::fromUtf8(e.what())));
        return false;
    }
}

} // namespace qm::PageSignIn
