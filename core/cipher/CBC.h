/*
 * Declares the CBC chaining link and the model that makes it. The link holds per-message state: it
 * encrypts as FCV ^= plain then E, and decrypts as D then XOR with FCV. The model is a stateless
 * factory that reports the algorithm's names, references and features.
 */
#pragma once
#include "core/cipher/BlockChainLink.h"

namespace qm {

// Cipher-block chaining state (NIST SP 800-38A, 6.2).
class TCBCLink : public TBlockChainLink {
public:
    TCBCLink(TSymetricKeyPtr key, IBlockCodecPtr cipher, const TMemoryStream& iv, bool forDecryption);
    ~TCBCLink() override;
    void Burn() override;
    void Wipe() override;
    std::unique_ptr<TBlockChainLink> Clone() const override;
    void Assign(const TBlockChainLink& source) override;
    // FCV ^= plain; cipher = E(FCV); FCV = cipher.
    void Encrypt_Block(const std::uint8_t* plaintext, std::uint8_t* ciphertext) override;
    // plain = D(cipher) ^ FCV; FCV = cipher.
    void Decrypt_Block(std::uint8_t* plaintext, const std::uint8_t* ciphertext) override;
    void Encrypt_Blocks(const std::uint8_t* plaintext, std::uint8_t* ciphertext, std::size_t blocks) override;
    void Decrypt_Blocks(std::uint8_t* plaintext, const std::uint8_t* ciphertext, std::size_t blocks) override;

private:
    // Records whether the link was made for decryption; Clone passes it on so the copy
    // preallocates the same way.
    bool FHasNextCV;
    // Scratch copy of the last ciphertext block during decryption; Wipe and Burn both clear it.
    TSecureBytes FNextCV;
};

// "native.CBC".
class TCBC : public IBlockChainingModel {
public:
    QString DisplayName() const override { return QStringLiteral("CBC"); }
    QString ProgId() const override { return QStringLiteral("native.CBC"); }
    TAlgorithmicFeatureSet Features() const override
    {
        return {TAlgorithmicFeature::afStar, TAlgorithmicFeature::afOpenSourceSoftware};
    }
    QString DefinitionURL() const override
    {
        return QStringLiteral("https://nvlpubs.nist.gov/nistpubs/Legacy/SP/nistspecialpublication800-38a.pdf#6.2");
    }
    QString WikipediaReference() const override
    {
        return QStringLiteral("Cipher_block_chaining#Cipher-block_chaining_.28CBC.29");
    }
    std::unique_ptr<TBlockChainLink> Chain_EncryptBlock(const TSymetricKeyPtr& key, const TMemoryStream& iv,
                                                        const IBlockCodecPtr& cipher) override;
    std::unique_ptr<TBlockChainLink> Chain_DecryptBlock(const TSymetricKeyPtr& key, const TMemoryStream& iv,
                                                        const IBlockCodecPtr& cipher) override;
    // The empty set means CBC uses an initial vector, produces no key stream and works on whole
    // blocks only.
    TChainingFeatureSet ChainingFeatures() const override { return {}; }
};

} // namespace qm
