#pragma once
#include "core/cipher/CipherInterfaces.h"

#include <openssl/evp.h>

namespace qm {

// An AES key of 128, 192 or 256 bits. The round keys are expanded by the
// block codec (libcrypto's AES) and wiped there; this object keeps the raw
// key bytes and wipes them when burned or destroyed.
class TAESKey : public TSymetricKey {
public:
    TAESKey(int keySize, TStream& seed); // reads keySize / 8 bytes
    ~TAESKey() override { Burn(); }
    void SaveToStream(TStream& stream) const override;
    void Burn() override;
    int KeySize() const { return FKeySize; }
    int Nk() const { return FKeySize / 32; }
    int Nr() const { return Nk() + 6; }
    const std::uint8_t* KeyBytes() const { return FKey.data(); }

private:
    int FKeySize;
    TSecureBytes FKey;
};

// One AES key applied to single 16-byte blocks through libcrypto's EVP
// interface (ECB, no padding: one block in, one block out).
class TAESBlockCodec : public IBlockCodec {
public:
    explicit TAESBlockCodec(std::shared_ptr<TAESKey> key);
    ~TAESBlockCodec() override;
    TAESBlockCodec(const TAESBlockCodec&) = delete;
    TAESBlockCodec& operator=(const TAESBlockCodec&) = delete;

    void Encrypt_Block(const std::uint8_t* plaintext, std::uint8_t* ciphertext) override;
    void Decrypt_Block(std::uint8_t* plaintext, const std::uint8_t* ciphertext) override;
    void Reset() override {}
    void Burn() override;

private:
    EVP_CIPHER_CTX* Context(bool encrypt);

    std::shared_ptr<TAESKey> FKey;
    EVP_CIPHER_CTX* FEncrypt = nullptr;
    EVP_CIPHER_CTX* FDecrypt = nullptr;
};

// The AES block cipher (FIPS 197), "native.AES-128", "native.AES-192" and
// "native.AES-256".
class TAES : public IBlockCipher {
public:
    explicit TAES(int keySize); // throws "Invalid key size for AES."

    QString DisplayName() const override;
    QString ProgId() const override;
    TAlgorithmicFeatureSet Features() const override;
    QString DefinitionURL() const override;
    QString WikipediaReference() const override;

    TSymetricKeyPtr GenerateKey(TStream& seed) override;
    TSymetricKeyPtr LoadKeyFromStream(TStream& store) override;
    int BlockSize() const override { return 128; }
    int KeySize() const override { return FKeySize; }
    int SeedByteSize() const override { return FKeySize / 8; }
    IBlockCodecPtr MakeBlockCodec(const TSymetricKeyPtr& key) override;
    QString SelfTest_Key() const override;
    QString SelfTest_Plaintext() const override;
    QString SelfTest_Ciphertext() const override;

private:
    int FKeySize;
};

} // namespace qm
