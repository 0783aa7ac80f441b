/*
 * Holds the state every chaining mode shares: the constructor copies the initial vector into the
 * chaining value and asks the codec once for its run interface, Reset and Wipe zero that value in
 * place, and the run methods loop over the per-block or per-byte virtuals, which each mode
 * overrides.
 */
#include "core/cipher/BlockChainLink.h"

namespace qm {

// A null codec leaves FRuns null, and Runs is never called on it.
TBlockChainLink::TBlockChainLink(TSymetricKeyPtr key, IBlockCodecPtr cipher, const TMemoryStream& iv)
    : FKey(std::move(key)), FCV(iv.Bytes()), FCipher(std::move(cipher)),
      FRuns(FCipher ? FCipher->Runs() : nullptr)
{
}

TBlockChainLink::~TBlockChainLink()
{
    BurnBytes(FCV);
}

void TBlockChainLink::Burn()
{
    BurnBytes(FCV);
    FKey.reset();
}

void TBlockChainLink::Wipe()
{
    BurnMemory(FCV.data(), FCV.size());
}

void TBlockChainLink::Assign(const TBlockChainLink& source)
{
    // A copy of the same key and codec (the usual case) keeps its own
    // references rather than take them again.
    if (FKey != source.FKey)
        FKey = source.FKey;
    if (FCipher != source.FCipher)
        FCipher = source.FCipher;
    // FRuns is copied with FCipher so that it points into the codec now held.
    FRuns = source.FRuns;
    FCV.assign(source.FCV.begin(), source.FCV.end());
}

void TBlockChainLink::Reset(const TMemoryStream& iv)
{
    BurnMemory(FCV.data(), FCV.size());
    FCV.assign(iv.Bytes().begin(), iv.Bytes().end());
}

void TBlockChainLink::Encrypt_Blocks(const std::uint8_t* plaintext, std::uint8_t* ciphertext, std::size_t blocks)
{
    // The block stride is the chaining value's length: with 16 bytes, three blocks start at
    // offsets 0, 16 and 32.
    const std::size_t n = FCV.size();
    for (std::size_t i = 0; i < blocks; ++i)
        Encrypt_Block(plaintext + i * n, ciphertext + i * n);
}

void TBlockChainLink::Decrypt_Blocks(std::uint8_t* plaintext, const std::uint8_t* ciphertext, std::size_t blocks)
{
    const std::size_t n = FCV.size();
    for (std::size_t i = 0; i < blocks; ++i)
        Decrypt_Block(plaintext + i * n, ciphertext + i * n);
}

void TBlockChainLink::Encrypt_8bits(const std::uint8_t* plaintext, std::uint8_t* ciphertext, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        Encrypt_8bit(plaintext[i], ciphertext[i]);
}

void TBlockChainLink::Decrypt_8bits(std::uint8_t* plaintext, const std::uint8_t* ciphertext, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        Decrypt_8bit(plaintext[i], ciphertext[i]);
}

} // namespace qm
