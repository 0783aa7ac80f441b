/*
 * Answers one endpoint request that has passed the gate. HandleEndpointRequest turns every request
 * away while locked and answers the connection check on its own. Otherwise it builds a
 * TRequestContext and runs each named request type in turn. CheckUrl fills the context's hosts and
 * page address from the body, and the sign-in handlers must pass it first because they read those
 * members of the context.
 */
#include "bridge/endpoint/EndpointProtocol.h"

#include "bridge/endpoint/DestinationCapture.h"
#include "bridge/endpoint/FormFillReplies.h"
#include "bridge/endpoint/SignInReplies.h"
#include "bridge/match/DomainReduction.h"
#include "challenge/lock/LockState.h"
#include "core/launch/WebAddress.h"
#include "core/text/TextHelpers.h"
#include "records/main/RecordsForm.h"

namespace qm {

TAddressSite TRequestContext::PageSite() const { return AddressSiteOf(PageAddress); }

bool CheckUrl(TRequestContext& context, TEndpointReply& reply)
{
    // The hosts and page address are filled before either check, so a caller that ignores a failed
    // check (get-user-info) still has them. An empty SubmitUrl stays empty rather than going
    // through TrimUrl.
    const QString submit = context.Body.TextValue(QStringLiteral("SubmitUrl"));
    context.SubmitHost = submit.isEmpty() ? QString() : TrimUrl(submit);
    context.PageAddress = context.Body.TextValue(QStringLiteral("Url"));
    context.PageHost = TrimUrl(context.PageAddress);
    if (!RecordsFormExists()) {
        reply = {301, EndpointTexts::UserNoLogin};
        return false;
    }
    if (context.SubmitHost.isEmpty() && context.PageHost.isEmpty()) {
        reply = {303, EndpointTexts::UrlNotPresent};
        return false;
    }
    return true;
}

TEndpointReply HandleEndpointRequest(const TRequestBody& body, TSqliteConnection& db, TMainDM& dm,
                                     TDestinationMatchIndex& index)
{
    // A locked vault gives nothing away and takes nothing in.
    if (IsLocked())
        return {301, EndpointTexts::UserNoLogin};
    if (body.HasRequestType(RequestTypes::CheckConnection))
        return RecordsFormExists() ? TEndpointReply{200, EndpointTexts::Ready}
                                   : TEndpointReply{301, EndpointTexts::UserNoLogin};

    // SubmitHost, PageHost and PageAddress start empty, and only CheckUrl fills them.
    TRequestContext context{body, db, dm, index, {}, {}, {}};
    TEndpointReply reply{200, QString()};
    try {
        if (body.HasRequestType(RequestTypes::GetLoginCount)) {
            if (!CheckUrl(context, reply))
                return reply;
            reply = {200, GetLoginCount(context)};
        }
        if (body.HasRequestType(RequestTypes::GetLoginFromID)) {
            if (!CheckUrl(context, reply))
                return reply;
            reply = {200, GetLoginFromID(context)};
        }
        if (body.HasRequestType(RequestTypes::GetUserRegFields))
            reply = {200, GetUserRegFields(context)};
        if (body.HasRequestType(RequestTypes::GetUserInfo)) {
            // The check's reply is dropped, so get-user-info is served with or without a page
            // address, and even without the main window.
            TEndpointReply ignored;
            CheckUrl(context, ignored);
            reply = {200, GetUserInfo(context)};
        }
        if (body.HasRequestType(RequestTypes::CreateNewScript)) {
            // Only a web address becomes a destination's address.
            if (BrowserAddress(body.TextValue(QStringLiteral("Url"))).isEmpty())
                return {300, EndpointTexts::NotValidUrl};
            reply = CreateScript(context);
        }
        if (body.HasRequestType(RequestTypes::CancelScript))
            reply = CancelScript(context);
    } catch (const std::exception& e) {
        return {500, QString::fromUtf8(e.what())};
    }
    return reply;
}

} // namespace qm
