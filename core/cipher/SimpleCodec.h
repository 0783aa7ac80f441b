#pragma once
#include "core/cipher/CipherInterfaces.h"
#include "core/cipher/SimpleHash.h"
#include "core/cipher/TextEncoding.h"

namespace qm {

class TCodec;

enum class TCodecMode { cmUnitialized = 0, cmIdle = 1, cmEncrypting = 2, cmDecrypting = 3 };

// The engine behind TCodec: holds the algorithms, the key and the running
// encryptor or decryptor of the stream cipher. One thread at a time.
class TSimpleCodec : public IBlockCipherSelector {
public:
    // Bytes processed so far in; false asks to stop.
    using TProgress = std::function<bool(std::int64_t count)>;

    TSimpleCodec();
    ~TSimpleCodec() override;
    TSimpleCodec(const TSimpleCodec&) = delete;
    TSimpleCodec& operator=(const TSimpleCodec&) = delete;

    void SetStreamCipher(const IStreamCipherPtr& value);
    void SetBlockCipher(const IBlockCipherPtr& value);
    void SetChainMode(const IBlockChainingModelPtr& value);
    IStreamCipherPtr GetStreamCipher() const { return FStreamCipher; }
    IBlockCipherPtr GetBlockCipher() const override { return FBlockCipher; }
    IBlockChainingModelPtr GetChainMode() const override { return FChainMode; }
    TSymetricEncryptionOptionSet GetAdvancedOptions2() const override { return FAdvancedOptions2; }
    bool hasOnSetIVHandler(TOnSetIV& handler) const override;
    void SetAdvancedOptions2(TSymetricEncryptionOptionSet value);
    // Takes effect from the next operation.
    void SetOnSetIV(TOnSetIV value);
    TCodecMode GetMode() const { return FMode; }
    TSymetricKeyPtr GetKey() const { return FKey; }
    void SetOnProgress(TProgress value) { FOnProgress = std::move(value); }
    void SetOwner(TCodec* owner) { FCompOwner = owner; }
    QString GetCipherDisplayName() const;

    // Keys the engine from a pass phrase: its bytes in the encoding are the
    // key when they have the cipher's seed size, otherwise their SHA-1
    // digest, repeated from its start to the seed size.
    void Init(const QString& key, TTextEncoding encoding = TTextEncoding::teUTF16LE);
    void InitA(const QString& key) { Init(key, TTextEncoding::teUTF8); }
    void InitFromKey(const TSymetricKeyPtr& key);
    void InitFromStream(TStream& store);
    void SaveKeyToStream(TStream& store) const;
    void Reset();
    void Burn(bool doIncludeBurnKey);
    bool isAsymetric() const;

    void Begin_EncryptMemory(TStream& cipherText);
    void EncryptMemory(const void* plaintext, std::int64_t plaintextLen);
    void End_EncryptMemory();
    void Begin_DecryptMemory(TStream& plainText);
    void DecryptMemory(const void* ciphertext, std::int64_t ciphertextLen);
    void End_DecryptMemory();

    void EncryptStream(TStream& plaintext, TStream& cipherText);
    void DecryptStream(TStream& plaintext, TStream& cipherText);
    void EncryptFile(const QString& plaintextFileName, const QString& cipherTextFileName);
    void DecryptFile(const QString& plaintextFileName, const QString& cipherTextFileName);
    QString EncryptString(const QString& plaintext, TTextEncoding encoding = TTextEncoding::teUTF8);
    QString DecryptString(const QString& cipherTextBase64, TTextEncoding encoding = TTextEncoding::teUTF8);

    bool GetAborted() const { return FisUserAborted; }
    void SetAborted(bool value) { FisUserAborted = value; }
    std::int64_t CountBytes() const { return FXtextCount; }

private:
    void Prepare();
    void ResetEngine();
    bool Progress();
    IStreamCipherPtr ActiveCipher() const { return FParameterizedStreamCipher ? FParameterizedStreamCipher : FStreamCipher; }
    bool AlgorithmsReady() const;
    bool NeedsSalt() const;
    void ChangeAlgorithm();
    // Hands the work buffer to the encryptor or the decryptor, counts its
    // bytes, wipes them and, when more follow, reports progress.
    void TransformWorkBuffer(bool encrypting, bool more);
    // Copies the bytes a portion at a time into the work buffer and hands
    // each on.
    void TransformPortions(const void* data, std::int64_t length, bool encrypting);
    // Reads the source from its start in portions into EncryptMemory or
    // DecryptMemory; on failure the engine is reset.
    void FeedStream(TStream& source, bool encrypting);

    TCodecMode FMode = TCodecMode::cmUnitialized;
    IStreamCipherPtr FStreamCipher;
    IStreamCipherPtr FParameterizedStreamCipher;
    IBlockCipherPtr FBlockCipher;
    IBlockChainingModelPtr FChainMode;
    TProgress FOnProgress;
    TSymetricKeyPtr FKey;
    std::unique_ptr<IStreamEncryptor> FEnc;
    std::unique_ptr<IStreamDecryptor> FDec;
    TSimpleHash FPasswordHasher;
    std::int64_t FXtextCount = 0;
    bool FisUserAborted = false;
    TStream* FOutput = nullptr;
    TMemoryStream FBuffer;
    std::unique_ptr<TDesalinationWriteStream> FDesalination;
    bool FisSalting = false;
    TCodec* FCompOwner = nullptr;
    TSymetricEncryptionOptionSet FAdvancedOptions2;
    TOnSetIV FOnSetIV;
};

} // namespace qm
