#include "core/cipher/CBC.h"

#include <cstring>

namespace qm {

TCBCLink::TCBCLink(TSymetricKeyPtr key, IBlockCodecPtr cipher, const TMemoryStream& iv, bool forDecryption)
    : TBlockChainLink(std::move(key), std::move(cipher), iv), FHasNextCV(forDecryption)
{
    if (FHasNextCV)
        FNextCV.resize(FCV.size());
}

TCBCLink::~TCBCLink()
{
    BurnBytes(FNextCV);
}

void TCBCLink::Burn()
{
    TBlockChainLink::Burn();
    BurnBytes(FNextCV);
}

void TCBCLink::Wipe()
{
    TBlockChainLink::Wipe();
    BurnMemory(FNextCV.data(), FNextCV.size());
}

void TCBCLink::Assign(const TBlockChainLink& source)
{
    TBlockChainLink::Assign(source);
    const auto& other = static_cast<const TCBCLink&>(source);
    FHasNextCV = other.FHasNextCV;
    FNextCV.assign(other.FNextCV.begin(), other.FNextCV.end());
}

std::unique_ptr<TBlockChainLink> TCBCLink::Clone() const
{
    TMemoryStream cv(FCV.data(), static_cast<std::int64_t>(FCV.size()));
    auto copy = std::make_unique<TCBCLink>(FKey, FCipher, cv, FHasNextCV);
    copy->FNextCV = FNextCV;
    return copy;
}

void TCBCLink::Encrypt_Block(const std::uint8_t* plaintext, std::uint8_t* ciphertext)
{
    const std::size_t n = FCV.size();
    for (std::size_t i = 0; i < n; ++i)
        FCV[i] ^= plaintext[i];
    FCipher->Encrypt_Block(FCV.data(), ciphertext);
    std::memcpy(FCV.data(), ciphertext, n);
}

void TCBCLink::Decrypt_Block(std::uint8_t* plaintext, const std::uint8_t* ciphertext)
{
    const std::size_t n = FCV.size();
    if (FNextCV.size() != n)
        FNextCV.resize(n);
    if (n == 16) { // AES and every other 128-bit block: whole words, no calls
        std::memcpy(FNextCV.data(), ciphertext, 16);
        FCipher->Decrypt_Block(plaintext, FNextCV.data());
        std::uint64_t p[2], cv[2];
        std::memcpy(p, plaintext, 16);
        std::memcpy(cv, FCV.data(), 16);
        p[0] ^= cv[0];
        p[1] ^= cv[1];
        std::memcpy(plaintext, p, 16);
        std::memcpy(FCV.data(), FNextCV.data(), 16);
        BurnMemory(p, sizeof p);
        return;
    }
    std::memcpy(FNextCV.data(), ciphertext, n);
    FCipher->Decrypt_Block(plaintext, FNextCV.data());
    for (std::size_t i = 0; i < n; ++i)
        plaintext[i] ^= FCV[i];
    std::memcpy(FCV.data(), FNextCV.data(), n);
}

void TCBCLink::Encrypt_Blocks(const std::uint8_t* plaintext, std::uint8_t* ciphertext, std::size_t blocks)
{
    if (FRuns)
        FRuns->Encrypt_CBC(FCV.data(), plaintext, ciphertext, blocks);
    else
        TBlockChainLink::Encrypt_Blocks(plaintext, ciphertext, blocks);
}

void TCBCLink::Decrypt_Blocks(std::uint8_t* plaintext, const std::uint8_t* ciphertext, std::size_t blocks)
{
    if (FRuns)
        FRuns->Decrypt_CBC(FCV.data(), ciphertext, plaintext, blocks);
    else
        TBlockChainLink::Decrypt_Blocks(plaintext, ciphertext, blocks);
}

std::unique_ptr<TBlockChainLink> TCBC::Chain_EncryptBlock(const TSymetricKeyPtr& key, const TMemoryStream& iv,
                                                          const IBlockCodecPtr& cipher)
{
    return std::make_unique<TCBCLink>(key, cipher, iv, false);
}

std::unique_ptr<TBlockChainLink> TCBC::Chain_DecryptBlock(const TSymetricKeyPtr& key, const TMemoryStream& iv,
                                                          const IBlockCodecPtr& cipher)
{
    return std::make_unique<TCBCLink>(key, cipher, iv, true);
}

} // namespace qm
