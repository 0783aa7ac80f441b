#pragma once
#include <QString>

namespace qm {

// The address check of the invitation: "@" present, none of "..", "@@",
// ".@"; no leading "." or "@"; a name part before the first "@" and a
// server part of at least 5 characters after it, holding a "." with at
// least two characters after its first one; only "+", "-", ".", digits,
// ASCII letters and "_" in either part.
bool IsValidEmail(const QString& value);
// True when every character is one of "+-._", a digit or an ASCII letter
// (an empty text passes).
bool CheckAllowed(const QString& value);
// What the receiver entry shows for a typed text: a first letter A to Z in
// lower case, the rest as typed.
QString LowerFirstLetter(const QString& text);

} // namespace qm
