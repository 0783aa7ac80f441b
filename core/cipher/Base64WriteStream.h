#pragma once
#include "core/cipher/CipherStreams.h"

#include <QString>

namespace qm {

// Makes the Base64 text of the bytes written to it as they come (standard
// alphabet, "=" padding, no line breaks): the text Bytes_to_Base64 gives of
// all of them at once, without the bytes ever being held whole. Meant for
// what a cipher writes: those bytes are as public as the text they become,
// so nothing is wiped.
class TBase64WriteStream : public TWriteOnlyStream {
public:
    // expectedBytes: how many bytes will probably come (room is made for
    // their text at once).
    explicit TBase64WriteStream(std::size_t expectedBytes);

    std::int64_t Write(const void* buffer, std::int64_t count) override;

    // The text of every byte written so far; the stream starts again empty.
    QString Text();

private:
    // Appends the text of the bytes: whole groups of three, except at the end.
    void Encode(const std::uint8_t* data, std::size_t length);

    QString FText;
    qsizetype FUnits = 0;
    // Short writes (a nonce, a block) are gathered here and encoded together;
    // a multiple of three.
    std::uint8_t FHeld[3 * 1024];
    std::size_t FHeldLen = 0;
};

} // namespace qm
