#include "core/cipher/StreamToBlockAdapter.h"
#include "core/cipher/CFB8Bit.h"
#include "core/cipher/CipherError.h"
#include "core/cipher/RandomStream.h"

#include <algorithm>
#include <cstring>

namespace qm {
namespace {

constexpr int AdapterNonceLength = 8;

// The nonce bytes that seed the initial vector; the rest of the nonce is
// salt at the head of the data.
int IVSeedLength(int blockLen)
{
    return std::min(blockLen, AdapterNonceLength);
}

bool IsKeyStream(const IBlockChainingModelPtr& mode)
{
    return mode->ChainingFeatures().Has(TChainingFeature::cfKeyStream);
}

std::int64_t ReadAll(TStream& source, std::uint8_t* into, std::int64_t count)
{
    return source.Read(into, count);
}

} // namespace

IBlockChainingModelPtr ShortNonKeyStreamingChainMode()
{
    return std::make_shared<TCFB_8Bit>();
}

// --- adapter ---------------------------------------------------------------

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

TAlgorithmicFeatureSet TStreamToBlock_Adapter::Features() const
{
    return {TAlgorithmicFeature::afStar, TAlgorithmicFeature::afOpenSourceSoftware,
            TAlgorithmicFeature::afBlockAdapter, TAlgorithmicFeature::afDoesNotNeedSalt};
}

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
    if (FBlockCipher && FChaining)
        return nullptr;
    if (!params)
        return nullptr;
    IBlockCipherPtr cipher = params->GetBlockCipher();
    IBlockChainingModelPtr chaining = params->GetChainMode();
    if (!cipher && !chaining)
        return nullptr;
    TOnSetIV onSetIV;
    params->hasOnSetIVHandler(onSetIV);
    return std::make_shared<TStreamToBlock_Adapter>(std::move(cipher), std::move(chaining),
                                                    params->GetAdvancedOptions2(), std::move(onSetIV));
}

std::unique_ptr<IStreamEncryptor> TStreamToBlock_Adapter::Start_Encrypt(const TSymetricKeyPtr& key,
                                                                        TStream& cipherText)
{
    if (!FBlockCipher || !FChaining)
        throw TCipherError("TStreamToBlock_Adapter.Start_Encrypt - Algorithms not set.");
    if (FAdvancedOptions.Has(TSymetricEncryptionOption::optOpenSSL_CompatibilityMode))
        throw TCipherError("OpenSSL Compability mode requires an explicit IV (except ECB mode).");
    if (FChaining->ChainingFeatures().Has(TChainingFeature::cfNoNounce))
        throw TCipherError("TStreamToBlock_Adapter.Start_Encrypt - Chaining modes without a nonce are not supported.");
    return std::make_unique<TNoncibleEncryptor>(FBlockCipher, FChaining, key, cipherText, FOnSetIV);
}

std::unique_ptr<IStreamDecryptor> TStreamToBlock_Adapter::Start_Decrypt(const TSymetricKeyPtr& key,
                                                                        TStream& plainText)
{
    if (!FBlockCipher || !FChaining)
        throw TCipherError("TStreamToBlock_Adapter.Start_Decrypt - Algorithms not set.");
    if (FAdvancedOptions.Has(TSymetricEncryptionOption::optOpenSSL_CompatibilityMode))
        throw TCipherError("OpenSSL Compability mode requires an explicit IV (except ECB mode).");
    if (FChaining->ChainingFeatures().Has(TChainingFeature::cfNoNounce))
        throw TCipherError("TStreamToBlock_Adapter.Start_Decrypt - Chaining modes without a nonce are not supported.");
    return std::make_unique<TNoncibleDecryptor>(FBlockCipher, FChaining, key, plainText, FOnSetIV);
}

std::unique_ptr<IStreamEncryptor> TStreamToBlock_Adapter::Start_Encrypt(const TSymetricKeyPtr&, TStream&,
                                                                        const TMemoryStream&)
{
    // The compatibility mode is never selected in this program.
    throw TCipherError(QStringLiteral("Cipher %1 does not support OpenSSL Compatibility mode.")
                           .arg(FBlockCipher ? FBlockCipher->DisplayName() : QStringLiteral("(no block cipher)")));
}

