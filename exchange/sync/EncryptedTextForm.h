#pragma once
#include <QStringView>

namespace qm {

// Whether a text has the form of encrypted text as the cipher writes it:
// standard Base64 (the alphabet "A-Za-z0-9+/", a length that is a multiple
// of four, "=" only as the last one or two characters) of an 8-byte nonce
// and at least one byte more. The form alone: nothing is decoded.
bool IsEncryptedTextForm(QStringView text);

} // namespace qm
