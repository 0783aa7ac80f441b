#include "core/cipher/AES.h"
#include "core/cipher/CipherError.h"

namespace qm {
namespace {

const EVP_CIPHER* EcbCipher(int keySize)
{
    switch (keySize) {
    case 128: return EVP_aes_128_ecb();
    case 192: return EVP_aes_192_ecb();
    default: return EVP_aes_256_ecb();
    }
}

} // namespace

TAESKey::TAESKey(int keySize, TStream& seed)
    : FKeySize(keySize), FKey(static_cast<std::size_t>(keySize / 8))
{
    if (seed.Read(FKey.data(), static_cast<std::int64_t>(FKey.size())) != static_cast<std::int64_t>(FKey.size())) {
        Burn();
        throw TCipherError("TAESKey.Create - Stream read error.");
    }
}

void TAESKey::SaveToStream(TStream& stream) const
{
    stream.WriteBuffer(FKey.data(), static_cast<std::int64_t>(FKey.size()));
}

void TAESKey::Burn()
{
    BurnMemory(FKey.data(), FKey.size());
}

TAESBlockCodec::TAESBlockCodec(std::shared_ptr<TAESKey> key) : FKey(std::move(key)) {}

TAESBlockCodec::~TAESBlockCodec()
{
    Burn();
}

EVP_CIPHER_CTX* TAESBlockCodec::Context(bool encrypt)
{
    EVP_CIPHER_CTX*& ctx = encrypt ? FEncrypt : FDecrypt;
    if (ctx)
        return ctx;
    ctx = EVP_CIPHER_CTX_new();
    if (!ctx)
        throw TCipherError("TAESBlockCodec.Create - Out of memory.");
    const int ok = encrypt ? EVP_EncryptInit_ex(ctx, EcbCipher(FKey->KeySize()), nullptr, FKey->KeyBytes(), nullptr)
                           : EVP_DecryptInit_ex(ctx, EcbCipher(FKey->KeySize()), nullptr, FKey->KeyBytes(), nullptr);
    if (ok != 1 || EVP_CIPHER_CTX_set_padding(ctx, 0) != 1) {
        EVP_CIPHER_CTX_free(ctx);
        ctx = nullptr;
        throw TCipherError("TAESBlockCodec.Create - The AES key could not be set.");
    }
    return ctx;
}

void TAESBlockCodec::Encrypt_Block(const std::uint8_t* plaintext, std::uint8_t* ciphertext)
{
    int outLen = 0;
    if (EVP_EncryptUpdate(Context(true), ciphertext, &outLen, plaintext, 16) != 1 || outLen != 16)
        throw TCipherError("TAESBlockCodec.Encrypt_Block - The block could not be encrypted.");
}

void TAESBlockCodec::Decrypt_Block(std::uint8_t* plaintext, const std::uint8_t* ciphertext)
{
    int outLen = 0;
    if (EVP_DecryptUpdate(Context(false), plaintext, &outLen, ciphertext, 16) != 1 || outLen != 16)
        throw TCipherError("TAESBlockCodec.Decrypt_Block - The block could not be decrypted.");
}

void TAESBlockCodec::Burn()
{
    // Freeing a context wipes its expanded key.
    EVP_CIPHER_CTX_free(FEncrypt);
    EVP_CIPHER_CTX_free(FDecrypt);
    FEncrypt = nullptr;
    FDecrypt = nullptr;
}

TAES::TAES(int keySize) : FKeySize(keySize)
{
    if (keySize != 128 && keySize != 192 && keySize != 256)
        throw TCipherError("Invalid key size for AES.");
}

QString TAES::DisplayName() const { return QStringLiteral("AES-%1").arg(FKeySize); }
QString TAES::ProgId() const { return QStringLiteral("native.AES-%1").arg(FKeySize); }

TAlgorithmicFeatureSet TAES::Features() const
{
    TAlgorithmicFeatureSet f{TAlgorithmicFeature::afOpenSourceSoftware, TAlgorithmicFeature::afDisplayNameOnKeySize};
    if (FKeySize == 256)
        f.Include(TAlgorithmicFeature::afStar);
    return f;
}

QString TAES::DefinitionURL() const
{
    return QStringLiteral("https://nvlpubs.nist.gov/nistpubs/FIPS/NIST.FIPS.197.pdf");
}

QString TAES::WikipediaReference() const { return QStringLiteral("Advanced_Encryption_Standard"); }

TSymetricKeyPtr TAES::GenerateKey(TStream& seed)
{
    return std::make_shared<TAESKey>(FKeySize, seed);
}

TSymetricKeyPtr TAES::LoadKeyFromStream(TStream& store)
{
    return std::make_shared<TAESKey>(FKeySize, store);
}

IBlockCodecPtr TAES::MakeBlockCodec(const TSymetricKeyPtr& key)
{
    auto aesKey = std::dynamic_pointer_cast<TAESKey>(key);
    if (!aesKey || aesKey->KeySize() != FKeySize)
        throw TCipherError("TAES.MakeBlockCodec - The key is not an AES key of this size.");
    return std::make_shared<TAESBlockCodec>(std::move(aesKey));
}

// The example vectors of FIPS 197, Appendix C.
QString TAES::SelfTest_Key() const
{
    switch (FKeySize) {
    case 128: return QStringLiteral("000102030405060708090a0b0c0d0e0f");
    case 192: return QStringLiteral("000102030405060708090a0b0c0d0e0f1011121314151617");
    default: return QStringLiteral("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    }
}

QString TAES::SelfTest_Plaintext() const { return QStringLiteral("00112233445566778899aabbccddeeff"); }

QString TAES::SelfTest_Ciphertext() const
{
    switch (FKeySize) {
    case 128: return QStringLiteral("69c4e0d86a7b0430d8cdb78070b4c55a");
    case 192: return QStringLiteral("dda97ca4864cdfe06eaf70a0ec0d7191");
    default: return QStringLiteral("8ea2b7ca516745bfeafc49904b496089");
    }
}

} // namespace qm
