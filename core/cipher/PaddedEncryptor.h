#pragma once
#include "core/cipher/EncryptorDecryptor.h"

namespace qm {

// How the last block of a message under a block mode is completed.
enum class TBlockPadding {
    bpMarker, // the byte 0x80, then zeros to the block boundary; an empty message stays empty
    bpCount,  // n bytes of value n, n = 1 to the block length (as OpenSSL pads)
};

// The roads without a nonce: the initial vector is given (or all zeros), the
// chaining state is made at once and blocks are emitted as soon as they fill.
// At the end of a message under a block mode the last block is padded (a
// whole block of padding when the data ended on a boundary); under a
// key-stream mode the partial block is emitted unpadded.
class TPaddedEncryptor : public TEncryptorDecryptor, public IStreamEncryptor {
public:
    // iv: one block, or null for an all-zero initial vector.
    TPaddedEncryptor(IBlockCipherPtr blockCipher, IBlockChainingModelPtr chaining, const TSymetricKeyPtr& key,
                     TStream& cipherText, const TMemoryStream* iv, TOnSetIV onSetIV, TBlockPadding padding);
    ~TPaddedEncryptor() override;
    void Encrypt(TStream& plaintext) override;
    void End_Encrypt() override;
    void Reset() override;

private:
    TBlockPadding FPadding;
};

// The mirror: one block is held back; at the end under a block mode the data
// must be whole blocks and the last one is decrypted and its padding taken
// off. Data that cannot have come from the encryptor (a partial block, no
// block at all where padding is due, or padding that does not read as the
// encryptor writes it) is refused with "Invalid ciphertext - block padding
// is corrupted.", and nothing of the last block is written.
class TPaddedDecryptor : public TEncryptorDecryptor, public IStreamDecryptor {
public:
    TPaddedDecryptor(IBlockCipherPtr blockCipher, IBlockChainingModelPtr chaining, const TSymetricKeyPtr& key,
                     TStream& plainText, const TMemoryStream* iv, TOnSetIV onSetIV, TBlockPadding padding);
    ~TPaddedDecryptor() override;
    void Decrypt(TStream& ciphertext) override;
    void End_Decrypt() override;
    void Reset() override;

private:
    // Bytes of the decrypted last block before its padding, or -1.
    int Unpadded(const std::uint8_t* block) const;

    TBlockPadding FPadding;
};

// For the modes without an initial vector (cfNoNounce): all zeros, marker
// padding.
class TNoNonceEncryptor : public TPaddedEncryptor {
public:
    TNoNonceEncryptor(IBlockCipherPtr blockCipher, IBlockChainingModelPtr chaining, const TSymetricKeyPtr& key,
                      TStream& cipherText, TOnSetIV onSetIV);
};

class TNoNonceDecryptor : public TPaddedDecryptor {
public:
    TNoNonceDecryptor(IBlockCipherPtr blockCipher, IBlockChainingModelPtr chaining, const TSymetricKeyPtr& key,
                      TStream& plainText, TOnSetIV onSetIV);
};

// OpenSSL's own layout: the given initial vector (all zeros without one),
// no nonce, padding of n bytes of value n.
class TOpenSSLCompatEncryptor : public TPaddedEncryptor {
public:
    TOpenSSLCompatEncryptor(IBlockCipherPtr blockCipher, IBlockChainingModelPtr chaining, const TSymetricKeyPtr& key,
                            TStream& cipherText, const TMemoryStream* iv, TOnSetIV onSetIV);
};

class TOpenSSLCompatDecryptor : public TPaddedDecryptor {
public:
    TOpenSSLCompatDecryptor(IBlockCipherPtr blockCipher, IBlockChainingModelPtr chaining, const TSymetricKeyPtr& key,
                            TStream& plainText, const TMemoryStream* iv, TOnSetIV onSetIV);
};

} // namespace qm
