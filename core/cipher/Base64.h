#pragma once
#include "core/cipher/CipherStreams.h"

#include <QString>

namespace qm {

// The Base64 alphabet of the encrypted texts (RFC 4648).
inline constexpr const char* Base64Chars =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Base64 of the whole memory stream: "=" padding, no line breaks. An empty
// transform means the standard alphabet.
QString Stream_to_Base64(const TMemoryStream& source, const QString& transform = {});
QString Bytes_to_Base64(const std::uint8_t* data, std::size_t length, const QString& transform = {});

// Decodes in groups of four characters; characters after the last complete
// group are ignored; "=" ends its group; a character outside the alphabet
// counts as the value 255. Never fails. Bytes are appended to destin.
void Base64_to_stream(const QString& base64, TStream& destin);
// The same with a decoding table of 256 entries (255: not in the alphabet).
void CustomBase64_to_stream(const QString& base64, TStream& destin, const std::uint8_t* inverseTransform);

// The standard decoding table.
const std::uint8_t* Inverse_Base64Chars();

// Bulk forms over plain buffers, standard alphabet, the same rules as above.
// Base64Length(n) characters are written for n bytes.
constexpr std::size_t Base64Length(std::size_t bytes) { return 4 * ((bytes + 2) / 3); }
void EncodeBase64(const std::uint8_t* data, std::size_t length, char16_t* out);
// out must hold 3 * (count / 4) bytes; gives the number written.
std::size_t DecodeBase64(const char16_t* text, std::size_t count, std::uint8_t* out);

} // namespace qm
