#pragma once
#include <QString>
#include <stdexcept>
#include <string>

namespace qm {

// A refused operation of the cipher classes. The text names the class and
// the operation, then " - " and the reason ("TSimpleCodec.Init - No password.").
class TCipherError : public std::runtime_error {
public:
    explicit TCipherError(const std::string& message) : std::runtime_error(message) {}
    explicit TCipherError(const char* message) : std::runtime_error(message) {}
    explicit TCipherError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// Decrypted bytes that are not valid UTF-8: the text was damaged, made under
// another pass phrase, or never encrypted by this cipher.
class TEncodingError : public std::runtime_error {
public:
    explicit TEncodingError(const std::string& message) : std::runtime_error(message) {}
    explicit TEncodingError(const char* message) : std::runtime_error(message) {}
    explicit TEncodingError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// The decoder's own message for an invalid byte sequence.
inline constexpr const char* EncodingErrorMessage =
    "No mapping for the Unicode character exists in the target multi-byte code page";

} // namespace qm
