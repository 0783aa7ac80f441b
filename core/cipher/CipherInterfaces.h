#pragma once
#include "core/cipher/CipherStreams.h"
#include "core/cipher/SecureBytes.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>

namespace qm {

// A small set over an enumeration whose ordinals are bit positions.
template <typename E>
class TFeatureSet {
public:
    constexpr TFeatureSet() = default;
    constexpr TFeatureSet(std::initializer_list<E> values)
    {
        for (E v : values)
            FBits |= Bit(v);
    }
    constexpr bool Has(E v) const { return (FBits & Bit(v)) != 0; }
    constexpr TFeatureSet& Include(E v) { FBits |= Bit(v); return *this; }
    constexpr TFeatureSet& Exclude(E v) { FBits &= ~Bit(v); return *this; }
    constexpr bool Empty() const { return FBits == 0; }
    constexpr std::uint16_t Bits() const { return FBits; }
    constexpr bool operator==(const TFeatureSet&) const = default;

private:
    static constexpr std::uint16_t Bit(E v) { return static_cast<std::uint16_t>(1u << static_cast<unsigned>(v)); }
    std::uint16_t FBits = 0;
};

enum class TAlgorithmicFeature : std::uint8_t {
    afStar = 0,
    afCryptographicallyWeak = 1,
    afNotImplementedYet = 2,
    afForTestOnly = 3,
    afForRunTimeOnly = 4,
    afEncumberedByPatent = 5,
    afEncumberedByCopyRight = 6,
    afOpenSourceSoftware = 7,
    afCommercial = 8,
    afCompressor = 9,
    afConverter = 10,
    afBlockAdapter = 11,
    afDisplayNameOnKeySize = 12,
    afDoesNotNeedSalt = 13,
    afAsymetric = 14,
};
using TAlgorithmicFeatureSet = TFeatureSet<TAlgorithmicFeature>;

enum class TChainingFeature : std::uint8_t {
    cfNoNounce = 0, // the mode uses no initial vector
    cfKeyStream = 1, // the mode produces a key stream and can treat a partial block
    cfAutoXOR = 2, // the adapter XORs the key stream into the data
    cf8bit = 3, // the mode works byte by byte
};
using TChainingFeatureSet = TFeatureSet<TChainingFeature>;

enum class TSymetricEncryptionOption : std::uint8_t { optUseGivenIV = 0, optOpenSSL_CompatibilityMode = 1 };
using TSymetricEncryptionOptionSet = TFeatureSet<TSymetricEncryptionOption>;

// Receives the initial vector of an encryption or decryption.
using TOnSetIV = std::function<void(const TMemoryStream& iv)>;

// Base of every key object.
class TSymetricKey {
public:
    virtual ~TSymetricKey() = default;
    virtual void SaveToStream(TStream& stream) const = 0;
    virtual void Burn() = 0; // overwrite the key material with zeros
};
using TSymetricKeyPtr = std::shared_ptr<TSymetricKey>;

class ICryptoGraphicAlgorithm {
public:
    virtual ~ICryptoGraphicAlgorithm() = default;
    virtual QString DisplayName() const = 0;
    virtual QString ProgId() const = 0;
    virtual TAlgorithmicFeatureSet Features() const = 0;
    virtual QString DefinitionURL() const = 0;
    virtual QString WikipediaReference() const = 0;
};

class IStreamEncryptor {
public:
    virtual ~IStreamEncryptor() = default;
    virtual void Encrypt(TStream& plaintext) = 0; // consumes the whole stream
    virtual void End_Encrypt() = 0;
    virtual void Reset() = 0;
    // After Reset: the next message goes to this stream, exactly as from a
    // new encryptor (its own nonce and chaining). False when this one cannot
    // be pointed elsewhere, and a new one is needed.
    virtual bool Retarget(TStream& cipherText) { (void)cipherText; return false; }
};

class IStreamDecryptor {
public:
    virtual ~IStreamDecryptor() = default;
    virtual void Decrypt(TStream& ciphertext) = 0;
    virtual void End_Decrypt() = 0;
    virtual void Reset() = 0;
    // After Reset: the next message is written to this stream, as by a new
    // decryptor. False when a new one is needed.
    virtual bool Retarget(TStream& plainText) { (void)plainText; return false; }
};

class IBlockRunCodec;

// One key bound to a block cipher: transforms single blocks.
class IBlockCodec {
public:
    virtual ~IBlockCodec() = default;
    virtual void Encrypt_Block(const std::uint8_t* plaintext, std::uint8_t* ciphertext) = 0;
    virtual void Decrypt_Block(std::uint8_t* plaintext, const std::uint8_t* ciphertext) = 0;
    virtual void Reset() = 0;
    virtual void Burn() = 0;
    // The codec's whole-chain operations, when it has them.
    virtual IBlockRunCodec* Runs() { return nullptr; }
};
using IBlockCodecPtr = std::shared_ptr<IBlockCodec>;

// A block codec that also runs whole chains at once, for the chaining
// states that would otherwise call it block by block (or byte by byte).
// Each run starts from the caller's chaining value (one block) and leaves
// it where the chain stopped; in and out may be the same memory.
class IBlockRunCodec {
public:
    virtual ~IBlockRunCodec() = default;
    // Cipher-block chaining over `blocks` whole blocks.
    virtual void Encrypt_CBC(std::uint8_t* chain, const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) = 0;
    virtual void Decrypt_CBC(std::uint8_t* chain, const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) = 0;
    // 8-bit cipher feedback over `count` bytes; chain is the shift register.
    virtual void Encrypt_CFB8(std::uint8_t* chain, const std::uint8_t* in, std::uint8_t* out, std::size_t count) = 0;
    virtual void Decrypt_CFB8(std::uint8_t* chain, const std::uint8_t* in, std::uint8_t* out, std::size_t count) = 0;
};

class IBlockCipher : public ICryptoGraphicAlgorithm {
public:
    virtual TSymetricKeyPtr GenerateKey(TStream& seed) = 0;
    virtual TSymetricKeyPtr LoadKeyFromStream(TStream& store) = 0;
    virtual int BlockSize() const = 0; // bits
    virtual int KeySize() const = 0; // bits
    virtual int SeedByteSize() const = 0;
    virtual IBlockCodecPtr MakeBlockCodec(const TSymetricKeyPtr& key) = 0;
    virtual QString SelfTest_Key() const = 0;
    virtual QString SelfTest_Plaintext() const = 0;
    virtual QString SelfTest_Ciphertext() const = 0;
};
using IBlockCipherPtr = std::shared_ptr<IBlockCipher>;

class TBlockChainLink;

class IBlockChainingModel : public ICryptoGraphicAlgorithm {
public:
    virtual std::unique_ptr<TBlockChainLink> Chain_EncryptBlock(const TSymetricKeyPtr& key,
                                                                const TMemoryStream& initializationVector,
                                                                const IBlockCodecPtr& cipher) = 0;
    virtual std::unique_ptr<TBlockChainLink> Chain_DecryptBlock(const TSymetricKeyPtr& key,
                                                                const TMemoryStream& initializationVector,
                                                                const IBlockCodecPtr& cipher) = 0;
    virtual TChainingFeatureSet ChainingFeatures() const = 0;
};
using IBlockChainingModelPtr = std::shared_ptr<IBlockChainingModel>;

// What a block adapter needs to be configured.
class IBlockCipherSelector {
public:
    virtual ~IBlockCipherSelector() = default;
    virtual IBlockCipherPtr GetBlockCipher() const = 0;
    virtual IBlockChainingModelPtr GetChainMode() const = 0;
    virtual TSymetricEncryptionOptionSet GetAdvancedOptions2() const { return {}; }
    virtual bool hasOnSetIVHandler(TOnSetIV& handler) const { (void)handler; return false; }
};

// A permitted range of seed sizes a stream cipher may declare.
struct TIntegerRange {
    int Min = 0;
    int Max = 0;
};

class IStreamCipher;
using IStreamCipherPtr = std::shared_ptr<IStreamCipher>;

// The engine of an asymmetric cipher: makes key pairs, signs and verifies.
// A codec over an asymmetric stream cipher hands these operations to it.
class IAsymetric_Engine {
public:
    // Bytes processed so far in; false asks to stop.
    using TProgress = std::function<bool(std::int64_t count)>;
    // The primality tests made so far in; doAbort set asks to stop.
    using TGenProgress = std::function<void(int countPrimalityTests, bool& doAbort)>;

