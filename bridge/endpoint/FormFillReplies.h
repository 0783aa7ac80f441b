#pragma once
#include <QString>

namespace qm {

struct TRequestContext;

// The form-fill requests of the companion extension. Both read the vault
// through the request's own connection and change nothing.
//
// GetUserRegFields ("get-user-reg-fields"): the personal fields of the
// OPTIONS row as a one-element array of a 26-member object; an empty text
// without the row. "dob_name" is the date of birth as yyyy-mm-dd (empty
// when not set).
QString GetUserRegFields(const TRequestContext& context);

// GetUserInfo ("get-user-info"): the personal fields, one destination's
// values and the first twelve cards as a one-element array of a 93-member
// object; "[]" without a LoginID value, an empty text without the OPTIONS
// row. The destination is the one "LoginID" names, and only when it belongs
// to the page (its first or second address on the page's site); "0", an
// identity no destination has, one that is not a whole number, and a
// destination of another site all give empty destination members, "url"
// then holding the page's site (empty for "0").
QString GetUserInfo(const TRequestContext& context);

} // namespace qm