std::unique_ptr<IStreamDecryptor> TStreamToBlock_Adapter::Start_Decrypt(const TSymetricKeyPtr&, TStream&,
                                                                        const TMemoryStream&)
{
    throw TCipherError(QStringLiteral("Cipher %1 does not support OpenSSL Compatibility mode.")
                           .arg(FBlockCipher ? FBlockCipher->DisplayName() : QStringLiteral("(no block cipher)")));
}

// --- common base -------------------------------------------------------------

TEncryptorDecryptor::TEncryptorDecryptor(IBlockCipherPtr blockCipher, IBlockChainingModelPtr chaining,
                                         const TSymetricKeyPtr& key, TStream& emission, bool encrypting)
    : FChaining(std::move(chaining)), FBlockLen(blockCipher->BlockSize() / 8),
      FCodec(blockCipher->MakeBlockCodec(key)), FBlockCipher(std::move(blockCipher)), FisEncrypting(encrypting),
      FEmissionStream(&emission), FKey(key)
{
    FBuffer.resize(static_cast<std::size_t>(FBlockLen));
    FEmitBuffer.resize(static_cast<std::size_t>(FBlockLen));
    F2ndBuffer.resize(static_cast<std::size_t>(FBlockLen));
    SetModeFlags(FChaining->ChainingFeatures());
}

TEncryptorDecryptor::~TEncryptorDecryptor()
{
    BurnBytes(F2ndBuffer);
    BurnBytes(FEmitBuffer);
    BurnBytes(FBuffer);
    FIV.Burn();
    if (FChainState)
        FChainState->Burn();
    if (FCodec)
        FCodec->Burn();
}

void TEncryptorDecryptor::SetModeFlags(const TChainingFeatureSet& f)
{
    FisAutoXOR = f.Has(TChainingFeature::cfKeyStream) && f.Has(TChainingFeature::cfAutoXOR);
    Fis8bitMode = f.Has(TChainingFeature::cf8bit) && f.Has(TChainingFeature::cfKeyStream)
        && !f.Has(TChainingFeature::cfNoNounce);
}

void TEncryptorDecryptor::Emit(const std::uint8_t* source, int emitLen)
{
    if (emitLen < 0)
        emitLen = FBlockLen;
    if (FisEncrypting) {
        if (Fis8bitMode)
            for (int i = 0; i < emitLen; ++i)
                FChainState->Encrypt_8bit(source[i], FEmitBuffer[i]);
        else
            FChainState->Encrypt_Block(source, FEmitBuffer.data());
    } else {
        if (Fis8bitMode)
            for (int i = 0; i < emitLen; ++i)
                FChainState->Decrypt_8bit(FEmitBuffer[i], source[i]);
        else
            FChainState->Decrypt_Block(FEmitBuffer.data(), source);
    }
    if (FisAutoXOR)
        for (int i = 0; i < emitLen; ++i)
            FEmitBuffer[i] ^= source[i];
    FEmissionStream->WriteBuffer(FEmitBuffer.data(), emitLen);
}

void TEncryptorDecryptor::Emit_1stBuffer()
{
    if (FLenBuffer > 0)
        Emit(FBuffer.data(), FLenBuffer);
    FLenBuffer = 0;
}

void TEncryptorDecryptor::MakeChainState(const IBlockChainingModelPtr& mode)
{
    if (!FChainState)
        FChainState = FisEncrypting ? mode->Chain_EncryptBlock(FKey, FIV, FCodec)
                                    : mode->Chain_DecryptBlock(FKey, FIV, FCodec);
}

void TEncryptorDecryptor::Absorb(const std::uint8_t* data, std::int64_t count)
{
    for (;;) {
        if (count == 0 && FLenBuffer < FBlockLen)
            break;
        const std::int64_t move = std::min<std::int64_t>(FBlockLen - FLenBuffer, count);
        if (move > 0) {
            std::memcpy(FBuffer.data() + FLenBuffer, data, static_cast<std::size_t>(move));
            data += move;
            count -= move;
            FLenBuffer += static_cast<int>(move);
            FDataCount += move;
        }
        if (FLenBuffer == FBlockLen) {
            FisShortMessage = false;
            if (!Fis2ndBufferFull) {
                std::swap(FBuffer, F2ndBuffer);
                Fis2ndBufferFull = true;
                FLenBuffer = 0;
            } else {
                MakeChainState(FChaining);
                Emit(F2ndBuffer.data());
                Fis2ndBufferFull = false;
            }
        }
    }
}

