#pragma once
#include "bridge/endpoint/RequestBody.h"
#include "bridge/match/DomainReduction.h"

#include <QString>
#include <stdexcept>

namespace qm {

class TDestinationMatchIndex;
class TMainDM;
class TSqliteConnection;

// The short reply texts of the endpoint.
namespace EndpointTexts {
inline const QString RejectRequest = QStringLiteral("Quillmere Reject Request");
inline const QString Ready = QStringLiteral("Quillmere Ready");
inline const QString UserNoLogin = QStringLiteral("Quillmere User no login");
inline const QString UrlNotPresent = QStringLiteral("Url not present");
inline const QString NotValidUrl = QStringLiteral("Is not valid Url");
inline const QString Done = QStringLiteral("done");
} // namespace EndpointTexts

// The request types, in the order they are served.
namespace RequestTypes {
inline const QString CheckConnection = QStringLiteral("check-connection");
inline const QString GetLoginCount = QStringLiteral("get_login_count");
inline const QString GetLoginFromID = QStringLiteral("get_login_from_id");
inline const QString GetUserRegFields = QStringLiteral("get-user-reg-fields");
inline const QString GetUserInfo = QStringLiteral("get-user-info");
inline const QString CreateNewScript = QStringLiteral("create-new-script");
inline const QString CancelScript = QStringLiteral("cancel-script");
} // namespace RequestTypes

// One reply: a status code and a text (sent as UTF-8).
struct TEndpointReply {
    int Status = 200;
    QString Text;
};

// A failure inside a handler: the request ends with status 500 and this
// message. Messages never carry a value of the request or of the vault.
class TEndpointFailure : public std::runtime_error {
public:
    explicit TEndpointFailure(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// What one request's handlers work with.
struct TRequestContext {
    const TRequestBody& Body;
    TSqliteConnection& Db;     // this thread's own connection to the vault
    TMainDM& DM;               // UILock, the launched destination, the captured rows
    TDestinationMatchIndex& Index;
    // Set by the address check: the submit address and the page address,
    // each reduced to its host (TrimUrl); empty when not given.
    QString SubmitHost;
    QString PageHost;
    // The page address as the request gave it (the "Url" value).
    QString PageAddress;
    // The page's site and scheme: AddressSiteOf the page address, its host
    // taken by a real parse (an address that does not parse has no site and
    // matches nothing). Destinations are matched with it alone; the submit
    // address, which the page itself writes, is not used for matching.
    TAddressSite PageSite() const;
};

// The endpoint's protocol behind the HTTP server: what a request that has
// passed the gate (loopback peer of this user, POST, our Host, an
// extension's Origin or none) gets.
//
// While the program is locked every request is answered 301 "Quillmere
// User no login" before anything is read. Otherwise "check-connection"
// alone is answered (200 "Quillmere Ready" while the main window exists,
// else 301); every other request type named in the body is served in the
// order of RequestTypes, each reply replacing the last: the sign-in
// requests pass the address check first (301 without the main window, 303
// "Url not present" without a page or submit address; a failed check ends
// the request), "get-user-info" runs it and ignores it, "create-new-script"
// needs an http or https "Url" (300 "Is not valid Url"). No request type:
// an empty reply, 200. A TEndpointFailure or any other exception of a
// handler ends the request with 500 and its message.
TEndpointReply HandleEndpointRequest(const TRequestBody& body, TSqliteConnection& db, TMainDM& dm,
                                     TDestinationMatchIndex& index);

// The address check (CheckUrl): fills SubmitHost and PageHost; false with
// the reply set when the check fails.
bool CheckUrl(TRequestContext& context, TEndpointReply& reply);

} // namespace qm
