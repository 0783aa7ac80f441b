/*
 * Drives one cipher through whole messages: setting up a key, encrypting, decrypting, and helpers
 * for streams, files and Base64 strings. The mode moves from cmUnitialized, through an Init call,
 * to cmIdle; then a Begin call moves it to cmEncrypting or cmDecrypting, and the matching End call
 * returns it to cmIdle. Data passes in portions of up to 12 KiB through the work buffer FBuffer
 * into the encryptor or decryptor. Encryption puts random salt ahead of the first plain bytes, and
 * decryption routes its output through a desalination stream. The encryptor and decryptor are
 * reset and reused between messages until the key or the algorithms change.
 */
#include "core/cipher/SimpleCodec.h"
#include "core/cipher/Base64.h"
#include "core/cipher/Base64WriteStream.h"
#include "core/cipher/CipherError.h"
#include "core/cipher/Codec.h"
#include "core/cipher/CryptographicLibrary.h"
#include "core/cipher/RandomStream.h"
#include "core/cipher/SHA1.h"

#include <QFile>

#include <algorithm>
#include <cstring>

namespace qm {
namespace {

// Data goes to the stream cipher in portions of this many bytes: large
// enough that the work per portion vanishes beside the cipher's own, small
// enough that a portion and what it becomes stay in the processor's cache.
constexpr std::int64_t PortionSize = 12 * 1024;
// A Base64 text is decoded this many groups of four characters at a time:
// one portion.
constexpr std::size_t Base64GroupsPerPortion = PortionSize / 3;
// The number of random salt bytes that are encrypted ahead of each message's plaintext; decryption
// is set up with the same count.
constexpr int SaltLength = 8;

// A null algorithm counts as implemented here, so callers test for null separately.
bool NotImplemented(const ICryptoGraphicAlgorithm* a)
{
    return a && a->Features().Has(TAlgorithmicFeature::afNotImplementedYet);
}

} // namespace

TSimpleCodec::TSimpleCodec()
{
    // Passwords whose length does not fit the cipher's seed size are hashed with SHA-1 in Init.
    FPasswordHasher.SetHash(std::make_shared<TSHA1>());
}

TSimpleCodec::~TSimpleCodec()
{
    // Passing true burns the key as well, not just the per-message state.
    Burn(true);
}

// When no callback is set, returns false and leaves handler untouched.
bool TSimpleCodec::hasOnSetIVHandler(TOnSetIV& handler) const
{
    if (!FOnSetIV)
        return false;
    handler = FOnSetIV;
    return true;
}

void TSimpleCodec::SetOnSetIV(TOnSetIV value)
{
    FOnSetIV = std::move(value);
    // The configured copy and the encryptor and decryptor it made carry the
    // callback; make them again when needed.
    if (FMode != TCodecMode::cmEncrypting && FMode != TCodecMode::cmDecrypting) {
        // The objects are dropped only outside a message; a running message finishes with the
        // callback it started with.
        FParameterizedStreamCipher.reset();
        FEnc.reset();
        FDec.reset();
    }
}

void TSimpleCodec::SetAdvancedOptions2(TSymetricEncryptionOptionSet value)
{
    // Only the empty set is accepted, and any other value throws before it is stored.
    if (!value.Empty())
        throw TCipherError("TSimpleCodec.AdvancedOptions2 - Advanced options are not yet available.");
    FAdvancedOptions2 = value;
}

void TSimpleCodec::ChangeAlgorithm()
{
    if (FMode == TCodecMode::cmEncrypting || FMode == TCodecMode::cmDecrypting)
        throw TCipherError("TSimpleCodec.Init - Cannot set Cipher whilst enc/decrypting.");
    // Drops the key and everything built for the old algorithms, so the codec must be initialized
    // again after any change.
    Burn(true);
}

void TSimpleCodec::SetStreamCipher(const IStreamCipherPtr& value)
{
    // Setting the same pointer again is not a change, so the key survives.
    if (value == FStreamCipher)
        return;
    ChangeAlgorithm();
    FStreamCipher = value;
}

void TSimpleCodec::SetBlockCipher(const IBlockCipherPtr& value)
{
    if (value == FBlockCipher)
        return;
    ChangeAlgorithm();
    FBlockCipher = value;
}

void TSimpleCodec::SetChainMode(const IBlockChainingModelPtr& value)
{
    if (value == FChainMode)
        return;
    ChangeAlgorithm();
    FChainMode = value;
}

QString TSimpleCodec::GetCipherDisplayName() const
{
    return TCryptographicLibrary::ComputeCipherDisplayName(FStreamCipher, FBlockCipher);
}

bool TSimpleCodec::isAsymetric() const
{
    const IStreamCipherPtr c = ActiveCipher();
    return c && c->Features().Has(TAlgorithmicFeature::afAsymetric);
}

void TSimpleCodec::SetAsymetricKeySizeInBits(int value)
{
    // An unchanged size keeps the key; any other size burns it, just as an algorithm change does.
    if (value == FAsymetricKeySizeInBits)
        return;
    if (FMode == TCodecMode::cmEncrypting || FMode == TCodecMode::cmDecrypting)
        throw TCipherError("TSimpleCodec.AsymetricKeySizeInBits - Cannot set parameter whilst enc/decrypting.");
    Burn(true);
    FAsymetricKeySizeInBits = value;
}

IAsymetric_EnginePtr TSimpleCodec::Asymetric_Engine() const
{
    const IStreamCipherPtr c = ActiveCipher();
    return c && c->Features().Has(TAlgorithmicFeature::afAsymetric) ? c->AsymetricEngine() : nullptr;
}

void TSimpleCodec::InitFromGeneratedAsymetricKeyPair()
{
    const IAsymetric_EnginePtr engine = Asymetric_Engine();
    if (!engine)
        throw TCipherError(isAsymetric()
                               ? "TSimpleCodec.InitFromGeneratedAsymetricKeyPair - No asymetric engine is available."
                               : "TSimpleCodec.InitFromGeneratedAsymetricKeyPair - The cipher is not asymetric.");
    Prepare();
    bool aborted = false;
    // Prepare has already dropped the old key, so the codec holds no key until this call returns.
    FKey = engine->GenerateAsymetricKeyPair(FAsymetricKeySizeInBits, FAsymGenProgressEvent, aborted);
    FisUserAborted = aborted;
    // The codec becomes idle only when a key was made and generation was not aborted. A key
    // produced by an aborted run is burned and dropped.
    FMode = FKey && !aborted ? TCodecMode::cmIdle : TCodecMode::cmUnitialized;
    if (FMode == TCodecMode::cmUnitialized && FKey) {
        FKey->Burn();
        FKey.reset();
    }
}

bool TSimpleCodec::Sign(TStream& document, TStream& signature, const TProgress& progress,
                        const TSymetricKeyPtr& signingKeys_PrivatePart, bool& wasAborted)
{
    // Cleared first, so a missing engine gives false with wasAborted also false.
    wasAborted = false;
    const IAsymetric_EnginePtr engine = Asymetric_Engine();
    return engine && engine->Sign(document, signature, progress, signingKeys_PrivatePart, wasAborted);
}

bool TSimpleCodec::VerifySignature(TStream& document, TStream& signature, const TProgress& progress,
                                   const TSymetricKeyPtr& signingKeys_PublicPart, bool& wasAborted)
{
    wasAborted = false;
    const IAsymetric_EnginePtr engine = Asymetric_Engine();
    return engine && engine->VerifySignature(document, signature, progress, signingKeys_PublicPart, wasAborted);
}

void TSimpleCodec::Prepare()
{
    // A running message is reset first, so that the encryptor's or decryptor's state is cleared
    // before they are dropped.
    if (FMode == TCodecMode::cmEncrypting || FMode == TCodecMode::cmDecrypting)
        Reset();
    FMode = TCodecMode::cmUnitialized;
    FXtextCount = 0;
    if (FKey)
        FKey->Burn();
    FKey.reset();
    FisUserAborted = false;
    FParameterizedStreamCipher.reset();
    if (FStreamCipher)
        FParameterizedStreamCipher = FStreamCipher->Parameterize(this);
    FEnc.reset();
    FDec.reset();
}

void TSimpleCodec::Init(const QString& key, TTextEncoding encoding)
{
    // An empty password throws before Prepare runs, so the current key survives.
    if (key.isEmpty())
        throw TCipherError("TSimpleCodec.Init - No password.");
    Prepare();
    const IStreamCipherPtr cipher = ActiveCipher();
    if (!cipher)
        throw TCipherError("TSimpleCodec.Init - Algorithms not set.");
    if (cipher->Features().Has(TAlgorithmicFeature::afAsymetric))
        throw TCipherError("TSimpleCodec.Init - Asymetric codecs are not initialized by string.");

    TSecureBytes keyBytes = StringToBytes(key, encoding);
    TMemoryStream seed;
    try {
        // A size of -1 means the cipher takes no seed. With a range, the password's length is
        // clamped into it. For a range of 16 to 32, a 20-byte password gives 20, equal to its
        // length, so it is used raw; a 40-byte password gives 32, which differs, so it is hashed.
        int result = cipher->SeedByteSize();
        int minSize = result;
        int maxSize = result;
        if (const auto range = cipher->SeedByteSizeRange()) {
            minSize = range->Min;
            maxSize = range->Max;
            result = std::clamp(static_cast<int>(keyBytes.size()), minSize, maxSize);
        }
        if (result == -1) {
            // The cipher takes no seed.
        } else if (static_cast<int>(keyBytes.size()) == result) {
            seed.WriteBuffer(keyBytes.data(), static_cast<std::int64_t>(keyBytes.size()));
        } else {
            // The SHA-1 digest is 20 bytes, and the target is that length clamped into the seed
            // range. For a fixed 32-byte seed, the loop writes all 20 digest bytes and then the
            // first 12 again. For a fixed 16-byte seed, it writes only the first 16 bytes.
            FPasswordHasher.HashBytes(keyBytes.data(), static_cast<std::int64_t>(keyBytes.size()));
            const TMemoryStream& digest = FPasswordHasher.HashOutput();
            if (digest.Size() == 0)
                throw TCipherError("TSimpleCodec.Init - Hash failed.");
            const std::int64_t target = std::clamp<std::int64_t>(digest.Size(), minSize, maxSize);
            while (seed.Size() < target) {
                const std::int64_t n = std::min(digest.Size(), target - seed.Size());
                seed.WriteBuffer(digest.Memory(), n);
            }
        }
        // Rewinds the seed so GenerateKey reads it from its first byte.
        seed.Seek(0);
        FKey = cipher->GenerateKey(seed);
    } catch (...) {
        FPasswordHasher.Burn();
        seed.Burn();
        BurnBytes(keyBytes);
        throw;
    }
    FPasswordHasher.Burn();
    seed.Burn();
    BurnBytes(keyBytes);
    FMode = FisUserAborted ? TCodecMode::cmUnitialized : TCodecMode::cmIdle;
    // Salting is decided per message by Begin_EncryptMemory.
    FisSalting = false;
}

void TSimpleCodec::InitFromKey(const TSymetricKeyPtr& key)
{
    Prepare();
    // The caller's key object is shared, not copied, so a later Burn or Prepare on this codec also
    // wipes the caller's key.
    FKey = key;
    FMode = TCodecMode::cmIdle;
}

void TSimpleCodec::InitFromStream(TStream& store)
{
    Prepare();
    const IStreamCipherPtr cipher = ActiveCipher();
    if (!cipher)
        throw TCipherError("TSimpleCodec.InitFromStream - Algorithms not set.");
    FKey = cipher->LoadKeyFromStream(&store);
    FMode = TCodecMode::cmIdle;
}

void TSimpleCodec::SaveKeyToStream(TStream& store) const
{
    // Writes nothing when no key is set.
    if (FKey)
        FKey->SaveToStream(store);
}

void TSimpleCodec::Reset()
{
    // Resetting needs a key; an idle codec may be reset.
    if (FMode == TCodecMode::cmUnitialized)
        throw TCipherError("TSimpleCodec.Init - Reset when not intialized.");
    ResetEngine();
}

// The configured stream cipher and the encryptor and decryptor stay, reset,
// for the next message: each message still gets its own nonce and chaining
// (they start again from scratch), and a keyed codec that runs many short
// texts does not make them anew for each. A new key, algorithm or
// initial-vector callback drops them.
void TSimpleCodec::ResetEngine()
{
    if (FEnc)
        FEnc->Reset();
    if (FDec)
        FDec->Reset();
    FMode = TCodecMode::cmIdle;
    FBuffer.Burn();
    FDesalination.reset();
    FXtextCount = 0;
}

void TSimpleCodec::Burn(bool doIncludeBurnKey)
{
    // Burn(false) with a key keeps the key and returns the codec to idle. Otherwise the key is
    // burned and the codec becomes uninitialized. Either way, all per-message objects go.
    if (FKey && FMode != TCodecMode::cmUnitialized && !doIncludeBurnKey) {
        FMode = TCodecMode::cmIdle;
    } else {
        if (FKey)
            FKey->Burn();
        FKey.reset();
        FMode = TCodecMode::cmUnitialized;
    }
    FEnc.reset();
    FDec.reset();
    FParameterizedStreamCipher.reset();
    FDesalination.reset();
    FPasswordHasher.Burn();
    FBuffer.Burn();
    FXtextCount = 0;
    FisUserAborted = false;
    FisSalting = false;
    FOutput = nullptr;
}

bool TSimpleCodec::AlgorithmsReady() const
{
    if (!FStreamCipher || NotImplemented(FStreamCipher.get()))
        return false;
    // A block adapter also needs a block cipher and a chaining mode, and both must be implemented.
    if (FStreamCipher->Features().Has(TAlgorithmicFeature::afBlockAdapter))
        return FBlockCipher && FChainMode && !NotImplemented(FBlockCipher.get()) && !NotImplemented(FChainMode.get());
    return true;
}

bool TSimpleCodec::NeedsSalt() const
{
    const IStreamCipherPtr c = ActiveCipher();
    const TAlgorithmicFeatureSet f = c ? c->Features() : TAlgorithmicFeatureSet{};
    // Compressors, converters and ciphers flagged afDoesNotNeedSalt get no salt. With no active
    // cipher the feature set is empty, so salt is reported as needed.
    return !f.Has(TAlgorithmicFeature::afCompressor) && !f.Has(TAlgorithmicFeature::afConverter)
        && !f.Has(TAlgorithmicFeature::afDoesNotNeedSalt);
}

bool TSimpleCodec::Progress()
{
    bool goOn = true;
    // The callback receives the bytes transformed so far. A false answer marks the message as
    // aborted, which stops any later portions.
    if (FOnProgress)
        goOn = FOnProgress(FXtextCount);
    if (FCompOwner)
        FCompOwner->NoteCountBytes(FXtextCount);
    if (!goOn)
        FisUserAborted = true;
    return goOn;
}

void TSimpleCodec::Begin_EncryptMemory(TStream& cipherText)
{
    if (FMode != TCodecMode::cmIdle)
        throw TCipherError("TSimpleCodec.Begin_EncryptMemory - Wrong mode.");
    // As for decryption: an encryptor kept from the last message was made
    // for these algorithms.
    const bool kept = FEnc != nullptr;
    // The algorithms are checked only when a new encryptor must be made.
    if (!kept && !AlgorithmsReady())
        throw TCipherError("TSimpleCodec.Begin_EncryptMemory - Algorithms not set.");
    if (!FParameterizedStreamCipher)
        FParameterizedStreamCipher = FStreamCipher->Parameterize(this);
    // The salt decision is made once for each new encryptor and reused while that encryptor is
    // kept.
    if (!kept)
        FEncNeedsSalt = NeedsSalt();
    if (FEnc) {
        FEnc->Reset();
        // When the kept encryptor cannot write to the new output, a fresh one is made below.
        if (!FEnc->Retarget(cipherText))
            FEnc.reset();
    }
    if (!FEnc) {
        FEnc = ActiveCipher()->Start_Encrypt(FKey, cipherText);
        if (!FEnc)
            throw TCipherError("TSimpleCodec.Begin_EncryptMemory - Algorithms not set.");
    }
    FOutput = &cipherText;
    FMode = TCodecMode::cmEncrypting;
    FXtextCount = 0;
    FisUserAborted = false;
    // The salt itself is written with the first plaintext call, not here.
    FisSalting = FEncNeedsSalt;
}

void TSimpleCodec::EncryptMemory(const void* plaintext, std::int64_t plaintextLen)
{
    if (ReadyForPlaintext())
        TransformPortions(plaintext, plaintextLen, true);
}

bool TSimpleCodec::ReadyForPlaintext()
{
    // After an abort, further plaintext is ignored without throwing.
    if (FisUserAborted)
        return false;
    if (FMode != TCodecMode::cmEncrypting)
        throw TCipherError("TSimpleCodec.EncryptMemory - Wrong mode.");
    if (FisSalting) {
        // The salt is encrypted as the first bytes of the message.
        TMemoryStream salt(SaltLength);
        RandomFillStream(salt);
        FEnc->Encrypt(salt);
        FisSalting = false;
    }
    return true;
}

void TSimpleCodec::EncryptTextPortions(const QString& text, TTextEncoding encoding)
{
    if (!ReadyForPlaintext())
        return;
    const char16_t* units = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype count = text.size();
    // UTF-16LE takes two bytes per unit, so 6144 units fill a 12288-byte portion.
    const qsizetype portion = encoding == TTextEncoding::teUTF16LE ? PortionSize / 2 : PortionSize;
    for (qsizetype at = 0; at < count && !FisUserAborted;) {
        qsizetype end = std::min(count, at + portion);
        // When a cut would split a surrogate pair, the end moves back one unit. If unit 6143 is a
        // high surrogate, the portion stops at 6143 and the pair goes into the next portion.
        if (end < count && QChar::isHighSurrogate(units[end - 1]) && QChar::isLowSurrogate(units[end]))
            --end; // a pair is one character, encoded whole
        EncodeTextInto(QStringView(units + at, end - at), encoding, FBuffer.Bytes());
        at = end;
        // Passes whether more text follows, so progress is reported only between portions.
        TransformWorkBuffer(true, at < count);
    }
}

void TSimpleCodec::TransformWorkBuffer(bool encrypting, bool more)
{
    try {
        if (encrypting)
            FEnc->Encrypt(FBuffer);
        else
            FDec->Decrypt(FBuffer);
    } catch (...) {
        // The buffer may hold plain bytes, so it is wiped before the error goes on.
        FBuffer.Burn();
        throw;
    }
    // The running count is what Progress reports and what the callback sees.
    FXtextCount += FBuffer.Size();
    // Kept for the next portion. A portion of plain bytes is wiped; one being
    // decrypted holds cipher bytes, as public as the stored text they came
    // from, and the plain bytes never pass through it.
    if (encrypting)
        ZeroFillStream(FBuffer);
    if (more)
        Progress();
}

void TSimpleCodec::TransformPortions(const void* data, std::int64_t length, bool encrypting)
{
    auto* p = static_cast<const std::uint8_t*>(data);
    // A zero or negative length does nothing, and an abort stops the loop at the next portion.
    while (length > 0 && !FisUserAborted) {
        const std::int64_t n = std::min(length, PortionSize);
        FBuffer.SetSize(n);
        std::memcpy(FBuffer.Memory(), p, static_cast<std::size_t>(n));
        p += n;
        length -= n;
        TransformWorkBuffer(encrypting, length > 0);
    }
}

void TSimpleCodec::End_EncryptMemory()
{
    if (FMode == TCodecMode::cmUnitialized || FMode == TCodecMode::cmDecrypting)
        throw TCipherError("TSimpleCodec.End_EncryptMemory - Wrong mode.");
    // An idle codec returns at once, so a second End call does no harm.
    if (FMode != TCodecMode::cmEncrypting)
        return;
    // After an abort the encryptor is not finished, so the output stays incomplete.
    if (!FisUserAborted) {
        try {
            FEnc->End_Encrypt();
        } catch (...) {
            ResetEngine();
            throw;
        }
        Progress();
    }
    // Back to idle, with the encryptor kept in its reset state for the next message.
    ResetEngine();
}

void TSimpleCodec::Begin_DecryptMemory(TStream& plainText)
{
    if (FMode != TCodecMode::cmIdle)
        throw TCipherError("TSimpleCodec.Begin_DecryptMemory - Wrong mode.");
    // A decryptor kept from the last message was made for these algorithms
    // (a change of them drops it), so what was checked then still holds.
    const bool kept = FDec != nullptr;
    if (!kept && !AlgorithmsReady())
        throw TCipherError("TSimpleCodec.Begin_DecryptMemory - Algorithms not set.");
    if (!FParameterizedStreamCipher)
        FParameterizedStreamCipher = FStreamCipher->Parameterize(this);
    if (!kept)
        FDecNeedsSalt = NeedsSalt();
    TStream* target = &plainText;
    // The decryptor writes into a stream built from the plain stream and the salt length, rather
    // than into the plain stream itself.
    if (FDecNeedsSalt) {
        FDesalination = std::make_unique<TDesalinationWriteStream>(&plainText, SaltLength);
        target = FDesalination.get();
    }
    if (FDec) {
        FDec->Reset();
        // Points the kept decryptor at this message's output, or drops it when that is refused.
        if (!FDec->Retarget(*target))
            FDec.reset();
    }
    if (!FDec) {
        FDec = ActiveCipher()->Start_Decrypt(FKey, *target);
        if (!FDec)
            throw TCipherError("TSimpleCodec.Begin_DecryptMemory - Algorithms not set.");
    }
    // FOutput records the caller's stream, not the wrapper around it.
    FOutput = &plainText;
    FMode = TCodecMode::cmDecrypting;
    FXtextCount = 0;
    FisUserAborted = false;
}

void TSimpleCodec::DecryptMemory(const void* ciphertext, std::int64_t ciphertextLen)
{
    // Ciphertext that arrives after an abort is ignored.
    if (FisUserAborted)
        return;
    if (FMode != TCodecMode::cmDecrypting)
        throw TCipherError("TSimpleCodec.DecryptMemory - Wrong mode.");
    TransformPortions(ciphertext, ciphertextLen, false);
}

void TSimpleCodec::End_DecryptMemory()
{
    if (FMode == TCodecMode::cmUnitialized || FMode == TCodecMode::cmEncrypting)
        throw TCipherError("TSimpleCodec.End_DecryptMemory - Wrong mode.");
    if (FMode != TCodecMode::cmDecrypting)
        return;
    if (!FisUserAborted) {
        try {
            FDec->End_Decrypt();
        } catch (...) {
            ResetEngine(); // a refused message (a damaged padding) leaves the codec ready for the next
            throw;
        }
        Progress();
    }
    ResetEngine();
}

void TSimpleCodec::FeedStream(TStream& source, bool encrypting)
{
    try {
        source.Seek(0);
        // The piece size is the source size, capped at one portion and at least one byte. For a
        // 5000-byte source, the first read returns 5000, which equals the piece size, so the loop
        // runs again; the next read returns 0 and the loop ends.
        const std::int64_t portion = std::max<std::int64_t>(1, std::min(source.Size(), PortionSize));
        TSecureBytes piece(static_cast<std::size_t>(portion));
        for (;;) {
            const std::int64_t n = source.Read(piece.data(), portion);
            if (n > 0) {
                if (encrypting)
                    EncryptMemory(piece.data(), n);
                else
                    DecryptMemory(piece.data(), n);
                Progress();
            }
            // A short read marks the end of the source.
            if (n < portion || FisUserAborted)
                break;
        }
    } catch (...) {
        // Leaves the codec idle with its key, ready for the next message.
        ResetEngine();
        throw;
    }
}

void TSimpleCodec::EncryptStream(TStream& plaintext, TStream& cipherText)
{
    Begin_EncryptMemory(cipherText);
    FeedStream(plaintext, true);
    End_EncryptMemory();
}

void TSimpleCodec::DecryptStream(TStream& plaintext, TStream& cipherText)
{
    Begin_DecryptMemory(plaintext);
    FeedStream(cipherText, false);
    End_DecryptMemory();
}

namespace {

// Reads the whole file into memory in 4096-byte pieces, and wipes the stack buffer before any read
// error is raised.
void ReadWholeFile(const QString& name, TMemoryStream& into)
{
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly))
        throw TCipherError(QStringLiteral("Cannot open file \"%1\". %2").arg(name, f.errorString()));
    char buf[4096];
    qint64 n;
    while ((n = f.read(buf, sizeof buf)) > 0)
        into.WriteBuffer(buf, n);
    BurnMemory(buf, sizeof buf);
    if (n < 0)
        throw TCipherError(QStringLiteral("Cannot read file \"%1\". %2").arg(name, f.errorString()));
}

