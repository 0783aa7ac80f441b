/*
 * Implements AES through libcrypto's EVP calls, one keyed context per use (single ECB block, CBC
 * or CFB-8, each one way), made lazily and kept in the key. Each codec method takes a chaining
 * value held by the caller, runs the data and writes back the chain where the run stopped. The
 * context also remembers that chain, so a later call from the same value goes on without setting a
 * new initial vector. Burn frees every context and wipes the key bytes, after which no new context
 * can be made. TAES checks the key size, makes keys and codecs for it, and gives the self-test
 * vectors.
 */
#include "core/cipher/AES.h"
#include "core/cipher/CipherError.h"
#include "core/cipher/Libcrypto.h"

#include <cstring>

namespace qm {
namespace {

// The AES block length in bytes; CBC runs are whole multiples of it, and a chain is always one
// block.
constexpr std::size_t AesBlock = 16;
// The most one libcrypto call takes (its lengths are int); whole blocks.
constexpr std::size_t MaxRun = std::size_t(1) << 30;

// Any size but 128 or 192 gets the 256-bit cipher; TAES's constructor lets only the three AES
// sizes through. Every use other than a block or CBC gets CFB-8.
const EVP_CIPHER* CipherFor(TAESKey::TUse use, int keySize)
{
    const TLibcrypto& crypto = Libcrypto();
    switch (use) {
    case TAESKey::kuEncryptBlock:
    case TAESKey::kuDecryptBlock:
        return keySize == 128 ? crypto.Aes128Ecb() : keySize == 192 ? crypto.Aes192Ecb() : crypto.Aes256Ecb();
    case TAESKey::kuEncryptCBC:
    case TAESKey::kuDecryptCBC:
        return keySize == 128 ? crypto.Aes128Cbc() : keySize == 192 ? crypto.Aes192Cbc() : crypto.Aes256Cbc();
    default:
        return keySize == 128 ? crypto.Aes128Cfb8() : keySize == 192 ? crypto.Aes192Cfb8() : crypto.Aes256Cfb8();
    }
}

bool Encrypts(TAESKey::TUse use)
{
    // Gives the direction flag the context is keyed with.
    return use == TAESKey::kuEncryptBlock || use == TAESKey::kuEncryptCBC || use == TAESKey::kuEncryptCFB8;
}

// Runs length bytes through a keyed context.
void Update(TAESKey::TKeyedContext& k, const std::uint8_t* in, std::uint8_t* out, std::size_t length)
{
    // If an update throws, the context stands at an unknown point; with ChainKnown left false, the
    // next StartFrom sets the initial vector again.
    k.ChainKnown = false; // until the run is through
    const TLibcrypto& crypto = Libcrypto();
    while (length > 0) {
        const std::size_t n = length < MaxRun ? length : MaxRun;
        int written = 0;
        // With padding off, each update must give back exactly the bytes it took. Example: 2^30 +
        // 32 bytes run as 2^30, then 32.
        if (crypto.CipherUpdate(k.Context, out, &written, in, int(n)) != 1 || std::size_t(written) != n)
            throw TCipherError("TAESBlockCodec.Run - The data could not be transformed.");
        in += n;
        out += n;
        length -= n;
    }
}

// Makes a keyed context start from the chaining value `chain`: it goes on
// where its last run stopped when that is the same value, else it is given
// `chain` as its initial vector.
void StartFrom(TAESKey::TKeyedContext& k, const std::uint8_t* chain)
{
    // The context already stands at this chain, so the costly re-initialisation is skipped.
    if (k.ChainKnown && std::memcmp(k.Chain, chain, AesBlock) == 0)
        return;
    k.ChainKnown = false;
    // Null cipher and key keep the ones already set, and -1 keeps the direction; only the initial
    // vector changes.
    if (Libcrypto().CipherInitEx(k.Context, nullptr, nullptr, nullptr, chain, -1) != 1)
        throw TCipherError("TAESBlockCodec.Run - The initial vector could not be set.");
}

// A CBC context stands at its last ciphertext block: a chain from another
// value needs no new initial vector, only the first block corrected by the
// difference of the two (setting one costs far more than a short run).
void Difference(const TAESKey::TKeyedContext& k, const std::uint8_t* chain, std::uint8_t* into)
{
    for (std::size_t i = 0; i < AesBlock; ++i)
        into[i] = k.Chain[i] ^ chain[i];
}

void Run(TAESKey::TKeyedContext& k, const std::uint8_t* chain, const std::uint8_t* in, std::uint8_t* out,
         std::size_t length)
{
    StartFrom(k, chain);
    Update(k, in, out, length);
}

// Where a chain stops: the chaining value after `length` cipher bytes
// (the last block of them; for CFB-8 the register shifted by them).
void ChainAfter(std::uint8_t* chain, const std::uint8_t* cipherBytes, std::size_t length)
{
    // A run of 16 or more bytes ends with the chain equal to its last cipher block. A shorter
    // CFB-8 run shifts the register: for 3 bytes, bytes 3..15 move to 0..12 and the three cipher
    // bytes fill 13..15.
    if (length >= AesBlock) {
        std::memcpy(chain, cipherBytes + length - AesBlock, AesBlock);
    } else {
        std::memmove(chain, chain + length, AesBlock - length);
        std::memcpy(chain + AesBlock - length, cipherBytes, length);
    }
}

void Remember(TAESKey::TKeyedContext& k, const std::uint8_t* chain)
{
    // This is called only after a run succeeded, so a remembered chain always matches where the
    // context stands.
    std::memcpy(k.Chain, chain, AesBlock);
    k.ChainKnown = true;
}

} // namespace

TAESKey::TAESKey(int keySize, TStream& seed)
    : FKeySize(keySize), FKey(static_cast<std::size_t>(keySize / 8))
{
    // A constructor that throws gets no destructor call, so the partly read key is burned here
    // before the throw.
    if (seed.Read(FKey.data(), static_cast<std::int64_t>(FKey.size())) != static_cast<std::int64_t>(FKey.size())) {
        Burn();
        throw TCipherError("TAESKey.Create - Stream read error.");
    }
}

TAESKey::~TAESKey()
{
    Burn();
}

void TAESKey::SaveToStream(TStream& stream) const
{
    // Writes the raw key bytes, the same FKeySize/8 bytes the constructor reads back.
    stream.WriteBuffer(FKey.data(), static_cast<std::int64_t>(FKey.size()));
}

void TAESKey::FreeContexts()
{
    // Freeing a context wipes its round keys. (A context was made by the
    // library, which is therefore loaded.)
    for (TKeyedContext& k : FContexts) {
        // A use that was never asked for has no context to free.
        if (k.Context)
            Libcrypto().CipherCtxFree(k.Context);
        k.Context = nullptr;
        BurnMemory(k.Chain, sizeof k.Chain);
        k.ChainKnown = false;
    }
}

void TAESKey::Burn()
{
    FreeContexts();
    BurnMemory(FKey.data(), FKey.size());
    // From now on Context refuses to key a new context from the wiped bytes.
    FBurned = true;
}

TAESKey::TKeyedContext& TAESKey::Context(TUse use)
{
    TKeyedContext& k = FContexts[use];
    // A context is made once per use and reused; later runs only move its chain.
    if (k.Context)
        return k;
    if (FBurned)
        throw TCipherError("TAESKey.Context - The key was burned.");
    const TLibcrypto& crypto = Libcrypto();
    k.Context = crypto.CipherCtxNew();
    if (!k.Context)
        throw TCipherError("TAESKey.Context - Out of memory.");
    const int encrypt = Encrypts(use) ? 1 : 0;
    // Padding is off, so an update outputs exactly what it takes and holds nothing back for a
    // final call.
    if (crypto.CipherInitEx(k.Context, CipherFor(use, FKeySize), nullptr, FKey.data(), nullptr, encrypt) != 1
        || crypto.CipherCtxSetPadding(k.Context, 0) != 1) {
        // The failed context is freed and the slot left empty, so a later call tries again from
        // the start.
        crypto.CipherCtxFree(k.Context);
        k.Context = nullptr;
        throw TCipherError("TAESKey.Context - The AES key could not be set.");
    }
    return k;
}

TAESBlockCodec::TAESBlockCodec(std::shared_ptr<TAESKey> key) : FKey(std::move(key)) {}

void TAESBlockCodec::Encrypt_Block(const std::uint8_t* plaintext, std::uint8_t* ciphertext)
{
    int outLen = 0;
    // The ECB context has no chain: each call encrypts one 16-byte block on its own.
    if (Libcrypto().CipherUpdate(FKey->Context(TAESKey::kuEncryptBlock).Context, ciphertext, &outLen, plaintext, 16) != 1
        || outLen != 16)
        throw TCipherError("TAESBlockCodec.Encrypt_Block - The block could not be encrypted.");
}

void TAESBlockCodec::Decrypt_Block(std::uint8_t* plaintext, const std::uint8_t* ciphertext)
{
    int outLen = 0;
    if (Libcrypto().CipherUpdate(FKey->Context(TAESKey::kuDecryptBlock).Context, plaintext, &outLen, ciphertext, 16) != 1
        || outLen != 16)
        throw TCipherError("TAESBlockCodec.Decrypt_Block - The block could not be decrypted.");
}

void TAESBlockCodec::Encrypt_CBC(std::uint8_t* chain, const std::uint8_t* in, std::uint8_t* out, std::size_t blocks)
{
    if (blocks == 0)
        return;
    TAESKey::TKeyedContext& k = FKey->Context(TAESKey::kuEncryptCBC);
    // The context stands at a known chain S, which may differ from the caller's chain C. Feeding
    // P1^C^S lets the context's own XOR with S leave P1^C, as if the initial vector were C.
    if (k.ChainKnown) {
        // E(P1 ^ chain) = E((P1 ^ chain ^ stood) ^ stood)
        std::uint8_t first[AesBlock];
        Difference(k, chain, first);
        for (std::size_t i = 0; i < AesBlock; ++i)
            first[i] ^= in[i];
        Update(k, first, out, AesBlock);
        BurnMemory(first, sizeof first);
        // The remaining blocks chain from the first output block, as CBC requires.
        Update(k, in + AesBlock, out + AesBlock, (blocks - 1) * AesBlock);
    } else {
        Run(k, chain, in, out, blocks * AesBlock);
    }
    // The caller's chain becomes the last ciphertext block, and the context remembers it too.
    ChainAfter(chain, out, blocks * AesBlock);
    Remember(k, chain);
}

void TAESBlockCodec::Decrypt_CBC(std::uint8_t* chain, const std::uint8_t* in, std::uint8_t* out, std::size_t blocks)
{
    if (blocks == 0)
        return;
    TAESKey::TKeyedContext& k = FKey->Context(TAESKey::kuDecryptCBC);
    std::uint8_t next[AesBlock];
    std::memcpy(next, in + (blocks - 1) * AesBlock, AesBlock); // before an in-place run overwrites it
    if (k.ChainKnown) {
        // D(C1) ^ chain = (D(C1) ^ stood) ^ (stood ^ chain)
        std::uint8_t difference[AesBlock];
        Difference(k, chain, difference);
        // The context decrypts the first block against S; XORing the first 16 output bytes with
        // S^C puts C in its place. The difference was taken before the run, so in-place output
        // does no harm.
        Update(k, in, out, blocks * AesBlock);
        for (std::size_t i = 0; i < AesBlock; ++i)
            out[i] ^= difference[i];
    } else {
        Run(k, chain, in, out, blocks * AesBlock);
    }
    // After CBC decryption the chain is the last input ciphertext block, saved before the run.
    std::memcpy(chain, next, AesBlock);
    Remember(k, chain);
}

void TAESBlockCodec::Encrypt_CFB8(std::uint8_t* chain, const std::uint8_t* in, std::uint8_t* out, std::size_t count)
{
    if (count == 0)
        return;
    TAESKey::TKeyedContext& k = FKey->Context(TAESKey::kuEncryptCFB8);
    // CFB-8 has no correcting shortcut: a chain that differs from the remembered one sets a new
    // initial vector.
    Run(k, chain, in, out, count);
    ChainAfter(chain, out, count);
    Remember(k, chain);
}

void TAESBlockCodec::Decrypt_CFB8(std::uint8_t* chain, const std::uint8_t* in, std::uint8_t* out, std::size_t count)
{
    if (count == 0)
        return;
    TAESKey::TKeyedContext& k = FKey->Context(TAESKey::kuDecryptCFB8);
    std::uint8_t next[AesBlock];
    std::memcpy(next, chain, AesBlock);
    // When decrypting, the chain advances over the input bytes, since those are the cipher bytes.
    ChainAfter(next, in, count); // before an in-place run overwrites the cipher bytes
    Run(k, chain, in, out, count);
    std::memcpy(chain, next, AesBlock);
    Remember(k, chain);
}

// CipherFor counts on this check to tell 256 from any other size.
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
    // Only the 256-bit key size is marked with afStar.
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
    // Generating a key and loading one both read FKeySize/8 bytes from the stream and differ only
    // in the stream given.
    return std::make_shared<TAESKey>(FKeySize, seed);
}

TSymetricKeyPtr TAES::LoadKeyFromStream(TStream& store)
{
    return std::make_shared<TAESKey>(FKeySize, store);
}

IBlockCodecPtr TAES::MakeBlockCodec(const TSymetricKeyPtr& key)
{
    auto aesKey = std::dynamic_pointer_cast<TAESKey>(key);
    // A key of another class or size is refused, so the codec's ciphers always match this
    // algorithm's size.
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
