#pragma once
#include "core/cipher/CipherInterfaces.h"

namespace qm {

// The raw key of a simple block cipher: its seed bytes as they came.
class TSimpleBlockKey : public TSymetricKey {
public:
    TSimpleBlockKey(TStream& seed, int seedBytes); // throws when the stream holds fewer
    ~TSimpleBlockKey() override { Burn(); }
    void SaveToStream(TStream& stream) const override;
    void Burn() override { BurnMemory(FBytes.data(), FBytes.size()); }
    const TSecureBytes& Bytes() const { return FBytes; }

private:
    TSecureBytes FBytes;
};

// A block cipher given by a plain transform of one block under a raw key,
// as TCryptographicLibrary::RegisterSimpleBlockTransform makes and registers
// one: a derived class gives the two transforms (and the seed size, when
// the key is not one block long); the identity, the display name, the
// features and the block size are the registration's. It publishes no test
// vector.
class TSimpleBlockCipher : public IBlockCipher, public std::enable_shared_from_this<TSimpleBlockCipher> {
public:
    TSimpleBlockCipher(QString progId, QString displayName, TAlgorithmicFeatureSet features, int blockSizeInBytes);

    QString DisplayName() const override { return FDisplayName; }
    QString ProgId() const override { return FProgId; }
    TAlgorithmicFeatureSet Features() const override { return FFeatures; }
    QString DefinitionURL() const override { return {}; }
    QString WikipediaReference() const override { return {}; }

    TSymetricKeyPtr GenerateKey(TStream& seed) override;
    TSymetricKeyPtr LoadKeyFromStream(TStream& store) override;
    int BlockSize() const override { return 8 * FBlockSize; }
    int KeySize() const override { return 8 * SeedByteSize(); }
    // Bytes of a key: one block unless a derived class says otherwise.
    int SeedByteSize() const override { return FBlockSize; }
    IBlockCodecPtr MakeBlockCodec(const TSymetricKeyPtr& key) override;
    QString SelfTest_Key() const override { return {}; }
    QString SelfTest_Plaintext() const override { return {}; }
    QString SelfTest_Ciphertext() const override { return {}; }

    // One block (BlockSize() / 8 bytes) each way under the key's bytes.
    virtual void EncryptBlock(const TSecureBytes& key, const std::uint8_t* plaintext,
                              std::uint8_t* ciphertext) const = 0;
    virtual void DecryptBlock(const TSecureBytes& key, std::uint8_t* plaintext,
                              const std::uint8_t* ciphertext) const = 0;

private:
    QString FProgId;
    QString FDisplayName;
    TAlgorithmicFeatureSet FFeatures;
    int FBlockSize;
};

} // namespace qm
