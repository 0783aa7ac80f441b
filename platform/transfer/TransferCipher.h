#pragma once
#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <array>
#include <cstddef>
#include <string>

namespace qm {

// End-to-end encryption of a file sent by key. Both sides derive three
// independent values from the transfer key (TransferKey.h) with HKDF-SHA-256:
// the offer's name at the relay (RelayId), the receiver's proof of the key
// (ClaimProof) and the 256-bit key of the payload. The relay learns the
// first two and nothing of the third.
//
// What travels, all of it sealed with AES-256-GCM under the payload key:
// - the description (file name and size), always DescriptionBytes long
//   whatever the name, nonce 01 00..00;
// - the file in chunks of ChunkBytes (the last one shorter, maybe empty:
//   there are size / ChunkBytes + 1 chunks), chunk i under the nonce
//   00 00 00 00 <i as 8 bytes big-endian>, each followed by its 16-byte tag.
// The additional data of a chunk names its index and whether it is the
// last, so chunks that are dropped, repeated, swapped or cut off after any
// chunk but the last fail to open. A payload key seals one file only: each
// offer has a fresh transfer key.
//
// libcrypto is opened by name when first needed (as the program's other
// cipher code does); Ready() is false, with the reason in Error(), when it
// cannot be used. One object belongs to one thread at a time.
class TTransferCipher {
public:
    static constexpr std::size_t ChunkBytes = 64 * 1024;
    static constexpr std::size_t TagBytes = 16;
    static constexpr std::size_t SealedChunkBytes = ChunkBytes + TagBytes;
    // The longest file name (bytes of UTF-8) the description carries.
    static constexpr std::size_t NameBytes = 255;
    static constexpr std::size_t DescriptionBytes = 1 + 4 + 8 + 2 + NameBytes + TagBytes;
    static constexpr int RelayIdHexDigits = 64;

    // Derives the relay's name of the offer and the payload key from the
    // key's 40 digits.
    explicit TTransferCipher(const QString& keyDigits);
    ~TTransferCipher();
    TTransferCipher(const TTransferCipher&) = delete;
    TTransferCipher& operator=(const TTransferCipher&) = delete;

    bool Ready() const { return FError.empty(); }
    const std::string& Error() const { return FError; }
    // 64 lower-case hexadecimal digits.
    const std::string& RelayId() const { return FRelayId; }
    // What the receiver shows the relay to claim the offer (64 hexadecimal
    // digits, derived from the key like the others), and what the sender
    // leaves with the relay to check it by: the proof's SHA-256. Whoever
    // sees the offer made learns the check, which does not give the proof.
    const std::string& ClaimProof() const { return FClaimProof; }
    std::string ClaimCheck() const;

    // The chunks of a file of that size, and the bytes of all of them sealed.
    static quint64 ChunkCount(quint64 plainSize) { return plainSize / ChunkBytes + 1; }
    static quint64 SealedSize(quint64 plainSize) { return plainSize + ChunkCount(plainSize) * TagBytes; }
    // The plain bytes of chunk index of a file of that size.
    static std::size_t PlainChunkBytes(quint64 plainSize, quint64 index);

    // The sealed description; empty when the cipher failed. A name longer
    // than NameBytes is cut at a character boundary.
    QByteArray SealDescription(const QString& fileName, quint64 fileSize);
    // False when the bytes are not a description sealed under this key.
    bool OpenDescription(const QByteArray& sealed, QString& fileName, quint64& fileSize);

    // Seals size plain bytes (at most ChunkBytes) into out, which takes
    // size + TagBytes bytes.
    bool SealChunk(quint64 index, bool last, const char* plain, std::size_t size, char* out);
    // Opens size sealed bytes (TagBytes to SealedChunkBytes) into out, which
    // takes size - TagBytes bytes; false, with nothing to trust in out,
    // when they were not sealed under this key as chunk index.
    bool OpenChunk(quint64 index, bool last, const char* sealed, std::size_t size, char* out);

    // HKDF-SHA-256 (RFC 5869) with libcrypto: out.size() bytes from the
    // input key material, salt and info. False when libcrypto failed.
    static bool Hkdf(const QByteArray& salt, const QByteArray& ikm, const QByteArray& info, unsigned char* out,
                     std::size_t outSize, std::string* error = nullptr);

    struct TContexts;

private:
    bool Seal(const unsigned char* nonce, const QByteArray& aad, const unsigned char* plain, std::size_t size,
              unsigned char* out);
    bool Open(const unsigned char* nonce, const QByteArray& aad, const unsigned char* sealed, std::size_t size,
              unsigned char* out);

    std::string FError;
    std::string FRelayId;
    std::string FClaimProof;
    std::array<unsigned char, 32> FPayloadKey{};
    TContexts* FContexts = nullptr;
};

} // namespace qm
