/*
 * Implements 8-bit cipher feedback. FCV is a shift register one block wide; each byte is XORed
 * with the first byte of the register's block encryption, and the ciphertext byte is then shifted
 * in at the end. Encryption and decryption differ only in which byte is the ciphertext, so both
 * directions build the same link. Byte runs go to the codec's CFB8 operation when FRuns is set.
 */
#include "core/cipher/CFB8Bit.h"

#include <cstring>

namespace qm {

// FCV is already filled by the base constructor here; the empty check keeps size() - 1 from
// wrapping around.
TCFB_8BitLink::TCFB_8BitLink(TSymetricKeyPtr key, IBlockCodecPtr cipher, const TMemoryStream& iv)
    : TBlockChainLink(std::move(key), std::move(cipher), iv), FTemp(FCV.size()),
      FBlockSize_Minus1(FCV.empty() ? 0 : FCV.size() - 1)
{
}

TCFB_8BitLink::~TCFB_8BitLink()
{
    BurnBytes(FTemp);
}

void TCFB_8BitLink::Burn()
{
    TBlockChainLink::Burn();
    BurnMemory(FTemp.data(), FTemp.size());
}

void TCFB_8BitLink::Wipe()
{
    TBlockChainLink::Wipe();
    BurnMemory(FTemp.data(), FTemp.size());
}

void TCFB_8BitLink::Assign(const TBlockChainLink& source)
{
    TBlockChainLink::Assign(source);
    FTemp.assign(FCV.size(), 0); // its own scratch block, as a clone has
    FBlockSize_Minus1 = FCV.empty() ? 0 : FCV.size() - 1;
}

// FTemp is only scratch and is rewritten on every byte, so the copy needs just the register.
std::unique_ptr<TBlockChainLink> TCFB_8BitLink::Clone() const
{
    TMemoryStream cv(FCV.data(), static_cast<std::int64_t>(FCV.size()));
    return std::make_unique<TCFB_8BitLink>(FKey, FCipher, cv);
}

void TCFB_8BitLink::Shift(std::uint8_t cipherByte)
{
    // For a 16-byte block, bytes 1 to 15 move down to 0 to 14 and the new ciphertext byte lands in
    // 15; memmove is used because the ranges overlap.
    std::memmove(FCV.data(), FCV.data() + 1, FBlockSize_Minus1);
    FCV[FBlockSize_Minus1] = cipherByte;
}

void TCFB_8BitLink::Encrypt_8bit(std::uint8_t plaintext, std::uint8_t& ciphertext)
{
    FCipher->Encrypt_Block(FCV.data(), FTemp.data());
    ciphertext = FTemp[0] ^ plaintext;
    Shift(ciphertext);
}

void TCFB_8BitLink::Decrypt_8bit(std::uint8_t& plaintext, std::uint8_t ciphertext)
{
    // Decryption shifts in the received ciphertext byte, which keeps its register equal to the
    // encryptor's.
    FCipher->Encrypt_Block(FCV.data(), FTemp.data());
    plaintext = FTemp[0] ^ ciphertext;
    Shift(ciphertext);
}

void TCFB_8BitLink::Encrypt_8bits(const std::uint8_t* plaintext, std::uint8_t* ciphertext, std::size_t count)
{
    if (FRuns)
        FRuns->Encrypt_CFB8(FCV.data(), plaintext, ciphertext, count);
    else
        TBlockChainLink::Encrypt_8bits(plaintext, ciphertext, count);
}

void TCFB_8BitLink::Decrypt_8bits(std::uint8_t* plaintext, const std::uint8_t* ciphertext, std::size_t count)
{
    if (FRuns)
        FRuns->Decrypt_CFB8(FCV.data(), ciphertext, plaintext, count);
    else
        TBlockChainLink::Decrypt_8bits(plaintext, ciphertext, count);
}

std::unique_ptr<TBlockChainLink> TCFB_8Bit::Chain_EncryptBlock(const TSymetricKeyPtr& key, const TMemoryStream& iv,
                                                               const IBlockCodecPtr& cipher)
{
    return std::make_unique<TCFB_8BitLink>(key, cipher, iv);
}

std::unique_ptr<TBlockChainLink> TCFB_8Bit::Chain_DecryptBlock(const TSymetricKeyPtr& key, const TMemoryStream& iv,
                                                               const IBlockCodecPtr& cipher)
{
    return std::make_unique<TCFB_8BitLink>(key, cipher, iv);
}

} // namespace qm
