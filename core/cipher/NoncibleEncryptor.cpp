/*
 * Encrypts and decrypts messages in a chaining mode that takes an initial vector, each message led
 * by a fresh random nonce. The encryptor draws the nonce on the first piece of data. It writes the
 * part that seeds the IV ahead of the ciphertext and feeds any remaining nonce bytes through the
 * cipher as salt. The decryptor reads the seed bytes back off the front of the ciphertext,
 * possibly across several pieces, to rebuild the same IV. Reset restores the per-message state so
 * one object can handle message after message.
 */
#include "core/cipher/NoncibleEncryptor.h"
#include "core/cipher/CipherError.h"

#include <algorithm>
#include <cstring>

namespace qm {
namespace {

constexpr int AdapterNonceLength = 8;

// The nonce bytes that seed the initial vector; the rest of the nonce is
// salt at the head of the data.
int IVSeedLength(int blockLen)
{
    // A 16-byte block gives 8 seed bytes and no salt; a 4-byte block would give 4 seed bytes and 4
    // of salt.
    return std::min(blockLen, AdapterNonceLength);
}

} // namespace

// --- encryptor ---------------------------------------------------------------

TNoncibleEncryptor::TNoncibleEncryptor(IBlockCipherPtr blockCipher, IBlockChainingModelPtr chaining,
                                       const TSymetricKeyPtr& key, TStream& cipherText, TOnSetIV onSetIV)
    : TEncryptorDecryptor(std::move(blockCipher), std::move(chaining), key, cipherText, true, true),
      FCipherText(&cipherText), FOnSetIV(std::move(onSetIV))
{
    FIVSeedLen = IVSeedLength(FBlockLen);
    FSaltLen = AdapterNonceLength - FIVSeedLen;
}

TNoncibleEncryptor::~TNoncibleEncryptor()
{
    FNonce.Burn();
}

void TNoncibleEncryptor::StartMessage()
{
    FNonce.SetSize(AdapterNonceLength);
    RandomFillStream(FNonce);
    FIV.SetSize(FBlockLen);
    ZeroFillStream(FIV);
    // The IV is the seed bytes followed by zeros, and the decryptor rebuilds it the same way.
    std::memcpy(FIV.Memory(), FNonce.Memory(), static_cast<std::size_t>(FIVSeedLen));
    if (FOnSetIV)
        FOnSetIV(FIV);
    FCipherText->WriteBuffer(FIV.Memory(), FIVSeedLen);
    if (FSaltLen > 0) {
        FisAddingSalt = true;
        // The salt is fed through the cipher like message data rather than written in the clear.
        Absorb(FNonce.Memory() + FIVSeedLen, FSaltLen);
        FisAddingSalt = false;
    }
    FNonce.Burn();
}

void TNoncibleEncryptor::Encrypt(TStream& plaintext)
{
    BeginMessageWork();
    ReadPieces(plaintext, [this](const std::uint8_t* data, std::int64_t count) {
        // The nonce is made only when the first piece of data arrives, so a message that receives
        // no data writes nothing.
        if (FDataCount == 0 && !FisAddingSalt)
            StartMessage();
        Absorb(data, count);
    });
}

void TNoncibleEncryptor::End_Encrypt()
{
    if (FDataCount == 0) {
        Reset();
        return;
    }
    if (!EmitHeldBack("TNoncibleEncryptor.End_Encrypt - Internal marshalling error."))
        StealFinalBlocks();
    Reset();
}

void TNoncibleEncryptor::Reset()
{
    // A codec resets after every message and again before the next: the
    // second finds nothing to burn.
    if (!MessageHeld())
        return;
    ResetMessage();
    ZeroFillStream(FIV);
    FNonce.Burn();
}

bool TNoncibleEncryptor::Retarget(TStream& cipherText)
{
    FCipherText = &cipherText;
    // Both pointers move, so the nonce written by StartMessage and the emitted blocks land in the
    // same new stream.
    FEmissionStream = &cipherText;
    return true;
}

// --- decryptor ---------------------------------------------------------------

TNoncibleDecryptor::TNoncibleDecryptor(IBlockCipherPtr blockCipher, IBlockChainingModelPtr chaining,
                                       const TSymetricKeyPtr& key, TStream& plainText, TOnSetIV onSetIV)
    : TEncryptorDecryptor(std::move(blockCipher), std::move(chaining), key, plainText, false, true),
      FPlainText(&plainText), FOnSetIV(std::move(onSetIV))
{
    FIVSeedLen = IVSeedLength(FBlockLen);
    FSaltLen = AdapterNonceLength - FIVSeedLen;
    if (FSaltLen > 0) {
        // With salt in play, decrypted output goes through the absorber, sized to the salt, before
        // it reaches the plaintext stream.
        FSaltAbsorber = std::make_unique<TDesalinationWriteStream>(FPlainText, FSaltLen);
        FEmissionStream = FSaltAbsorber.get();
    }
}

TNoncibleDecryptor::~TNoncibleDecryptor() = default;

void TNoncibleDecryptor::Decrypt(TStream& ciphertext)
{
    BeginMessageWork();
    ReadPieces(ciphertext, [this](const std::uint8_t* data, std::int64_t count) {
        if (FIVSeedLen > 0) {
            // The nonce comes first: it seeds the initial vector.
            const std::int64_t n = std::min<std::int64_t>(FIVSeedLen, count);
            FIV.Seek(FIV.Size());
            FIV.WriteBuffer(data, n);
            FIVSeedLen -= static_cast<int>(n);
            data += n;
            count -= n;
            // Once every seed byte is in, a short IV is filled by BurnMemory to a whole block, as
            // the encryptor zero-fills its IV.
            if (FIVSeedLen == 0 && FIV.Size() < FBlockLen) {
                const std::int64_t had = FIV.Size();
                FIV.SetSize(FBlockLen);
                BurnMemory(FIV.Memory() + had, static_cast<std::size_t>(FBlockLen - had));
            }
            if (FOnSetIV)
                FOnSetIV(FIV);
        }
        Absorb(data, count);
    });
}

void TNoncibleDecryptor::End_Decrypt()
{
    if (FDataCount == 0) {
        Reset();
        return;
    }
    if (!EmitHeldBack("TNoncibleDecryptor.End_Encrypt - Internal marshalling error."))
        StealFinalBlocks();
    Reset();
}

void TNoncibleDecryptor::Reset()
{
    if (!MessageHeld())
        return; // as a reset left it (or as made)
    ResetMessage();
    FIV.Burn();
    // Restoring the count makes the next message read a fresh nonce before any of its data is
    // decrypted.
    FIVSeedLen = IVSeedLength(FBlockLen);
    if (FSaltAbsorber)
        FSaltAbsorber->SetSaltVolume(FSaltLen);
}

bool TNoncibleDecryptor::Retarget(TStream& plainText)
{
    FPlainText = &plainText;
    if (FSaltAbsorber)
        FSaltAbsorber->SetFreshwaterStream(&plainText);
    else
        FEmissionStream = &plainText;
    return true;
}

} // namespace qm
