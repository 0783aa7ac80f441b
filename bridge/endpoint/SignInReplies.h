#pragma once
#include <QString>

namespace qm {

struct TRequestContext;

// The sign-in requests of the companion extension; both run after a passed
// address check, on the connection's thread.
//
// GetLoginCount ("get_login_count"): the destinations that belong to the
// page, as "[{"name":…,"login":…,"id":…}, …]" in POS, NAME order ("[]" for
// none). A destination belongs to the page when the site of its first
// address, else of its second address, equals the page's site (see
// TDestinationMatch for the addresses and the user name given with each);
// one that matches by its first address without any user-name step is left
// out. When the destination the main window launched last matches, it is
// the only one given. Read from the in-memory match data: nothing is
// decrypted.
QString GetLoginCount(const TRequestContext& context);

// GetLoginFromID ("get_login_from_id"): forgets the launched destination,
// then gives the destination named by "LoginID" with its credentials and
// the personal fields, as a one-element array of a 23-member object. "[]"
// without a TabID or LoginID value; "[[]]" when no destination has that
// identity, when the destination does not belong to the page (its values
// go to no other site), or without the OPTIONS row. A LoginID that is not
// a whole number fails the request (TEndpointFailure). Decrypts that one
// destination only.
QString GetLoginFromID(const TRequestContext& context);

} // namespace qm