void WriteWholeFile(const QString& name, const TMemoryStream& from)
{
    QFile f(name);
    // An existing file is truncated and overwritten.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw TCipherError(QStringLiteral("Cannot create file \"%1\". %2").arg(name, f.errorString()));
    // A short write throws.
    if (f.write(reinterpret_cast<const char*>(from.Memory()), from.Size()) != from.Size())
        throw TCipherError(QStringLiteral("Cannot write file \"%1\". %2").arg(name, f.errorString()));
}

} // namespace

void TSimpleCodec::EncryptFile(const QString& plaintextFileName, const QString& cipherTextFileName)
{
    if (plaintextFileName.isEmpty())
        throw TCipherError("TSimpleCodec.EncryptFile - plaintext filename parameter was empty.");
    if (cipherTextFileName.isEmpty())
        throw TCipherError("TSimpleCodec.EncryptFile - ciphertext filename parameter was empty.");
    TMemoryStream plain;
    TMemoryStream cipher;
    // The output file is written only after the whole transform succeeds, so a failed encryption
    // leaves it untouched.
    ReadWholeFile(plaintextFileName, plain);
    EncryptStream(plain, cipher);
    WriteWholeFile(cipherTextFileName, cipher);
}

void TSimpleCodec::DecryptFile(const QString& plaintextFileName, const QString& cipherTextFileName)
{
    TMemoryStream plain;
    TMemoryStream cipher;
    ReadWholeFile(cipherTextFileName, cipher);
    DecryptStream(plain, cipher);
    WriteWholeFile(plaintextFileName, plain);
}

