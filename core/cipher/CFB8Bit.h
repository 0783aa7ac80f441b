/*
 * Declares the 8-bit cipher feedback link and its factory model. The link ignores block calls and
 * is driven through its byte methods, which share the register FCV and the scratch block FTemp.
 * The constructor and Assign both derive FBlockSize_Minus1 from the register size, so they must be
 * kept in step. The model marks the mode as a byte-wise key stream through cfKeyStream and cf8bit.
 */
#pragma once
#include "core/cipher/BlockChainLink.h"

namespace qm {

// 8-bit cipher feedback state (NIST SP 800-38A, 6.3 with s = 8). Both
// directions use the block encryption.
class TCFB_8BitLink : public TBlockChainLink {
public:
    TCFB_8BitLink(TSymetricKeyPtr key, IBlockCodecPtr cipher, const TMemoryStream& iv);
    ~TCFB_8BitLink() override;
    void Burn() override;
    void Wipe() override;
    std::unique_ptr<TBlockChainLink> Clone() const override;
    void Assign(const TBlockChainLink& source) override;
    // The adapter drives this mode byte by byte.
    void Encrypt_Block(const std::uint8_t*, std::uint8_t*) override {}
    void Decrypt_Block(std::uint8_t*, const std::uint8_t*) override {}
    // Each call costs one whole block encryption to produce one byte.
    void Encrypt_8bit(std::uint8_t plaintext, std::uint8_t& ciphertext) override;
    void Decrypt_8bit(std::uint8_t& plaintext, std::uint8_t ciphertext) override;
    void Encrypt_8bits(const std::uint8_t* plaintext, std::uint8_t* ciphertext, std::size_t count) override;
    void Decrypt_8bits(std::uint8_t* plaintext, const std::uint8_t* ciphertext, std::size_t count) override;

private:
    // Drops the oldest register byte and appends cipherByte.
    void Shift(std::uint8_t cipherByte);

    // Receives the block encryption of the register; only its first byte is used.
    TSecureBytes FTemp;
    // Index of the register's last byte: 15 for a 16-byte block, 0 for an empty one.
    std::size_t FBlockSize_Minus1;
};

// "native.CFB-8bit".
class TCFB_8Bit : public IBlockChainingModel {
public:
    QString DisplayName() const override { return QStringLiteral("CFB 8-bit"); }
    QString ProgId() const override { return QStringLiteral("native.CFB-8bit"); }
    TAlgorithmicFeatureSet Features() const override { return {TAlgorithmicFeature::afOpenSourceSoftware}; }
    QString DefinitionURL() const override
    {
        return QStringLiteral("https://nvlpubs.nist.gov/nistpubs/Legacy/SP/nistspecialpublication800-38a.pdf#6.3");
    }
    QString WikipediaReference() const override
    {
        return QStringLiteral("Block_cipher_modes_of_operation#Cipher_feedback_.28CFB.29");
    }
    std::unique_ptr<TBlockChainLink> Chain_EncryptBlock(const TSymetricKeyPtr& key, const TMemoryStream& iv,
                                                        const IBlockCodecPtr& cipher) override;
    std::unique_ptr<TBlockChainLink> Chain_DecryptBlock(const TSymetricKeyPtr& key, const TMemoryStream& iv,
                                                        const IBlockCodecPtr& cipher) override;
    TChainingFeatureSet ChainingFeatures() const override
    {
        return {TChainingFeature::cfKeyStream, TChainingFeature::cf8bit};
    }
};

} // namespace qm
