#pragma once
#include "core/cipher/CipherInterfaces.h"

#include <openssl/evp.h>

namespace qm {

// An AES key of 128, 192 or 256 bits. It keeps the raw key bytes and, made
// on first need, its expanded round keys: libcrypto contexts keyed once, one
// per use (single blocks, CBC runs, CFB-8 runs, each way), so that every
// block codec made from the key shares one key schedule. Burn wipes both;
// a burned key refuses further use.
class TAESKey : public TSymetricKey {
public:
    enum TUse { kuEncryptBlock, kuDecryptBlock, kuEncryptCBC, kuDecryptCBC, kuEncryptCFB8, kuDecryptCFB8, kuCount };

    // A keyed context and the chaining value it stands at, when known: a
    // run that goes on from there needs no new initial vector.
    struct TKeyedContext {
        EVP_CIPHER_CTX* Context = nullptr;
        std::uint8_t Chain[16] = {};
        bool ChainKnown = false;
    };

    TAESKey(int keySize, TStream& seed); // reads keySize / 8 bytes
    ~TAESKey() override;
    TAESKey(const TAESKey&) = delete;
    TAESKey& operator=(const TAESKey&) = delete;

    void SaveToStream(TStream& stream) const override;
    void Burn() override;
    int KeySize() const { return FKeySize; }
    int Nk() const { return FKeySize / 32; }
    int Nr() const { return Nk() + 6; }
    const std::uint8_t* KeyBytes() const { return FKey.data(); }

    // Throws TCipherError when the key was burned or libcrypto refuses it.
    TKeyedContext& Context(TUse use);

private:
    void FreeContexts();

    int FKeySize;
    TSecureBytes FKey;
    TKeyedContext FContexts[kuCount];
    bool FBurned = false;
};

// One AES key applied to 16-byte blocks through libcrypto's EVP interface,
// singly or in whole chains.
class TAESBlockCodec : public IBlockCodec, public IBlockRunCodec {
public:
    explicit TAESBlockCodec(std::shared_ptr<TAESKey> key);

    void Encrypt_Block(const std::uint8_t* plaintext, std::uint8_t* ciphertext) override;
    void Decrypt_Block(std::uint8_t* plaintext, const std::uint8_t* ciphertext) override;
    void Reset() override {}
    // The round keys belong to the key and are wiped with it.
    void Burn() override {}
    IBlockRunCodec* Runs() override { return this; }

    void Encrypt_CBC(std::uint8_t* chain, const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) override;
    void Decrypt_CBC(std::uint8_t* chain, const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) override;
    void Encrypt_CFB8(std::uint8_t* chain, const std::uint8_t* in, std::uint8_t* out, std::size_t count) override;
    void Decrypt_CFB8(std::uint8_t* chain, const std::uint8_t* in, std::uint8_t* out, std::size_t count) override;

private:
    std::shared_ptr<TAESKey> FKey;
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