QString TSimpleCodec::EncryptInto(std::size_t length, const std::function<void()>& feed)
{
    // Room for the bytes and what the stream cipher adds (a nonce, salt or
    // a padding block), so the output is never moved while it grows.
    const std::size_t room = length + 64;
    // A Base64 converter's output bytes are returned as UTF-8 text. For every other cipher, the
    // ciphertext is written through a Base64 writer.
    const bool converter = FStreamCipher && FStreamCipher->IsBase64Converter();
    TMemoryStream bytes;
    TBase64WriteStream text(converter ? 0 : room);
    TStream& output = converter ? static_cast<TStream&>(bytes) : text;
    Begin_EncryptMemory(output);
    try {
        if (converter)
            bytes.Reserve(static_cast<std::int64_t>(room));
        feed();
    } catch (...) {
        ResetEngine();
        throw;
    }
    End_EncryptMemory();
    // An aborted message gives an empty string.
    if (FisUserAborted)
        return {};
    if (converter)
        return BytesToString(bytes.Memory(), static_cast<std::size_t>(bytes.Size()), TTextEncoding::teUTF8);
    return text.Text();
}

QString TSimpleCodec::EncryptBytes(const std::uint8_t* data, std::size_t length)
{
    // The lambda runs inside EncryptInto, between Begin_EncryptMemory and End_EncryptMemory.
    return EncryptInto(length, [&] { EncryptMemory(data, static_cast<std::int64_t>(length)); });
}

