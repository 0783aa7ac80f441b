/*
 * Builds the JSON replies of the form-filling requests from the vault's personal information, one
 * destination and the first cards. Both replies are a one-element JSON array around a TJsonObject
 * whose head comes from AddPersonalHead. GetUserRegFields uses the registration key names and adds
 * three empty fields. GetUserInfo uses the plain names and adds the destination's members and
 * twelve numbered card slots.
 */
#include "bridge/endpoint/FormFillReplies.h"

#include "bridge/endpoint/EndpointProtocol.h"
#include "bridge/endpoint/VaultRows.h"
#include "bridge/text/JsonText.h"
#include "records/cards/CardRows.h"
#include "records/personal/PersonalInfo.h"

#include <vector>

namespace qm {
namespace {

constexpr int kFormCards = 12;

// Emails 1 to 4 come from the record, and 5 to 8 are always empty. regNames picks between two key
// sets, for example "street_name" for registration fields and "street" otherwise; the name keys,
// the email keys and street_name2 are the same in both.
void AddPersonalHead(TJsonObject& o, const TPersonalInfo& p, bool regNames)
{
    o.AddText(QStringLiteral("email1"), p.Emails[0])
        .AddText(QStringLiteral("email2"), p.Emails[1])
        .AddText(QStringLiteral("email3"), p.Emails[2])
        .AddText(QStringLiteral("email4"), p.Emails[3]);
    for (int n = 5; n <= 8; ++n)
        o.AddText(QStringLiteral("email%1").arg(n), QString());
    o.AddText(QStringLiteral("first_name"), p.FirstName)
        .AddText(QStringLiteral("mi_name"), p.MiName)
        .AddText(QStringLiteral("last_name"), p.LastName)
        .AddText(regNames ? QStringLiteral("street_name") : QStringLiteral("street"), p.Street)
        .AddText(regNames ? QStringLiteral("city_name") : QStringLiteral("city"), p.City)
        .AddText(regNames ? QStringLiteral("zip_name") : QStringLiteral("zip"), p.Zip)
        .AddText(QStringLiteral("street_name2"), QString())
        .AddText(regNames ? QStringLiteral("gender_name") : QStringLiteral("gender"), p.Gender)
        .AddText(regNames ? QStringLiteral("dob_name") : QStringLiteral("dob"), DateOfBirthText(p))
        .AddText(regNames ? QStringLiteral("timezone_name") : QStringLiteral("timezone"), QString())
        .AddText(regNames ? QStringLiteral("currency_name") : QStringLiteral("currency"), QString())
        .AddText(regNames ? QStringLiteral("home_name") : QStringLiteral("home_tell"), p.Home)
        .AddText(regNames ? QStringLiteral("cell_name") : QStringLiteral("cell_tell"), p.Mobile)
        .AddText(regNames ? QStringLiteral("fax_name") : QStringLiteral("fax_tell"), p.Work)
        .AddText(regNames ? QStringLiteral("state_name") : QStringLiteral("state"), p.State);
}

// The name a form gets for a card: the user's own label when it has one,
// else the name on the card. The label has no editor of its own in the card
// list, so most cards carry only the name on the card.
QString NameForForms(const TCardRecords& card) { return card.CardName.isEmpty() ? card.Name : card.CardName; }

} // namespace

QString GetUserRegFields(const TRequestContext& context)
{
    const std::optional<TPersonalInfo> p = TPersonalInfoStore(context.Db).Find();
    // Without a personal record the reply is an empty text, not an empty array.
    if (!p)
        return QString();
    TJsonObject o;
    AddPersonalHead(o, *p, true);
    o.AddText(QStringLiteral("last_tell"), QString())
        .AddText(QStringLiteral("last_email"), QString())
        .AddText(QStringLiteral("last_faces"), QString());
    return QLatin1Char('[') + o.Text() + QLatin1Char(']');
}

QString GetUserInfo(const TRequestContext& context)
{
    const QString loginId = context.Body.NumberValue(QStringLiteral("LoginID"));
    // A missing or empty LoginID gives "[]" before any row is read.
    if (loginId.isEmpty())
        return QStringLiteral("[]");

    // The destination members: empty, the page's site as "url", unless the
    // named destination belongs to this page.
    QString userName, pwd, sname, email, desc, notes, faces;
    const TAddressSite page = context.PageSite();
    // LoginID "0" sends an empty url; any other sends the page's site until a matching destination
    // replaces it. For example, LoginID "17" whose destination's site does not match the page
    // leaves every member empty and sends the page's site as url; a LoginID that is not a whole
    // number does the same.
    QString url = loginId == QLatin1String("0") ? QString() : page.Site;
    int id = 0;
    if (loginId != QLatin1String("0") && WholeNumber(loginId, id)) {
        const std::optional<TDestinationValues> d = ReadDestinationValues(context.Db, id);
        if (d && MatchSite(d->Match, page) != TSiteMatch::smNone) {
            userName = d->EnabledUserName;
            pwd = d->Password;
            sname = d->Name;
            // The email falls back to the destination's custom text, and desc is sent only when
            // the destination has a first address.
            email = d->Email.isEmpty() ? d->CustomText : d->Email;
            desc = d->Match.HasFirstAddress ? d->AddressName : QString();
            url = d->Match.FirstAddress;
            notes = d->Comment;
            faces = d->Faces;
        }
    }
    // The first twelve cards in the list order, decrypted.
    const std::vector<TCardRecords> cards = TCardRows(context.Db).ReadAll(kFormCards);
    const std::optional<TPersonalInfo> p = TPersonalInfoStore(context.Db).Find();
    // This is checked after the cards are read; without a personal record the reply is an empty
    // text, as in GetUserRegFields.
    if (!p)
        return QString();

    TJsonObject o;
    AddPersonalHead(o, *p, false);
    o.AddText(QStringLiteral("unique_id"), loginId)
        .AddText(QStringLiteral("user_name"), userName)
        .AddText(QStringLiteral("pwd"), pwd)
        .AddText(QStringLiteral("sname"), sname)
        .AddText(QStringLiteral("email"), email)
        .AddText(QStringLiteral("desc"), desc)
        .AddText(QStringLiteral("url"), url)
        .AddText(QStringLiteral("notes"), notes)
        .AddText(QStringLiteral("faces"), faces)
        .AddText(QStringLiteral("tell"), p->Mobile);
    for (int n = 1; n <= kFormCards; ++n) {
        // Missing cards are filled with a default record, so all twelve slots are always sent.
        // With three cards, for example, slots 4 to 12 come from TCardRecords().
        const TCardRecords card = n <= int(cards.size()) ? cards[std::size_t(n - 1)] : TCardRecords();
        o.AddText(QStringLiteral("ccn%1").arg(n), card.No)
            .AddText(QStringLiteral("cvs%1").arg(n), card.CVV)
            .AddText(QStringLiteral("ctype%1").arg(n), card.Brand)
            .AddText(QStringLiteral("name%1").arg(n), NameForForms(card))
            .AddText(QStringLiteral("expdate%1").arg(n), card.ExpDate);
    }
    return QLatin1Char('[') + o.Text() + QLatin1Char(']');
}

} // namespace qm
