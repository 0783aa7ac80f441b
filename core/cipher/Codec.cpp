/*
 * TCodec wraps a TSimpleCodec engine. It keeps the chosen stream cipher, block cipher and chain
 * mode identifiers and a pass phrase, and resolves them in the registry only when an operation
 * needs them. SetIntfCached is the hinge: false drops the resolved interfaces, and true looks them
 * up again and keys the engine from whichever pass phrase is non-empty. Setters that change a
 * choice call SetIntfCached(false), and each encrypt, decrypt, sign, verify and asymmetric call
 * first calls SetIntfCached(true), so a change takes effect at the next operation. The registry
 * calls back through the watcher methods when identifiers change or when it is destroyed.
 */
#include "core/cipher/Codec.h"
#include "core/cipher/CryptographicLibrary.h"
#include "core/cipher/SecureBytes.h"

#include <cmath>

namespace qm {
namespace {

// A copy of the text that shares no storage with the caller's, so that
// wiping it later really wipes the only copy this object holds.
QString PrivateCopy(const QString& text)
{
    // The QString constructor taking a pointer and a length allocates its own buffer, unlike the
    // copy constructor, which shares the caller's implicitly shared data. Empty input gives a null
    // string.
    return text.isEmpty() ? QString() : QString(text.constData(), text.size());
}

} // namespace

TCodec::TCodec()
{
    // The relay stores only the count of primality tests. It leaves the abort flag untouched, so
    // generation is never stopped from here.
    FCodecObj.SetOwner(this);
    // The relay of key-pair generation keeps the count of primality tests.
    FCodecObj.SetAsymGenProgressEvent(
        [this](int countPrimalityTests, bool&) { FGenerateAsymetricKeyPairProgress_CountPrimalityTests = countPrimalityTests; });
}

TCodec::~TCodec()
{
    // The engine is burned and the codec leaves the registry's watcher list before the pass
    // phrases are wiped. After that, the registry has no pointer left to call into this object.
    FCodecObj.Burn(true);
    if (FLib)
        FLib->DegisterWatcher(this);
    FLib = nullptr;
    WipeText(FPassword);
    WipeText(FUTF8Password);
}

// Zeroes the UTF-16 units in place before clear() releases the buffer; for example, "abc" wipes 3
// × 2 = 6 bytes. Non-const data() detaches a shared buffer first, which is why the stored pass
// phrases are made private by PrivateCopy.
void TCodec::WipeText(QString& text)
{
    if (!text.isEmpty())
        BurnMemory(text.data(), static_cast<std::size_t>(text.size()) * sizeof(QChar));
    text.clear();
}

void TCodec::SetIntfCached(bool value)
{
    // Each operation calls this with true, so the early return makes every call after the first
    // cost nothing until something sets it false.
    if (value == FIntfCached)
        return;
    FIntfCached = value;
    // All three interfaces are cleared before the lookup, so a failed lookup leaves null rather
    // than an interface for the old identifier.
    FCodecObj.SetStreamCipher(nullptr);
    FCodecObj.SetBlockCipher(nullptr);
    FCodecObj.SetChainMode(nullptr);
    // With no registry, the flag still becomes true and nothing is resolved. SetCryptoLibrary
    // later sets it false again.
    if (!value || !FLib)
        return;
    FCodecObj.SetStreamCipher(FLib->StreamCipherIntfc(FStreamCipherId));
    FCodecObj.SetBlockCipher(FLib->BlockCipherIntfc(FBlockCipherId));
    FCodecObj.SetChainMode(FLib->BlockChainingModelIntfc(FChainId));
    // Only a symmetric stream cipher is keyed from the pass phrase. The UTF-16 one is tried first,
    // though at most one of the two is non-empty.
    if (FCodecObj.GetStreamCipher() && !FCodecObj.GetStreamCipher()->Features().Has(TAlgorithmicFeature::afAsymetric)) {
        if (!FPassword.isEmpty())
            FCodecObj.Init(FPassword);
        else if (!FUTF8Password.isEmpty())
            FCodecObj.InitA(FUTF8Password);
    }
}

void TCodec::SetStreamCipherId(const QString& value)
{
    if (value == FStreamCipherId)
        return;
    FStreamCipherId = value;
    // The next operation resolves the new identifier and keys the engine again.
    SetIntfCached(false);
}

void TCodec::SetBlockCipherId(const QString& value)
{
    if (value == FBlockCipherId)
        return;
    FBlockCipherId = value;
    SetIntfCached(false);
}

void TCodec::SetChainModeId(const QString& value)
{
    if (value == FChainId)
        return;
    FChainId = value;
    SetIntfCached(false);
}

void TCodec::SetCryptoLibrary(TCryptographicLibrary* value)
{
    if (value == FLib)
        return;
    // The registration moves from the old registry to the new one, so only the registry in use
    // sends notices.
    if (FLib)
        FLib->DegisterWatcher(this);
    FLib = value;
    if (FLib)
        FLib->RegisterWatcher(this);
    SetIntfCached(false);
}

void TCodec::LibraryDestroyed(TCryptographicLibrary* library)
{
    // A notice from a registry this codec no longer uses is ignored. There is no deregistration
    // here because the dying registry clears its own watcher list.
    if (library != FLib)
        return;
    FLib = nullptr;
    SetIntfCached(false);
}

void TCodec::SetAdvancedOptions2(TSymetricEncryptionOptionSet value)
{
    FCodecObj.SetAdvancedOptions2(value);
    // Dropping the interfaces makes the next operation key the engine again under the new options.
    SetIntfCached(false);
}

void TCodec::SetPassword(const QString& value)
{
    WipeText(FPassword);
    FPassword = PrivateCopy(value);
    // A non-empty value wipes the UTF-8 pass phrase, keeping at most one set. An empty value
    // leaves the other pass phrase in place.
    if (!FPassword.isEmpty())
        WipeText(FUTF8Password);
    // When nothing is resolved yet, this resolves and keys at once. When interfaces are already
    // resolved, SetIntfCached(true) would return early, so the engine is keyed directly instead.
    // An empty value then leaves the engine keyed as before.
    if (!FIntfCached) {
        SetIntfCached(true);
    } else if (!FPassword.isEmpty() && FCodecObj.GetStreamCipher()
               && !FCodecObj.GetStreamCipher()->Features().Has(TAlgorithmicFeature::afAsymetric)) {
        FCodecObj.Init(FPassword);
    }
}

void TCodec::SetUTF8Password(const QString& value)
{
    WipeText(FUTF8Password);
    FUTF8Password = PrivateCopy(value);
    if (!FUTF8Password.isEmpty())
        WipeText(FPassword);
    if (!FIntfCached) {
        SetIntfCached(true);
    } else if (!FUTF8Password.isEmpty() && FCodecObj.GetStreamCipher()
               && !FCodecObj.GetStreamCipher()->Features().Has(TAlgorithmicFeature::afAsymetric)) {
        FCodecObj.InitA(FUTF8Password);
    }
}

void TCodec::StartClock()
{
    // The byte count is zeroed even when the codec is untimed.
    FCountBytes = 0;
    if (FTimed)
        FStartTime = std::chrono::steady_clock::now();
}

void TCodec::StopClock()
{
    if (FTimed)
        FDuration = std::chrono::steady_clock::now() - FStartTime;
}

std::int64_t TCodec::Speed() const
{
    // While an operation runs on a timed codec, the time is measured up to now. Otherwise the last
    // stored duration is used, for example 2,097,152 bytes over 2 s gives 2097152 / (2 × 1024) =
    // 1024 KiB/s.
    const bool running = Mode() == TCodecMode::cmEncrypting || Mode() == TCodecMode::cmDecrypting;
    const auto elapsed = running && FTimed ? std::chrono::steady_clock::now() - FStartTime : FDuration;
    const double seconds = std::chrono::duration<double>(elapsed).count();
    if (seconds <= 0)
        return -1;
    return std::llround(static_cast<double>(FCountBytes) / (seconds * 1024.0));
}

QString TCodec::Cipher() const
{
    return FCodecObj.GetCipherDisplayName();
}

QString TCodec::ChainMode() const
{
    return TCryptographicLibrary::ComputeChainDisplayName(FCodecObj.GetChainMode());
}

QString TCodec::EncryptString(const QString& plaintext, TTextEncoding encoding)
{
    SetIntfCached(true);
    StartClock();
    // The workload estimate is the plaintext's length in characters.
    FWorkLoad = plaintext.size();
    // The guard's destructor stops the clock on return and on an exception, so Duration covers
    // failed calls too.
    struct Stop { TCodec* c; ~Stop() { c->StopClock(); } } stop{this};
    return FCodecObj.EncryptString(plaintext, encoding);
}

QString TCodec::DecryptString(const QString& cipherTextBase64, TTextEncoding encoding)
{
    SetIntfCached(true);
    StartClock();
    // The estimate is twice the Base64 text's length in characters.
    FWorkLoad = 2 * static_cast<std::int64_t>(cipherTextBase64.size());
    struct Stop { TCodec* c; ~Stop() { c->StopClock(); } } stop{this};
    return FCodecObj.DecryptString(cipherTextBase64, encoding);
}

QString TCodec::EncryptAnsistring(const QByteArray& plaintext)
{
    SetIntfCached(true);
    StartClock();
    FWorkLoad = plaintext.size();
    struct Stop { TCodec* c; ~Stop() { c->StopClock(); } } stop{this};
    return FCodecObj.EncryptAnsistring(plaintext);
}

QByteArray TCodec::DecryptAnsistring(const QString& cipherTextBase64)
{
    SetIntfCached(true);
    StartClock();
    FWorkLoad = 2 * static_cast<std::int64_t>(cipherTextBase64.size());
    struct Stop { TCodec* c; ~Stop() { c->StopClock(); } } stop{this};
    return FCodecObj.DecryptAnsistring(cipherTextBase64);
}

QString TCodec::EncryptUtf8string(const QByteArray& plaintext)
{
    SetIntfCached(true);
    StartClock();
    FWorkLoad = plaintext.size();
    struct Stop { TCodec* c; ~Stop() { c->StopClock(); } } stop{this};
    return FCodecObj.EncryptUtf8string(plaintext);
}

QByteArray TCodec::DecryptUtf8string(const QString& cipherTextBase64)
{
    SetIntfCached(true);
    StartClock();
    FWorkLoad = 2 * static_cast<std::int64_t>(cipherTextBase64.size());
    struct Stop { TCodec* c; ~Stop() { c->StopClock(); } } stop{this};
    return FCodecObj.DecryptUtf8string(cipherTextBase64);
}

void TCodec::EncryptStream(TStream& plaintext, TStream& cipherText)
{
    SetIntfCached(true);
    StartClock();
    FWorkLoad = plaintext.Size();
    struct Stop { TCodec* c; ~Stop() { c->StopClock(); } } stop{this};
    FCodecObj.EncryptStream(plaintext, cipherText);
}

void TCodec::DecryptStream(TStream& plaintext, TStream& cipherText)
{
    SetIntfCached(true);
    StartClock();
    FWorkLoad = cipherText.Size();
    struct Stop { TCodec* c; ~Stop() { c->StopClock(); } } stop{this};
    FCodecObj.DecryptStream(plaintext, cipherText);
}

void TCodec::EncryptFile(const QString& plaintextFileName, const QString& cipherTextFileName)
{
    SetIntfCached(true);
    // File operations set no workload estimate, and FWorkLoad keeps its previous value.
    StartClock();
    struct Stop { TCodec* c; ~Stop() { c->StopClock(); } } stop{this};
    FCodecObj.EncryptFile(plaintextFileName, cipherTextFileName);
}

void TCodec::DecryptFile(const QString& plaintextFileName, const QString& cipherTextFileName)
{
    SetIntfCached(true);
    StartClock();
    struct Stop { TCodec* c; ~Stop() { c->StopClock(); } } stop{this};
    FCodecObj.DecryptFile(plaintextFileName, cipherTextFileName);
}

// The call order is Begin, any number of EncryptMemory calls, then End. The clock starts here and
// stops only in End, with no guard, so an exception in between leaves Speed measuring to the
// present while the mode stays encrypting.
void TCodec::Begin_EncryptMemory(TStream& cipherText)
{
    SetIntfCached(true);
    StartClock();
    FCodecObj.Begin_EncryptMemory(cipherText);
}

void TCodec::EncryptMemory(const void* plaintext, std::int64_t length)
{
    SetIntfCached(true);
    FCodecObj.EncryptMemory(plaintext, length);
}

void TCodec::End_EncryptMemory()
{
    SetIntfCached(true);
    FCodecObj.End_EncryptMemory();
    StopClock();
}

void TCodec::Begin_DecryptMemory(TStream& plainText)
{
    SetIntfCached(true);
    StartClock();
    FCodecObj.Begin_DecryptMemory(plainText);
}

void TCodec::DecryptMemory(const void* ciphertext, std::int64_t length)
{
    SetIntfCached(true);
    FCodecObj.DecryptMemory(ciphertext, length);
}

void TCodec::End_DecryptMemory()
{
    SetIntfCached(true);
    FCodecObj.End_DecryptMemory();
    StopClock();
}

bool TCodec::isAsymetric()
{
    SetIntfCached(true);
    return FCodecObj.isAsymetric();
}

IAsymetric_EnginePtr TCodec::Asymetric_Engine()
{
    SetIntfCached(true);
    return FCodecObj.Asymetric_Engine();
}

void TCodec::SetAsymetricKeySizeInBits(int value)
{
    // Setting the same size again returns early, so the engine's key is not dropped.
    if (value == FCodecObj.GetAsymetricKeySizeInBits())
        return;
    FCodecObj.SetAsymetricKeySizeInBits(value); // drops the engine's key
    SetIntfCached(false);
}

void TCodec::InitFromGeneratedAsymetricKeyPair()
{
    SetIntfCached(true);
    // The counter is zeroed so that the relay's counts belong to this generation only.
    FGenerateAsymetricKeyPairProgress_CountPrimalityTests = 0;
    FCodecObj.InitFromGeneratedAsymetricKeyPair();
}

bool TCodec::Sign(TStream& document, TStream& signature, const TSimpleCodec::TProgress& progress,
                  const TSymetricKeyPtr& signingKeys_PrivatePart, bool& wasAborted)
{
    SetIntfCached(true);
    return FCodecObj.Sign(document, signature, progress, signingKeys_PrivatePart, wasAborted);
}

bool TCodec::VerifySignature(TStream& document, TStream& signature, const TSimpleCodec::TProgress& progress,
                             const TSymetricKeyPtr& signingKeys_PublicPart, bool& wasAborted)
{
    SetIntfCached(true);
    return FCodecObj.VerifySignature(document, signature, progress, signingKeys_PublicPart, wasAborted);
}

void TCodec::Reset()
{
    FGenerateAsymetricKeyPairProgress_CountPrimalityTests = 0;
    // The engine is reset only once it has left the uninitialized mode.
    if (FCodecObj.GetMode() != TCodecMode::cmUnitialized)
        FCodecObj.Reset();
    FCountBytes = 0;
    FWorkLoad = 0;
}

void TCodec::Burn()
{
    // The engine is burned and the interfaces are dropped. The pass phrases are kept, so the next
    // operation resolves the interfaces and keys the engine again.
    FCodecObj.Burn(false);
    SetIntfCached(false);
    FCountBytes = 0;
    FWorkLoad = 0;
}

} // namespace qm