QString TSimpleCodec::EncryptString(const QString& plaintext, TTextEncoding encoding)
{
    const std::size_t units = static_cast<std::size_t>(plaintext.size());
    const std::size_t length = encoding == TTextEncoding::teUTF16LE ? 2 * units : units; // at least
    return EncryptInto(length, [&] { EncryptTextPortions(plaintext, encoding); });
}

QString TSimpleCodec::EncryptAnsistring(const QByteArray& plaintext)
{
    return EncryptBytes(reinterpret_cast<const std::uint8_t*>(plaintext.constData()),
                        static_cast<std::size_t>(plaintext.size()));
}

namespace {

// Throws TEncodingError unless the bytes are UTF-8, read as strictly as
// DecryptString reads them; the text made for the check is wiped.
void CheckUtf8(const QByteArray& bytes)
{
    QString check = BytesToString(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                  static_cast<std::size_t>(bytes.size()), TTextEncoding::teUTF8);
    BurnMemory(check.data(), static_cast<std::size_t>(check.size()) * sizeof(QChar));
}

} // namespace

QString TSimpleCodec::EncryptUtf8string(const QByteArray& plaintext)
{
    CheckUtf8(plaintext); // what could not be read back as a text is not stored as one
    return EncryptAnsistring(plaintext);
}

