#pragma once
#include "core/cipher/CipherInterfaces.h"

#include <typeinfo>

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
    // Zeroes the chaining values and scratch blocks, keeping the key and the
    // codec, so that Reset can start the state again for another message.
    virtual void Wipe();
    virtual void Reset(const TMemoryStream& iv);
    // A new state of the same kind with the same key and codec and a copy
    // of the chaining value.
    virtual std::unique_ptr<TBlockChainLink> Clone() const = 0;
    // Whether the other state is of this kind, so that Assign can copy it.
    bool SameKind(const TBlockChainLink& other) const { return typeid(*this) == typeid(other); }
    // Becomes what Clone of the source would give (a state of the same kind).
    virtual void Assign(const TBlockChainLink& source);
    virtual void Encrypt_Block(const std::uint8_t* plaintext, std::uint8_t* ciphertext) = 0;
    virtual void Decrypt_Block(std::uint8_t* plaintext, const std::uint8_t* ciphertext) = 0;
    // Byte-wise modes; the byte passes unchanged in the others.
    virtual void Encrypt_8bit(std::uint8_t plaintext, std::uint8_t& ciphertext) { ciphertext = plaintext; }
    virtual void Decrypt_8bit(std::uint8_t& plaintext, std::uint8_t ciphertext) { plaintext = ciphertext; }
    // Runs of whole blocks, or of bytes in the byte-wise modes, with the same
    // result as one call per block or byte; in and out may be the same memory.
    virtual void Encrypt_Blocks(const std::uint8_t* plaintext, std::uint8_t* ciphertext, std::size_t blocks);
    virtual void Decrypt_Blocks(std::uint8_t* plaintext, const std::uint8_t* ciphertext, std::size_t blocks);
    virtual void Encrypt_8bits(const std::uint8_t* plaintext, std::uint8_t* ciphertext, std::size_t count);
    virtual void Decrypt_8bits(std::uint8_t* plaintext, const std::uint8_t* ciphertext, std::size_t count);

    const TSecureBytes& ChainingValue() const { return FCV; }

protected:
    TSymetricKeyPtr FKey;
    TSecureBytes FCV;
    IBlockCodecPtr FCipher;
    IBlockRunCodec* FRuns; // FCipher when it runs whole chains itself, else null
};

} // namespace qm