bool TEncryptorDecryptor::EmitHeldBack(const char* marshallingError)
{
    IBlockChainingModelPtr mode = FChaining;
    if (FisShortMessage && !IsKeyStream(FChaining))
        mode = ShortNonKeyStreamingChainMode();
    SetModeFlags(mode->ChainingFeatures());
    MakeChainState(mode);

    if (FLenBuffer == 0) {
        if (!Fis2ndBufferFull)
            throw TCipherError(marshallingError);
        Emit(F2ndBuffer.data());
        Fis2ndBufferFull = false;
        return true;
    }
    if (IsKeyStream(mode)) {
        if (Fis2ndBufferFull) {
            Emit(F2ndBuffer.data());
            Fis2ndBufferFull = false;
        }
        Emit_1stBuffer();
        return true;
    }
    return false;
}

void TEncryptorDecryptor::ResetMessage()
{
    BurnMemory(FEmitBuffer.data(), FEmitBuffer.size());
    BurnMemory(FBuffer.data(), FBuffer.size());
    BurnMemory(F2ndBuffer.data(), F2ndBuffer.size());
    FCodec->Reset();
    FLenBuffer = 0;
    FDataCount = 0;
    FisShortMessage = true;
    Fis2ndBufferFull = false;
    if (FChainState)
        FChainState->Burn();
    FChainState.reset();
    SetModeFlags(FChaining->ChainingFeatures());
}

// --- encryptor ---------------------------------------------------------------

TNoncibleEncryptor::TNoncibleEncryptor(IBlockCipherPtr blockCipher, IBlockChainingModelPtr chaining,
                                       const TSymetricKeyPtr& key, TStream& cipherText, TOnSetIV onSetIV)
    : TEncryptorDecryptor(std::move(blockCipher), std::move(chaining), key, cipherText, true),
      FCipherText(&cipherText), FOnSetIV(std::move(onSetIV))
{
    FIVSeedLen = IVSeedLength(FBlockLen);
    FSaltLen = AdapterNonceLength - FIVSeedLen;
}

TNoncibleEncryptor::~TNoncibleEncryptor()
{
    FNonce.Burn();
}

void TNoncibleEncryptor::Encrypt(TStream& plaintext)
{
    plaintext.Seek(0);
    const std::int64_t size = plaintext.Size();
    if (size > 0 && FDataCount == 0 && !FisAddingSalt) {
        FNonce.SetSize(AdapterNonceLength);
        RandomFillStream(FNonce);
        FIV.SetSize(FBlockLen);
        ZeroFillStream(FIV);
        std::memcpy(FIV.Memory(), FNonce.Memory(), static_cast<std::size_t>(FIVSeedLen));
        if (FOnSetIV)
            FOnSetIV(FIV);
        FCipherText->WriteBuffer(FIV.Memory(), FIVSeedLen);
        if (FSaltLen > 0) {
            FisAddingSalt = true;
            Absorb(FNonce.Memory() + FIVSeedLen, FSaltLen);
            FisAddingSalt = false;
        }
        FNonce.Burn();
    }
    // Read in pieces of one block so no large clear copy is made.
    std::uint8_t piece[64];
    for (std::int64_t done = 0; done < size;) {
        const std::int64_t n = ReadAll(plaintext, piece, std::min<std::int64_t>(sizeof piece, size - done));
        if (n <= 0)
            break;
        Absorb(piece, n);
        done += n;
    }
    BurnMemory(piece, sizeof piece);
}

void TNoncibleEncryptor::End_Encrypt()
{
    if (FDataCount == 0) {
        Reset();
        return;
    }
    if (!EmitHeldBack("TNoncibleEncryptor.End_Encrypt - Internal marshalling error.")) {
        // Ciphertext stealing: X = E(Pn ^ C(n-1)), Y = E((P* | X[r..]) ^ C(n-1));
        // the output is Y, then X[0..r).
        const int r = FLenBuffer;
        std::unique_ptr<TBlockChainLink> copy = FChainState->Clone();
        FChainState->Encrypt_Block(F2ndBuffer.data(), FEmitBuffer.data());
        std::memcpy(FBuffer.data() + r, FEmitBuffer.data() + r, static_cast<std::size_t>(FBlockLen - r));
        copy->Encrypt_Block(FBuffer.data(), F2ndBuffer.data());
        FCipherText->WriteBuffer(F2ndBuffer.data(), FBlockLen);
        FCipherText->WriteBuffer(FEmitBuffer.data(), r);
        copy->Burn();
        Fis2ndBufferFull = false;
        FLenBuffer = 0;
    }
    Reset();
}

