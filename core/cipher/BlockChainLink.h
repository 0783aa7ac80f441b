#pragma once
#include "core/cipher/CipherInterfaces.h"

namespace qm {

// The running state of one chaining mode over one key: the chaining value
// (a copy of the initial vector at the start) and the block codec.
class TBlockChainLink {
public:
    TBlockChainLink(TSymetricKeyPtr key, IBlockCodecPtr cipher, const TMemoryStream& iv);
    virtual ~TBlockChainLink();
    TBlockChainLink(const TBlockChainLink&) = delete;
    TBlockChainLink& operator=(const TBlockChainLink&) = delete;

    // Zeroes and empties the chaining value and forgets the key.
    virtual void Burn();
    virtual void Reset(const TMemoryStream& iv);
    // A new state of the same kind with the same key and codec and a copy
    // of the chaining value.
    virtual std::unique_ptr<TBlockChainLink> Clone() const = 0;
    virtual void Encrypt_Block(const std::uint8_t* plaintext, std::uint8_t* ciphertext) = 0;
    virtual void Decrypt_Block(std::uint8_t* plaintext, const std::uint8_t* ciphertext) = 0;
    // Byte-wise modes; the byte passes unchanged in the others.
    virtual void Encrypt_8bit(std::uint8_t plaintext, std::uint8_t& ciphertext) { ciphertext = plaintext; }
    virtual void Decrypt_8bit(std::uint8_t& plaintext, std::uint8_t ciphertext) { plaintext = ciphertext; }

    const TSecureBytes& ChainingValue() const { return FCV; }

protected:
    TSymetricKeyPtr FKey;
    TSecureBytes FCV;
    IBlockCodecPtr FCipher;
};

} // namespace qm
