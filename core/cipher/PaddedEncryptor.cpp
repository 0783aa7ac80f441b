/*
 * Implements the roads without a nonce: messages are chained from a fixed initial vector and
 * closed by padding under block modes, or left unpadded under key-stream modes. Encryptor and
 * decryptor share SetInitialVector and rebuild their chaining state from the same IV on every
 * Reset, so each message starts the same way. The encryptor emits blocks as they fill and pads the
 * remainder at the end. The decryptor keeps the last whole block back so its padding can be
 * checked before any of it is written. The named road classes only fix where the IV comes from and
 * which padding is used.
 */
#include "core/cipher/PaddedEncryptor.h"
#include "core/cipher/CipherError.h"

#include <cstring>

namespace qm {
namespace {

constexpr const char* CorruptedPadding = "Invalid ciphertext - block padding is corrupted.";

// The initial vector of a padded road: a copy of the given one, or zeros.
void SetInitialVector(TMemoryStream& into, const TMemoryStream* given, int blockLen, const TOnSetIV& onSetIV)
{
    // The IV is always one whole block; with no given vector it stays all zeros.
    into.SetSize(blockLen);
    ZeroFillStream(into);
    if (given)
        std::memcpy(into.Memory(), given->Memory(), static_cast<std::size_t>(blockLen));
    if (onSetIV)
        onSetIV(into);
}

} // namespace

// --- encryptor ---------------------------------------------------------------

TPaddedEncryptor::TPaddedEncryptor(IBlockCipherPtr blockCipher, IBlockChainingModelPtr chaining,
                                   const TSymetricKeyPtr& key, TStream& cipherText, const TMemoryStream* iv,
                                   TOnSetIV onSetIV, TBlockPadding padding)
    : TEncryptorDecryptor(std::move(blockCipher), std::move(chaining), key, cipherText, true, false),
      FPadding(padding)
{
    SetInitialVector(FIV, iv, FBlockLen, onSetIV);
    MakeChainState(FChaining);
}

TPaddedEncryptor::~TPaddedEncryptor() = default;

void TPaddedEncryptor::Encrypt(TStream& plaintext)
{
    ReadPieces(plaintext, [this](const std::uint8_t* data, std::int64_t count) { Absorb(data, count); });
}

void TPaddedEncryptor::End_Encrypt()
{
    // Key-stream modes need no padding: the buffered tail goes out at its own length.
    if (IsKeyStreamMode()) {
        Emit_1stBuffer();
    } else if (FPadding == TBlockPadding::bpCount || FDataCount > 0) {
        // Blocks go out as they fill, so fewer than one block is left.
        const int r = FLenBuffer;
        // With 16-byte blocks and 5 bytes left, n is 11: count padding writes eleven bytes of
        // value 11, and marker padding writes 0x80 and ten zeros. Data that ends on a boundary
        // leaves r at 0, which gives a whole block of padding.
        const int n = FBlockLen - r;
        if (FPadding == TBlockPadding::bpCount) {
            std::memset(FBuffer + r, n, static_cast<std::size_t>(n));
        } else {
            FBuffer[r] = 0x80;
            std::memset(FBuffer + r + 1, 0, static_cast<std::size_t>(n - 1));
        }
        Emit(FBuffer);
        FLenBuffer = 0;
    }
    // Marker padding with no data reaches here without emitting anything, so an empty message
    // stays empty.
    Reset();
}

void TPaddedEncryptor::Reset()
{
    ResetMessage();
    MakeChainState(FChaining); // the next message starts from the same initial vector
}

// --- decryptor ---------------------------------------------------------------

TPaddedDecryptor::TPaddedDecryptor(IBlockCipherPtr blockCipher, IBlockChainingModelPtr chaining,
                                   const TSymetricKeyPtr& key, TStream& plainText, const TMemoryStream* iv,
                                   TOnSetIV onSetIV, TBlockPadding padding)
    : TEncryptorDecryptor(std::move(blockCipher), std::move(chaining), key, plainText, false, true),
      FPadding(padding)
{
    SetInitialVector(FIV, iv, FBlockLen, onSetIV);
    MakeChainState(FChaining);
}

TPaddedDecryptor::~TPaddedDecryptor() = default;

void TPaddedDecryptor::Decrypt(TStream& ciphertext)
{
    ReadPieces(ciphertext, [this](const std::uint8_t* data, std::int64_t count) { Absorb(data, count); });
}

int TPaddedDecryptor::Unpadded(const std::uint8_t* block) const
{
    if (FPadding == TBlockPadding::bpCount) {
        // Count padding: a last byte of 3 requires the final three bytes all to be 3 and keeps 13
        // bytes of a 16-byte block; a value of 0 or more than a block is refused.
        const int n = block[FBlockLen - 1];
        if (n < 1 || n > FBlockLen)
            return -1;
        for (int i = FBlockLen - n; i < FBlockLen; ++i)
            if (block[i] != n)
                return -1;
        return FBlockLen - n;
    }
    // The marker 0x80 with nothing but zeros after it.
    int at = FBlockLen - 1;
    while (at >= 0 && block[at] == 0)
        --at;
    // A block of nothing but zeros runs at down to -1 and is refused; a block ending 0x80 00 00 at
    // positions 13 to 15 keeps 13 bytes.
    return at >= 0 && block[at] == 0x80 ? at : -1;
}

void TPaddedDecryptor::End_Decrypt()
{
    if (IsKeyStreamMode()) {
        // The block held back and the partial tail are both plain data here, and they are written
        // in order.
        if (Fis2ndBufferFull)
            Emit(F2ndBuffer);
        Fis2ndBufferFull = false;
        Emit_1stBuffer();
        Reset();
        return;
    }
    // Only marker padding may end with no data, mirroring the encryptor writing nothing for an
    // empty message.
    const bool emptyAllowed = FPadding == TBlockPadding::bpMarker && FDataCount == 0;
    if (emptyAllowed) {
        Reset();
        return;
    }
    int keep = -1;
    // Padding is due only when the input ended on a block boundary with a block held back; a
    // partial block, or no block at all, leaves keep at -1.
    if (FLenBuffer == 0 && Fis2ndBufferFull) {
        // The last block is decrypted where it is not written before its
        // padding is checked.
        FChainState->Decrypt_Blocks(FEmitBuffer, F2ndBuffer, 1);
        keep = Unpadded(FEmitBuffer);
    }
    if (keep < 0) {
        // Resetting before throwing leaves the decryptor ready for the next message.
        Reset();
        throw TCipherError(CorruptedPadding);
    }
    FEmissionStream->WriteBuffer(FEmitBuffer, keep);
    Fis2ndBufferFull = false;
    Reset();
}

void TPaddedDecryptor::Reset()
{
    ResetMessage();
    MakeChainState(FChaining);
}

// --- the named roads -----------------------------------------------------------

TNoNonceEncryptor::TNoNonceEncryptor(IBlockCipherPtr blockCipher, IBlockChainingModelPtr chaining,
                                     const TSymetricKeyPtr& key, TStream& cipherText, TOnSetIV onSetIV)
    : TPaddedEncryptor(std::move(blockCipher), std::move(chaining), key, cipherText, nullptr, std::move(onSetIV),
                       TBlockPadding::bpMarker)
{
}

TNoNonceDecryptor::TNoNonceDecryptor(IBlockCipherPtr blockCipher, IBlockChainingModelPtr chaining,
                                     const TSymetricKeyPtr& key, TStream& plainText, TOnSetIV onSetIV)
    : TPaddedDecryptor(std::move(blockCipher), std::move(chaining), key, plainText, nullptr, std::move(onSetIV),
                       TBlockPadding::bpMarker)
{
}

// Only this road passes a caller's IV through; the roads without a nonce always pass null.
TOpenSSLCompatEncryptor::TOpenSSLCompatEncryptor(IBlockCipherPtr blockCipher, IBlockChainingModelPtr chaining,
                                                 const TSymetricKeyPtr& key, TStream& cipherText,
                                                 const TMemoryStream* iv, TOnSetIV onSetIV)
    : TPaddedEncryptor(std::move(blockCipher), std::move(chaining), key, cipherText, iv, std::move(onSetIV),
                       TBlockPadding::bpCount)
{
}

TOpenSSLCompatDecryptor::TOpenSSLCompatDecryptor(IBlockCipherPtr blockCipher, IBlockChainingModelPtr chaining,
                                                 const TSymetricKeyPtr& key, TStream& plainText,
                                                 const TMemoryStream* iv, TOnSetIV onSetIV)
    : TPaddedDecryptor(std::move(blockCipher), std::move(chaining), key, plainText, iv, std::move(onSetIV),
                       TBlockPadding::bpCount)
{
}

} // namespace qm
