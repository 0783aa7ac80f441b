#pragma once
#include "core/cipher/CipherStreams.h"

#include <QString>

namespace qm {

// teWindows1252 is the "ANSI" code page of the program's exchange texts
// (core/text/Windows1252.h): every byte is a character, and a character the
// code page cannot hold is written as '?'.
enum class TTextEncoding { teUTF8, teUTF16LE, teWindows1252 };

// Appends the text's bytes in the encoding (UTF-8 without BOM, UTF-16
// little-endian code units or Windows-1252); an empty text writes nothing.
void String_to_stream(const QString& value, TStream& destin, TTextEncoding encoding);
// The text's bytes in the encoding, in a buffer that wipes itself.
TSecureBytes StringToBytes(const QString& value, TTextEncoding encoding);
// The same into out, which is sized to them (a piece of a longer text
// gives the bytes it has there as long as no surrogate pair is cut).
void EncodeTextInto(QStringView value, TTextEncoding encoding, TSecureBytes& out);

// A text of ASCII characters only, one byte each, into out (value.size()
// bytes); false (out then holds part of it) when the text holds anything else.
bool EncodeAscii(QStringView value, std::uint8_t* out);

// Decodes strict UTF-8 into UTF-16 code units: no bad sequences, overlong
// forms, surrogates or code points beyond U+10FFFF; a byte order mark stays
// a character. out must hold n units; gives the units written, or -1.
qsizetype DecodeUtf8(const std::uint8_t* s, std::size_t n, char16_t* out);
// Where a piece of UTF-8 from `from` to `end` may be cut so that no
// sequence is split: end, or the start of a sequence that goes on past it.
std::size_t Utf8PieceEnd(const std::uint8_t* s, std::size_t from, std::size_t end);

// Decodes count bytes (-1: all) from the start of the memory stream. Invalid
// UTF-8 (bad sequences, overlong forms, surrogates, beyond U+10FFFF) throws
// TEncodingError; a leading BOM is kept as a character.
// A write stream that turns the bytes written to it into text as they
// arrive, in the encoding, as strictly as BytesToString: a sequence may be
// split between two writes. The bytes are not kept; the text is wiped unless
// it is handed out by Text().
class TTextDecodingStream : public TWriteOnlyStream {
public:
    // expectedBytes: how many bytes will probably come (room is made for
    // them at once).
    TTextDecodingStream(TTextEncoding encoding, std::size_t expectedBytes);
    ~TTextDecodingStream() override;
    TTextDecodingStream(const TTextDecodingStream&) = delete;
    TTextDecodingStream& operator=(const TTextDecodingStream&) = delete;

    // Throws TEncodingError at the first invalid sequence.
    std::int64_t Write(const void* buffer, std::int64_t count) override;

    // The text of every byte written; throws TEncodingError when they end
    // inside a sequence.
    QString Text();

private:
    void Decode(const std::uint8_t* data, std::size_t length);
    [[noreturn]] void Fail();

    TTextEncoding FEncoding;
    QString FText;
    qsizetype FUnits = 0;
    std::uint8_t FPending[4] = {}; // the start of a sequence the next write completes
    std::size_t FPendingLen = 0;
};

QString Stream_to_string(const TMemoryStream& source, TTextEncoding encoding, std::int64_t count = -1);
QString BytesToString(const std::uint8_t* data, std::size_t length, TTextEncoding encoding);

} // namespace qm
