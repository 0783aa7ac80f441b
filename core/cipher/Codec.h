#pragma once
#include "core/cipher/SimpleCodec.h"

#include <chrono>

namespace qm {

class TCryptographicLibrary;

// The codec callers drive: takes the algorithm choices by program
// identifier, resolves them lazily in its registry (not owned), keys itself
// from the pass phrase and runs encryption and decryption over memory,
// streams, files and strings. One thread at a time.
class TCodec : public ICryptographicLibraryWatcher {
public:
    TCodec();
    ~TCodec() override;
    TCodec(const TCodec&) = delete;
    TCodec& operator=(const TCodec&) = delete;

    QString StreamCipherId() const { return FStreamCipherId; }
    void SetStreamCipherId(const QString& value);
    QString BlockCipherId() const { return FBlockCipherId; }
    void SetBlockCipherId(const QString& value);
    QString ChainModeId() const { return FChainId; }
    void SetChainModeId(const QString& value);
    TCryptographicLibrary* CryptoLibrary() const { return FLib; }
    void SetCryptoLibrary(TCryptographicLibrary* value);

    // Keyed as UTF-16LE bytes. Setting it keys the codec at once when the
    // algorithms can be resolved.
    void SetPassword(const QString& value);
    // Keyed as UTF-8 bytes; at most one of the two is non-empty.
    void SetUTF8Password(const QString& value);
    bool HasPassword() const { return !FPassword.isEmpty() || !FUTF8Password.isEmpty(); }
    // Whether the codec is keyed from this pass phrase (as UTF-16LE bytes).
    bool HasPassword(const QString& value) const { return !value.isEmpty() && value == FPassword; }

    TSymetricEncryptionOptionSet AdvancedOptions2() const { return FCodecObj.GetAdvancedOptions2(); }
    void SetAdvancedOptions2(TSymetricEncryptionOptionSet value);
    // The engine's progress event and initial-vector callback, as set.
    TSimpleCodec::TProgress GetOnProgress() const { return FCodecObj.GetOnProgress(); }
    void SetOnProgress(TSimpleCodec::TProgress value) { FCodecObj.SetOnProgress(std::move(value)); }
    TOnSetIV GetOnSetIV() const { return FCodecObj.GetOnSetIV(); }
    void SetOnSetIV(TOnSetIV value) { FCodecObj.SetOnSetIV(std::move(value)); }

    TCodecMode Mode() const { return FCodecObj.GetMode(); }
    bool isUserAborted() const { return FCodecObj.GetAborted(); }
    std::int64_t CountBytesProcessed() const { return FCountBytes; }
    std::int64_t EstimatedWorkLoad() const { return FWorkLoad; }
    std::chrono::nanoseconds Duration() const { return FDuration; }
    // Whether each operation reads the clock for Duration and Speed (on
    // from the start). A codec kept private, whose times nobody reads, turns
    // it off: two clock readings cost more than decrypting a short text, and
    // its Duration stays zero and its Speed -1.
    bool Timed() const { return FTimed; }
    void SetTimed(bool value) { FTimed = value; }
    // Kibibytes per second of the running or the last operation; -1 when
    // no time has passed.
    std::int64_t Speed() const;
    QString Cipher() const;
    QString ChainMode() const;

    QString EncryptString(const QString& plaintext, TTextEncoding encoding = TTextEncoding::teUTF8);
    QString DecryptString(const QString& cipherTextBase64, TTextEncoding encoding = TTextEncoding::teUTF8);
    // Byte strings in the ANSI code page (Windows-1252) and in UTF-8, as
    // TSimpleCodec takes and gives them.
    QString EncryptAnsistring(const QByteArray& plaintext);
    QByteArray DecryptAnsistring(const QString& cipherTextBase64);
    QString EncryptUtf8string(const QByteArray& plaintext);
    QByteArray DecryptUtf8string(const QString& cipherTextBase64);
    void EncryptStream(TStream& plaintext, TStream& cipherText);
    void DecryptStream(TStream& plaintext, TStream& cipherText);
    void EncryptFile(const QString& plaintextFileName, const QString& cipherTextFileName);
    void DecryptFile(const QString& plaintextFileName, const QString& cipherTextFileName);
    void Begin_EncryptMemory(TStream& cipherText);
    void EncryptMemory(const void* plaintext, std::int64_t length);
    void End_EncryptMemory();
    void Begin_DecryptMemory(TStream& plainText);
    void DecryptMemory(const void* ciphertext, std::int64_t length);
    void End_DecryptMemory();
    void Reset();
    void Burn();

    // The asymmetric side (TSimpleCodec): no asymmetric cipher is registered
    // in this program. A new key size drops the key; the next operation keys
    // the codec again from its pass phrase.
    bool isAsymetric();
    // The asymmetric engine of the resolved stream cipher; null for a
    // symmetric one (so always here).
    IAsymetric_EnginePtr Asymetric_Engine();
    int AsymetricKeySizeInBits() const { return FCodecObj.GetAsymetricKeySizeInBits(); }
    void SetAsymetricKeySizeInBits(int value);
    // Primality tests of the last key-pair generation (zeroed by Reset).
    int GenerateAsymetricKeyPairProgress_CountPrimalityTests() const
    {
        return FGenerateAsymetricKeyPairProgress_CountPrimalityTests;
    }
    void InitFromGeneratedAsymetricKeyPair();
    bool Sign(TStream& document, TStream& signature, const TSimpleCodec::TProgress& progress,
              const TSymetricKeyPtr& signingKeys_PrivatePart, bool& wasAborted);
    bool VerifySignature(TStream& document, TStream& signature, const TSimpleCodec::TProgress& progress,
                         const TSymetricKeyPtr& signingKeys_PublicPart, bool& wasAborted);

    // The engine.
    TSimpleCodec& GetCodecIntf() { return FCodecObj; }

    // Registry notices.
    void ProgIdsChanged() override { SetIntfCached(false); }
    void LibraryDestroyed(TCryptographicLibrary* library) override;

    // Progress relay from the engine.
    void NoteCountBytes(std::int64_t count) { FCountBytes = count; }

private:
    void SetIntfCached(bool value);
    void StartClock();
    void StopClock();
    static void WipeText(QString& text);

    QString FPassword;
    QString FUTF8Password;
    TSimpleCodec FCodecObj;
    TCryptographicLibrary* FLib = nullptr;
    QString FStreamCipherId;
    QString FBlockCipherId;
    QString FChainId;
    bool FIntfCached = false;
    bool FTimed = true;
    std::int64_t FCountBytes = 0;
    std::int64_t FWorkLoad = 0;
    std::chrono::nanoseconds FDuration{0};
    std::chrono::steady_clock::time_point FStartTime;
    int FGenerateAsymetricKeyPairProgress_CountPrimalityTests = 0;
};

} // namespace qm