bool TSimpleCodec::DecryptBase64(const QString& cipherTextBase64, TStream& plain)
{
    // The Base64 text is decoded a portion at a time straight into the work
    // buffer and each portion is decrypted at once: the cipher bytes are
    // never held whole, and a portion stays in the processor's cache.
    const std::size_t groups = static_cast<std::size_t>(cipherTextBase64.size()) / 4;
    const char16_t* text = reinterpret_cast<const char16_t*>(cipherTextBase64.constData());
    bool started = false;
    try {
        for (std::size_t at = 0; at < groups && !FisUserAborted;) {
            const std::size_t n = std::min(groups - at, Base64GroupsPerPortion);
            // Three bytes per group is the most a group can decode to; the buffer is then cut to
            // the count actually decoded.
            FBuffer.SetSize(static_cast<std::int64_t>(n * 3));
            const std::size_t bytes = DecodeBase64(text + 4 * at, 4 * n, FBuffer.Memory());
            at += n;
            if (bytes == 0)
                continue; // only bytes are decrypted; a text without any decrypts to nothing
            FBuffer.SetSize(static_cast<std::int64_t>(bytes));
            // Decryption starts only once there are bytes. A text without any returns false and
            // leaves the codec's mode unchanged.
            if (!started) {
                Begin_DecryptMemory(plain);
                started = true;
            }
            TransformWorkBuffer(false, at < groups);
        }
        FBuffer.Burn();
        if (started)
            End_DecryptMemory();
    } catch (...) {
        FBuffer.Burn();
        if (started)
            ResetEngine();
        throw;
    }
    // False means there was nothing to decrypt or the message was aborted, and callers then return
    // an empty value.
    return started && !FisUserAborted;
}

