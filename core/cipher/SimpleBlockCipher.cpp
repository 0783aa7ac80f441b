/*
 * Binds a raw key to a simple block cipher so that it can be used as a block codec. GenerateKey
 * and LoadKeyFromStream both read exactly SeedByteSize bytes into a TSimpleBlockKey.
 * MakeBlockCodec checks the key's class and length, then pairs the key with a shared pointer to
 * the cipher. The resulting codec passes each block to the cipher's virtual EncryptBlock and
 * DecryptBlock together with the key bytes. The cipher must itself be held by a shared_ptr,
 * because the codec keeps it alive through weak_from_this.
 */
#include "core/cipher/SimpleBlockCipher.h"
#include "core/cipher/CipherError.h"

namespace qm {
namespace {

// A key bound to its simple block cipher.
class TSimpleBlockCodec : public IBlockCodec {
public:
    // The codec shares ownership of both the cipher and the key, so both stay alive for as long as
    // the codec lives.
    TSimpleBlockCodec(std::shared_ptr<const TSimpleBlockCipher> cipher, std::shared_ptr<TSimpleBlockKey> key)
        : FCipher(std::move(cipher)), FKey(std::move(key))
    {
    }
    void Encrypt_Block(const std::uint8_t* plaintext, std::uint8_t* ciphertext) override
    {
        FCipher->EncryptBlock(FKey->Bytes(), plaintext, ciphertext);
    }
    void Decrypt_Block(std::uint8_t* plaintext, const std::uint8_t* ciphertext) override
    {
        FCipher->DecryptBlock(FKey->Bytes(), plaintext, ciphertext);
    }
    // Nothing is carried from one block to the next, so there is no state to reset.
    void Reset() override {}
    // The key belongs to the codec's owner and is wiped with it.
    void Burn() override {}

private:
    std::shared_ptr<const TSimpleBlockCipher> FCipher;
    std::shared_ptr<TSimpleBlockKey> FKey;
};

} // namespace

TSimpleBlockKey::TSimpleBlockKey(TStream& seed, int seedBytes) : FBytes(static_cast<std::size_t>(seedBytes))
{
    // When a constructor throws, the class destructor does not run. The bytes read so far are
    // therefore wiped here before the exception leaves.
    if (seed.Read(FBytes.data(), seedBytes) != seedBytes) {
        Burn();
        throw TCipherError("TSimpleBlockKey.Create - Stream read error.");
    }
}

void TSimpleBlockKey::SaveToStream(TStream& stream) const
{
    // Writes the bare key bytes with no header, so reading back exactly SeedByteSize bytes
    // restores the key.
    stream.WriteBuffer(FBytes.data(), static_cast<std::int64_t>(FBytes.size()));
}

TSimpleBlockCipher::TSimpleBlockCipher(QString progId, QString displayName, TAlgorithmicFeatureSet features,
                                       int blockSizeInBytes)
    : FProgId(std::move(progId)), FDisplayName(std::move(displayName)), FFeatures(features),
      FBlockSize(blockSizeInBytes)
{
    // The size is given in bytes; BlockSize reports eight times this value in bits, so 16 gives
    // 128.
    if (blockSizeInBytes < 1)
        throw TCipherError("TSimpleBlockCipher.Create - The block size must be at least one byte.");
}

TSymetricKeyPtr TSimpleBlockCipher::GenerateKey(TStream& seed)
{
    return std::make_shared<TSimpleBlockKey>(seed, SeedByteSize());
}

TSymetricKeyPtr TSimpleBlockCipher::LoadKeyFromStream(TStream& store)
{
    return std::make_shared<TSimpleBlockKey>(store, SeedByteSize());
}

IBlockCodecPtr TSimpleBlockCipher::MakeBlockCodec(const TSymetricKeyPtr& key)
{
    auto simpleKey = std::dynamic_pointer_cast<TSimpleBlockKey>(key);
    // Rejects keys of another class and keys of the wrong length. For example, a key loaded for a
    // cipher with a different seed size fails here rather than during block work.
    if (!simpleKey || static_cast<int>(simpleKey->Bytes().size()) != SeedByteSize())
        throw TCipherError("TSimpleBlockCipher.MakeBlockCodec - The key is not a key of this cipher.");
    // The lock succeeds only when the cipher is owned by a shared_ptr. A cipher on the stack or
    // held in a unique_ptr gives an empty pointer.
    std::shared_ptr<const TSimpleBlockCipher> self = weak_from_this().lock();
    if (!self)
        throw TCipherError("TSimpleBlockCipher.MakeBlockCodec - The cipher is not shared.");
    return std::make_shared<TSimpleBlockCodec>(std::move(self), std::move(simpleKey));
}

} // namespace qm
