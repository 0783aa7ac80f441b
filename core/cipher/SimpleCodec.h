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
    // Progress of generating an asymmetric key pair: the primality tests
    // made so far in; doAbort set asks to stop.
    using TAsymGenProgress = std::function<void(int countPrimalityTests, bool& doAbort)>;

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
    // The initial-vector callback set by SetOnSetIV (empty when none is).
    TOnSetIV GetOnSetIV() const { return FOnSetIV; }
    // Takes effect from the next operation.
    void SetOnSetIV(TOnSetIV value);
    TCodecMode GetMode() const { return FMode; }
    TSymetricKeyPtr GetKey() const { return FKey; }
    // The progress event set by SetOnProgress (empty when none is).
    TProgress GetOnProgress() const { return FOnProgress; }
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

    // The asymmetric side. The operations go to the engine of an asymmetric
    // stream cipher. This program registers no asymmetric cipher: a codec
    // over a symmetric one is not asymmetric and has no engine, keeps the
    // key size (1024 at creation) and the progress event for one, signs and
    // verifies nothing (false, nothing written) and refuses to generate a
    // key pair; so does one over an asymmetric cipher that offers no engine.
    bool isAsymetric() const;
    // The engine of the stream cipher when it is asymmetric; null otherwise.
    IAsymetric_EnginePtr Asymetric_Engine() const;
    int GetAsymetricKeySizeInBits() const { return FAsymetricKeySizeInBits; }
    // Refused while encrypting or decrypting; a new size drops the key of an
    // idle codec, as a new algorithm does.
    void SetAsymetricKeySizeInBits(int value);
    TAsymGenProgress GetAsymGenProgressEvent() const { return FAsymGenProgressEvent; }
    void SetAsymGenProgressEvent(TAsymGenProgress value) { FAsymGenProgressEvent = std::move(value); }
    // Keys the engine with a new pair of GetAsymetricKeySizeInBits from the
    // asymmetric engine (the progress event counts its primality tests).
    // Throws when there is no engine; an aborted generation leaves the
    // codec without a key.
    void InitFromGeneratedAsymetricKeyPair();
    // The signature of the document (read from its start) into signature,
    // under the private part of a key pair; false when nothing was signed.
    bool Sign(TStream& document, TStream& signature, const TProgress& progress,
              const TSymetricKeyPtr& signingKeys_PrivatePart, bool& wasAborted);
    // Whether the signature is the document's under the public part of the
    // pair; false when it is not or nothing was verified.
    bool VerifySignature(TStream& document, TStream& signature, const TProgress& progress,
                         const TSymetricKeyPtr& signingKeys_PublicPart, bool& wasAborted);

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
    // Byte strings: an ANSI string holds the bytes of a text in the ANSI code
    // page (Windows-1252 here), a UTF-8 string those of a text in UTF-8. They
    // are encrypted and given back as they are, so the results are those of
    // EncryptString and DecryptString with the matching encoding. The UTF-8
    // forms refuse bytes that are not UTF-8 (TEncodingError) both ways, as
    // DecryptString does, while every byte is an ANSI character.
    QString EncryptAnsistring(const QByteArray& plaintext);
    QByteArray DecryptAnsistring(const QString& cipherTextBase64);
    QString EncryptUtf8string(const QByteArray& plaintext);
    QByteArray DecryptUtf8string(const QString& cipherTextBase64);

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
    // Encrypts the bytes into the text form of the stream cipher's output.
    QString EncryptBytes(const std::uint8_t* data, std::size_t length);
    // Runs feed, which hands the plain bytes (about length of them) to the
    // encryption begun here, and gives the text form of what came out. The
    // Base64 text is made as the cipher bytes come, which are never held
    // whole.
    QString EncryptInto(std::size_t length, const std::function<void()>& feed);
    // Encrypts the text's bytes in the encoding, made a portion at a time
    // straight into the work buffer: the plain bytes are never held whole.
    void EncryptTextPortions(const QString& text, TTextEncoding encoding);
    // Before plain bytes are encrypted: false when the user aborted; throws
    // outside an encryption; encrypts the salt first when the message
    // begins with one.
    bool ReadyForPlaintext();
    // Decodes the Base64 text a portion at a time and decrypts each portion
    // into plain; false when the text held no bytes or the operation was
    // aborted (plain then holds nothing to use).
    bool DecryptBase64(const QString& cipherTextBase64, TStream& plain);
    // Decrypts into bytes, as they come out.
    QByteArray DecryptToBytes(const QString& cipherTextBase64);

    TCodecMode FMode = TCodecMode::cmUnitialized;
    IStreamCipherPtr FStreamCipher;
    IStreamCipherPtr FParameterizedStreamCipher;
    IBlockCipherPtr FBlockCipher;
    IBlockChainingModelPtr FChainMode;
    TProgress FOnProgress;
    TSymetricKeyPtr FKey;
    std::unique_ptr<IStreamEncryptor> FEnc;
    bool FEncNeedsSalt = false; // NeedsSalt() of the algorithms FEnc was made for
    std::unique_ptr<IStreamDecryptor> FDec;
    bool FDecNeedsSalt = false; // NeedsSalt() of the algorithms FDec was made for
    TSimpleHash FPasswordHasher;
    std::int64_t FXtextCount = 0;
    bool FisUserAborted = false;
    TStream* FOutput = nullptr;
    TMemoryStream FBuffer;
    std::unique_ptr<TDesalinationWriteStream> FDesalination;
    bool FisSalting = false;
    int FAsymetricKeySizeInBits = 1024;
    TAsymGenProgress FAsymGenProgressEvent;
    TCodec* FCompOwner = nullptr;
    TSymetricEncryptionOptionSet FAdvancedOptions2;
    TOnSetIV FOnSetIV;
};

} // namespace qm