QString TSimpleCodec::DecryptString(const QString& cipherTextBase64, TTextEncoding encoding)
{
    // The plain bytes become text as they come out: they are never held whole.
    TTextDecodingStream plain(encoding, static_cast<std::size_t>(cipherTextBase64.size()) / 4 * 3);
    if (!DecryptBase64(cipherTextBase64, plain))
        return {};
    return plain.Text();
}

QByteArray TSimpleCodec::DecryptToBytes(const QString& cipherTextBase64)
{
    TMemoryStream plain; // wipes its bytes when it lets them go
    plain.Reserve(static_cast<std::int64_t>(cipherTextBase64.size()) / 4 * 3);
    if (!DecryptBase64(cipherTextBase64, plain))
        return {};
    // The bytes are copied out before plain is destroyed.
    return QByteArray(reinterpret_cast<const char*>(plain.Memory()), static_cast<qsizetype>(plain.Size()));
}

QByteArray TSimpleCodec::DecryptAnsistring(const QString& cipherTextBase64)
{
    return DecryptToBytes(cipherTextBase64);
}

QByteArray TSimpleCodec::DecryptUtf8string(const QString& cipherTextBase64)
{
    QByteArray bytes = DecryptToBytes(cipherTextBase64);
    try {
        // Plain bytes that are not valid UTF-8 are wiped before the error goes on.
        CheckUtf8(bytes);
    } catch (...) {
        BurnMemory(bytes.data(), static_cast<std::size_t>(bytes.size()));
        throw;
    }
    return bytes;
}

} // namespace qm
