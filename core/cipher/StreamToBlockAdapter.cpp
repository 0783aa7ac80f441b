/*
 * Presents a block cipher in a chaining mode as a stream cipher. A default instance holds no
 * algorithms. Parameterize builds a new instance from a selector's block cipher, chaining mode,
 * options and initial-vector handler, and only such an instance can start an operation. Key
 * generation, key loading and the seed size go to the block cipher. Each start chooses its
 * encryptor or decryptor from the OpenSSL compatibility option and from whether the chaining mode
 * has no nonce.
 */
#include "core/cipher/StreamToBlockAdapter.h"
#include "core/cipher/CipherError.h"
#include "core/cipher/NoncibleEncryptor.h"
#include "core/cipher/PaddedEncryptor.h"

namespace qm {
namespace {

constexpr const char* CompatibilityNeedsIV = "OpenSSL Compability mode requires an explicit IV (except ECB mode).";

} // namespace

TStreamToBlock_Adapter::TStreamToBlock_Adapter(IBlockCipherPtr blockCipher, IBlockChainingModelPtr chaining,
                                               TSymetricEncryptionOptionSet options, TOnSetIV onSetIV)
    : FBlockCipher(std::move(blockCipher)), FChaining(std::move(chaining)), FAdvancedOptions(options),
      FOnSetIV(std::move(onSetIV))
{
}

QString TStreamToBlock_Adapter::DisplayName() const
{
    return FBlockCipher ? FBlockCipher->DisplayName() : QStringLiteral("Block mode");
}

// The same set is returned whatever block cipher or chaining mode is held.
TAlgorithmicFeatureSet TStreamToBlock_Adapter::Features() const
{
    return {TAlgorithmicFeature::afStar, TAlgorithmicFeature::afOpenSourceSoftware,
            TAlgorithmicFeature::afBlockAdapter, TAlgorithmicFeature::afDoesNotNeedSalt};
}

// Until a block cipher is set, the key operations answer null and the seed size -1.
TSymetricKeyPtr TStreamToBlock_Adapter::GenerateKey(TStream& seed)
{
    return FBlockCipher ? FBlockCipher->GenerateKey(seed) : nullptr;
}

TSymetricKeyPtr TStreamToBlock_Adapter::LoadKeyFromStream(TStream* store)
{
    return FBlockCipher && store ? FBlockCipher->LoadKeyFromStream(*store) : nullptr;
}

int TStreamToBlock_Adapter::SeedByteSize() const
{
    return FBlockCipher ? FBlockCipher->SeedByteSize() : -1;
}

IStreamCipherPtr TStreamToBlock_Adapter::Parameterize(const IBlockCipherSelector* params)
{
    // An instance that already holds both algorithms is not parameterized again and yields null.
    // So do a missing selector and a selector that chooses neither algorithm. When only one is
    // chosen, the new instance is still made, and its starts throw for the missing one.
    if (FBlockCipher && FChaining)
        return nullptr;
    if (!params)
        return nullptr;
    IBlockCipherPtr cipher = params->GetBlockCipher();
    IBlockChainingModelPtr chaining = params->GetChainMode();
    if (!cipher && !chaining)
        return nullptr;
    TOnSetIV onSetIV;
    // The handler is copied out when the selector has one; otherwise onSetIV stays empty.
    params->hasOnSetIVHandler(onSetIV);
    return std::make_shared<TStreamToBlock_Adapter>(std::move(cipher), std::move(chaining),
                                                    params->GetAdvancedOptions2(), std::move(onSetIV));
}

bool TStreamToBlock_Adapter::IsCompatible() const
{
    return FAdvancedOptions.Has(TSymetricEncryptionOption::optOpenSSL_CompatibilityMode);
}

// This dereferences the chaining mode, so it is called only after CheckStart has confirmed that
// one is set.
bool TStreamToBlock_Adapter::HasNoNonce() const
{
    return FChaining->ChainingFeatures().Has(TChainingFeature::cfNoNounce);
}

void TStreamToBlock_Adapter::CheckStart(const char* operation, const TMemoryStream* iv) const
{
    if (!FBlockCipher || !FChaining)
        throw TCipherError(
            QStringLiteral("TStreamToBlock_Adapter.%1 - Algorithms not set.").arg(QLatin1String(operation)));
    // The block size is divided by 8, so a BlockSize() of 128 needs a 16-byte vector.
    if (iv && iv->Size() != FBlockCipher->BlockSize() / 8)
        throw TCipherError(QStringLiteral("TStreamToBlock_Adapter.%1 - The initial vector must be one block.")
                               .arg(QLatin1String(operation)));
}

std::unique_ptr<IStreamEncryptor> TStreamToBlock_Adapter::Start_Encrypt(const TSymetricKeyPtr& key,
                                                                        TStream& cipherText)
{
    CheckStart("Start_Encrypt", nullptr);
    // Without an explicit vector, compatibility mode accepts only a chaining mode flagged as
    // having no nonce, and its encryptor gets no vector. Outside that mode, the same flag picks
    // the no-nonce encryptor or the nonce encryptor.
    if (IsCompatible()) {
        if (!HasNoNonce())
            throw TCipherError(CompatibilityNeedsIV);
        return std::make_unique<TOpenSSLCompatEncryptor>(FBlockCipher, FChaining, key, cipherText, nullptr, FOnSetIV);
    }
    if (HasNoNonce())
        return std::make_unique<TNoNonceEncryptor>(FBlockCipher, FChaining, key, cipherText, FOnSetIV);
    return std::make_unique<TNoncibleEncryptor>(FBlockCipher, FChaining, key, cipherText, FOnSetIV);
}

std::unique_ptr<IStreamDecryptor> TStreamToBlock_Adapter::Start_Decrypt(const TSymetricKeyPtr& key,
                                                                        TStream& plainText)
{
    CheckStart("Start_Decrypt", nullptr);
    if (IsCompatible()) {
        if (!HasNoNonce())
            throw TCipherError(CompatibilityNeedsIV);
        return std::make_unique<TOpenSSLCompatDecryptor>(FBlockCipher, FChaining, key, plainText, nullptr, FOnSetIV);
    }
    if (HasNoNonce())
        return std::make_unique<TNoNonceDecryptor>(FBlockCipher, FChaining, key, plainText, FOnSetIV);
    return std::make_unique<TNoncibleDecryptor>(FBlockCipher, FChaining, key, plainText, FOnSetIV);
}

namespace {

TCipherError NotCompatible(const IBlockCipherPtr& cipher)
{
    return TCipherError(QStringLiteral("Cipher %1 does not support OpenSSL Compatibility mode.")
                            .arg(cipher ? cipher->DisplayName() : QStringLiteral("(no block cipher)")));
}

} // namespace

std::unique_ptr<IStreamEncryptor> TStreamToBlock_Adapter::Start_Encrypt(const TSymetricKeyPtr& key,
                                                                        TStream& cipherText, const TMemoryStream& iv)
{
    // The option is tested before CheckStart, so an adapter without it throws this error even when
    // it holds no algorithms.
    if (!IsCompatible())
        throw NotCompatible(FBlockCipher);
    CheckStart("Start_Encrypt", &iv);
    return std::make_unique<TOpenSSLCompatEncryptor>(FBlockCipher, FChaining, key, cipherText, &iv, FOnSetIV);
}

std::unique_ptr<IStreamDecryptor> TStreamToBlock_Adapter::Start_Decrypt(const TSymetricKeyPtr& key,
                                                                        TStream& plainText, const TMemoryStream& iv)
{
    if (!IsCompatible())
        throw NotCompatible(FBlockCipher);
    CheckStart("Start_Decrypt", &iv);
    return std::make_unique<TOpenSSLCompatDecryptor>(FBlockCipher, FChaining, key, plainText, &iv, FOnSetIV);
}

} // namespace qm