    virtual ~IAsymetric_Engine() = default;
    // A new key pair of keySizeInBits; null when aborted (wasAborted set).
    virtual TSymetricKeyPtr GenerateAsymetricKeyPair(int keySizeInBits, const TGenProgress& progress,
                                                     bool& wasAborted) = 0;
    // The signature of the document (read from its start) into signature,
    // under the private part of a key pair; false when nothing was signed.
    virtual bool Sign(TStream& document, TStream& signature, const TProgress& progress,
                      const TSymetricKeyPtr& signingKeys_PrivatePart, bool& wasAborted) = 0;
    // Whether the signature is the document's under the public part.
    virtual bool VerifySignature(TStream& document, TStream& signature, const TProgress& progress,
                                 const TSymetricKeyPtr& signingKeys_PublicPart, bool& wasAborted) = 0;
};
using IAsymetric_EnginePtr = std::shared_ptr<IAsymetric_Engine>;

class IStreamCipher : public ICryptoGraphicAlgorithm {
public:
    virtual TSymetricKeyPtr GenerateKey(TStream& seed) = 0;
    virtual TSymetricKeyPtr LoadKeyFromStream(TStream* store) = 0;
    virtual int SeedByteSize() const = 0; // -1: takes no seed
    // A configured copy, or null when the cipher has no parameters.
    virtual IStreamCipherPtr Parameterize(const IBlockCipherSelector* params) = 0;
    virtual std::unique_ptr<IStreamEncryptor> Start_Encrypt(const TSymetricKeyPtr& key, TStream& cipherText) = 0;
    virtual std::unique_ptr<IStreamDecryptor> Start_Decrypt(const TSymetricKeyPtr& key, TStream& plainText) = 0;
    // The declared seed-size range, when the cipher has one.
    virtual std::optional<TIntegerRange> SeedByteSizeRange() const { return std::nullopt; }
    // A stream cipher whose output is text (Base64) rather than bytes.
    virtual bool IsBase64Converter() const { return false; }
    // The engine of an asymmetric cipher (afAsymetric); null for the
    // symmetric ones.
    virtual IAsymetric_EnginePtr AsymetricEngine() const { return nullptr; }
};

// A stream cipher that also starts with an explicit initial vector.
class IStreamCipherEx2 : public IStreamCipher {
public:
    virtual std::unique_ptr<IStreamEncryptor> Start_Encrypt(const TSymetricKeyPtr& key, TStream& cipherText,
                                                            const TMemoryStream& iv) = 0;
    virtual std::unique_ptr<IStreamDecryptor> Start_Decrypt(const TSymetricKeyPtr& key, TStream& plainText,
                                                            const TMemoryStream& iv) = 0;
    using IStreamCipher::Start_Decrypt;
    using IStreamCipher::Start_Encrypt;
};

class IHasher {
public:
    virtual ~IHasher() = default;
    virtual void Update(const TMemoryStream& source) = 0; // one full input block
    // partBlock: the final partial block, its length given by its position.
    virtual void End_Hash(const TMemoryStream& partBlock, TMemoryStream& digest) = 0;
    virtual void Burn() = 0;
    virtual QString SelfTest_Source() const = 0;
    virtual QString SelfTest_ReferenceHashValue() const = 0;
};

class IHashDsc : public ICryptoGraphicAlgorithm {
public:
    virtual int DigestSize() const = 0; // bits
    virtual int UpdateSize() const = 0; // input block, bits
    virtual std::unique_ptr<IHasher> MakeHasher(const void* params) = 0;
    virtual QString SelfTest_Source() const = 0;
    virtual QString SelfTest_ReferenceHashValue() const = 0;
};
using IHashDscPtr = std::shared_ptr<IHashDsc>;

class TCryptographicLibrary;

class ICryptographicLibraryWatcher {
public:
    virtual ~ICryptographicLibraryWatcher() = default;
    virtual void ProgIdsChanged() = 0;
    // The registry is going away; forget it.
    virtual void LibraryDestroyed(TCryptographicLibrary* library) { (void)library; }
};

} // namespace qm
