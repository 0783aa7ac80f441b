#pragma once
#include "core/cipher/CipherInterfaces.h"

namespace qm {

// "native.StreamToBlock": the stream cipher that runs a block cipher in a
// chaining mode over a stream of bytes of any length. Modes that take an
// initial vector get the nonce road (TNoncibleEncryptor: an 8-byte nonce,
// then a ciphertext exactly as long as the data); modes without one get the
// padded no-nonce road; the OpenSSL compatibility option gives OpenSSL's own
// layout under a given initial vector.
class TStreamToBlock_Adapter : public IStreamCipherEx2 {
public:
    TStreamToBlock_Adapter() = default;
    TStreamToBlock_Adapter(IBlockCipherPtr blockCipher, IBlockChainingModelPtr chaining,
                           TSymetricEncryptionOptionSet options, TOnSetIV onSetIV);

    QString DisplayName() const override;
    QString ProgId() const override { return QStringLiteral("native.StreamToBlock"); }
    TAlgorithmicFeatureSet Features() const override;
    QString DefinitionURL() const override { return {}; }
    QString WikipediaReference() const override { return {}; }

    TSymetricKeyPtr GenerateKey(TStream& seed) override;
    TSymetricKeyPtr LoadKeyFromStream(TStream* store) override;
    int SeedByteSize() const override;
    IStreamCipherPtr Parameterize(const IBlockCipherSelector* params) override;
    std::unique_ptr<IStreamEncryptor> Start_Encrypt(const TSymetricKeyPtr& key, TStream& cipherText) override;
    std::unique_ptr<IStreamDecryptor> Start_Decrypt(const TSymetricKeyPtr& key, TStream& plainText) override;
    // Only with the OpenSSL compatibility option; iv is one block.
    std::unique_ptr<IStreamEncryptor> Start_Encrypt(const TSymetricKeyPtr& key, TStream& cipherText,
                                                    const TMemoryStream& iv) override;
    std::unique_ptr<IStreamDecryptor> Start_Decrypt(const TSymetricKeyPtr& key, TStream& plainText,
                                                    const TMemoryStream& iv) override;

    IBlockCipherPtr BlockCipher() const { return FBlockCipher; }
    IBlockChainingModelPtr Chaining() const { return FChaining; }

private:
    bool IsCompatible() const;
    bool HasNoNonce() const;
    // Throws unless a block cipher and a chaining mode are set, and for an
    // explicit initial vector unless it is one block.
    void CheckStart(const char* operation, const TMemoryStream* iv) const;

    IBlockCipherPtr FBlockCipher;
    IBlockChainingModelPtr FChaining;
    TSymetricEncryptionOptionSet FAdvancedOptions;
    TOnSetIV FOnSetIV;
};

} // namespace qm
