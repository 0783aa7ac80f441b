#pragma once
#include "core/cipher/BlockChainLink.h"

namespace qm {

// Electronic codebook state (NIST SP 800-38A, 6.1): every block on its own,
// no chaining value is used.
class TECBLink : public TBlockChainLink {
public:
    TECBLink(TSymetricKeyPtr key, IBlockCodecPtr cipher, const TMemoryStream& iv);
    std::unique_ptr<TBlockChainLink> Clone() const override;
    void Encrypt_Block(const std::uint8_t* plaintext, std::uint8_t* ciphertext) override;
    void Decrypt_Block(std::uint8_t* plaintext, const std::uint8_t* ciphertext) override;
};

// "native.ECB": the chaining mode without an initial vector, so the stream
// adapter runs it without a nonce (and pads the last block). Not among the
// registry's stock modes: nothing in this program selects it, a caller
// registers it.
class TECB : public IBlockChainingModel {
public:
    QString DisplayName() const override { return QStringLiteral("ECB"); }
    QString ProgId() const override { return QStringLiteral("native.ECB"); }
    TAlgorithmicFeatureSet Features() const override
    {
        return {TAlgorithmicFeature::afCryptographicallyWeak, TAlgorithmicFeature::afOpenSourceSoftware};
    }
    QString DefinitionURL() const override
    {
        return QStringLiteral("https://nvlpubs.nist.gov/nistpubs/Legacy/SP/nistspecialpublication800-38a.pdf#6.1");
    }
    QString WikipediaReference() const override
    {
        return QStringLiteral("Block_cipher_modes_of_operation#Electronic_codebook_.28ECB.29");
    }
    std::unique_ptr<TBlockChainLink> Chain_EncryptBlock(const TSymetricKeyPtr& key, const TMemoryStream& iv,
                                                        const IBlockCodecPtr& cipher) override;
    std::unique_ptr<TBlockChainLink> Chain_DecryptBlock(const TSymetricKeyPtr& key, const TMemoryStream& iv,
                                                        const IBlockCodecPtr& cipher) override;
    TChainingFeatureSet ChainingFeatures() const override { return {TChainingFeature::cfNoNounce}; }
};

} // namespace qm