void TNoncibleEncryptor::Reset()
{
    ResetMessage();
    ZeroFillStream(FIV);
    FNonce.Burn();
}

// --- decryptor ---------------------------------------------------------------

TNoncibleDecryptor::TNoncibleDecryptor(IBlockCipherPtr blockCipher, IBlockChainingModelPtr chaining,
                                       const TSymetricKeyPtr& key, TStream& plainText, TOnSetIV onSetIV)
    : TEncryptorDecryptor(std::move(blockCipher), std::move(chaining), key, plainText, false),
      FPlainText(&plainText), FOnSetIV(std::move(onSetIV))
{
    FIVSeedLen = IVSeedLength(FBlockLen);
    FSaltLen = AdapterNonceLength - FIVSeedLen;
    if (FSaltLen > 0) {
        FSaltAbsorber = std::make_unique<TDesalinationWriteStream>(FPlainText, FSaltLen);
        FEmissionStream = FSaltAbsorber.get();
    }
}

TNoncibleDecryptor::~TNoncibleDecryptor() = default;

void TNoncibleDecryptor::Decrypt(TStream& ciphertext)
{
    ciphertext.Seek(0);
    std::int64_t remaining = ciphertext.Size();
    std::uint8_t piece[64];
    while (FIVSeedLen > 0 && remaining > 0) {
        const std::int64_t n = ciphertext.Read(piece, std::min<std::int64_t>(FIVSeedLen, remaining));
        if (n <= 0)
            break;
        FIV.Seek(FIV.Size());
        FIV.WriteBuffer(piece, n);
        FIVSeedLen -= static_cast<int>(n);
        remaining -= n;
        if (FIVSeedLen == 0 && FIV.Size() < FBlockLen) {
            const std::int64_t had = FIV.Size();
            FIV.SetSize(FBlockLen);
            BurnMemory(FIV.Memory() + had, static_cast<std::size_t>(FBlockLen - had));
        }
        if (FOnSetIV)
            FOnSetIV(FIV);
    }
    while (remaining > 0) {
        std::int64_t n = ciphertext.Read(piece, std::min<std::int64_t>(sizeof piece, remaining));
        if (n <= 0)
            break;
        remaining -= n;
        Absorb(piece, n);
    }
    BurnMemory(piece, sizeof piece);
}

void TNoncibleDecryptor::End_Decrypt()
{
    if (FDataCount == 0) {
        Reset();
        return;
    }
    if (!EmitHeldBack("TNoncibleDecryptor.End_Encrypt - Internal marshalling error.")) {
        // G = D(Y) ^ C(n-1) = P* | X[r..]; X = C* | G[r..]; Pn = D(X) ^ C(n-1).
        const int r = FLenBuffer;
        std::unique_ptr<TBlockChainLink> copy = FChainState->Clone();
        FChainState->Decrypt_Block(FEmitBuffer.data(), F2ndBuffer.data());
        std::memcpy(FBuffer.data() + r, FEmitBuffer.data() + r, static_cast<std::size_t>(FBlockLen - r));
        copy->Decrypt_Block(F2ndBuffer.data(), FBuffer.data());
        FEmissionStream->WriteBuffer(F2ndBuffer.data(), FBlockLen);
        FEmissionStream->WriteBuffer(FEmitBuffer.data(), r);
        copy->Burn();
        Fis2ndBufferFull = false;
        FLenBuffer = 0;
    }
    Reset();
}

void TNoncibleDecryptor::Reset()
{
    ResetMessage();
    FIV.Burn();
    FIVSeedLen = IVSeedLength(FBlockLen);
    if (FSaltAbsorber)
        FSaltAbsorber->SetSaltVolume(FSaltLen);
}

} // namespace qm
