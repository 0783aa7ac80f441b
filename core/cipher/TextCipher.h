#pragma once
#include "core/cipher/CipherError.h"

#include <QString>

namespace qm {

// The encrypted-text format every installation shares: Base64 of an 8-byte
// random nonce followed by the AES-256 ciphertext of the text's UTF-8 bytes,
// exactly as long as those bytes. An empty text gives an empty string.
// There is no integrity check.
//
// The one-argument forms use the built-in pass phrase from the settings
// (AppSettings::TextCipherPassPhrase()). Safe to call from any thread.
//
// EncryptText throws TCipherError for an empty pass phrase.
// DecryptText throws TEncodingError when the decrypted bytes are not UTF-8
// (a damaged or foreign text, or another pass phrase); such a text may also
// decrypt to unrelated characters without error. An empty pass phrase gives
// TCipherError for any text that decodes to at least one byte.
QString EncryptText(const QString& text);
QString DecryptText(const QString& encrypted);
QString EncryptText(const QString& text, const QString& passPhrase);
QString DecryptText(const QString& encrypted, const QString& passPhrase);

// The length of the encrypted text of a text of textBytes UTF-8 bytes (the
// nonce and the ciphertext in Base64: about four thirds), and the most UTF-8
// bytes of a text whose encrypted text is at most storedBytes long.
qint64 EncryptedTextLength(qint64 textBytes);
qint64 LongestTextEncryptedWithin(qint64 storedBytes);

} // namespace qm
