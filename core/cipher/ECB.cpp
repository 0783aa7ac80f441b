/*
 * Electronic codebook: each link hands every block straight to the block codec, so a block's
 * output depends only on the key and that block. TECB builds the same kind of link for both
 * directions, and the caller picks the direction by calling Encrypt_Block or Decrypt_Block.
 */
#include "core/cipher/ECB.h"

namespace qm {

TECBLink::TECBLink(TSymetricKeyPtr key, IBlockCodecPtr cipher, const TMemoryStream& iv)
    : TBlockChainLink(std::move(key), std::move(cipher), iv)
{
}

std::unique_ptr<TBlockChainLink> TECBLink::Clone() const
{
    // The clone is built from the current chaining bytes, though ECB blocks never read them.
    TMemoryStream cv(FCV.data(), static_cast<std::int64_t>(FCV.size()));
    return std::make_unique<TECBLink>(FKey, FCipher, cv);
}

void TECBLink::Encrypt_Block(const std::uint8_t* plaintext, std::uint8_t* ciphertext)
{
    FCipher->Encrypt_Block(plaintext, ciphertext);
}

void TECBLink::Decrypt_Block(std::uint8_t* plaintext, const std::uint8_t* ciphertext)
{
    FCipher->Decrypt_Block(plaintext, ciphertext);
}

std::unique_ptr<TBlockChainLink> TECB::Chain_EncryptBlock(const TSymetricKeyPtr& key, const TMemoryStream& iv,
                                                          const IBlockCodecPtr& cipher)
{
    return std::make_unique<TECBLink>(key, cipher, iv);
}

std::unique_ptr<TBlockChainLink> TECB::Chain_DecryptBlock(const TSymetricKeyPtr& key, const TMemoryStream& iv,
                                                          const IBlockCodecPtr& cipher)
{
    // Same link as for encryption; the direction is chosen per block by the caller.
    return std::make_unique<TECBLink>(key, cipher, iv);
}

} // namespace qm
