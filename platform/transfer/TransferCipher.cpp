/*
 * Implements the transfer cipher on libcrypto functions looked up at run time. Crypto() resolves
 * them once, and the constructor runs HKDF three times over the key digits to get the relay id,
 * the claim proof and the payload key, then keys one sealing and one opening AES-256-GCM context.
 * SealDescription, OpenDescription, SealChunk and OpenChunk only build the nonce and additional
 * data for their piece and hand off to the private Seal and Open, which re-arm the stored context
 * with that nonce on each call. Failures never throw: calls return false or empty, and FError says
 * why the object is not Ready.
 */
#include "platform/transfer/TransferCipher.h"
#include "platform/SharedLibrary.h"

#include <QCryptographicHash>
#include <openssl/evp.h>
#include <openssl/kdf.h>

#include <cstring>

namespace qm {
namespace {

// The functions of libcrypto this file calls, looked up once by name.
struct TCryptoFunctions {
    decltype(&::EVP_CIPHER_CTX_new) CipherCtxNew = nullptr;
    decltype(&::EVP_CIPHER_CTX_free) CipherCtxFree = nullptr;
    decltype(&::EVP_CIPHER_CTX_ctrl) CipherCtxCtrl = nullptr;
    decltype(&::EVP_CipherInit_ex) CipherInitEx = nullptr;
    decltype(&::EVP_CipherUpdate) CipherUpdate = nullptr;
    decltype(&::EVP_CipherFinal_ex) CipherFinalEx = nullptr;
    decltype(&::EVP_aes_256_gcm) Aes256Gcm = nullptr;
    decltype(&::EVP_PKEY_CTX_new_id) PkeyCtxNewId = nullptr;
    decltype(&::EVP_PKEY_CTX_free) PkeyCtxFree = nullptr;
    decltype(&::EVP_PKEY_derive_init) PkeyDeriveInit = nullptr;
    decltype(&::EVP_PKEY_CTX_set_hkdf_md) SetHkdfMd = nullptr;
    decltype(&::EVP_PKEY_CTX_set1_hkdf_salt) SetHkdfSalt = nullptr;
    decltype(&::EVP_PKEY_CTX_set1_hkdf_key) SetHkdfKey = nullptr;
    decltype(&::EVP_PKEY_CTX_add1_hkdf_info) AddHkdfInfo = nullptr;
    decltype(&::EVP_PKEY_derive) PkeyDerive = nullptr;
    decltype(&::EVP_sha256) Sha256 = nullptr;
    decltype(&::OPENSSL_cleanse) Cleanse = nullptr;
    // Empty when every function was found; otherwise the library's error, which makes Hkdf and the
    // constructor stop before calling anything.
    std::string Error;
};

// The function-local static is built once, on first use, and C++ makes that first initialization
// thread-safe, so every cipher object shares one table.
const TCryptoFunctions& Crypto()
{
    static const TCryptoFunctions f = [] {
        TCryptoFunctions t;
        TSharedLibrary library("libcrypto.so.3");
        // The && chain stops at the first name that is missing, so every pointer after it, Cleanse
        // included, stays null.
        const bool found = library.Resolve("EVP_CIPHER_CTX_new", t.CipherCtxNew)
            && library.Resolve("EVP_CIPHER_CTX_free", t.CipherCtxFree)
            && library.Resolve("EVP_CIPHER_CTX_ctrl", t.CipherCtxCtrl)
            && library.Resolve("EVP_CipherInit_ex", t.CipherInitEx)
            && library.Resolve("EVP_CipherUpdate", t.CipherUpdate)
            && library.Resolve("EVP_CipherFinal_ex", t.CipherFinalEx)
            && library.Resolve("EVP_aes_256_gcm", t.Aes256Gcm)
            && library.Resolve("EVP_PKEY_CTX_new_id", t.PkeyCtxNewId)
            && library.Resolve("EVP_PKEY_CTX_free", t.PkeyCtxFree)
            && library.Resolve("EVP_PKEY_derive_init", t.PkeyDeriveInit)
            && library.Resolve("EVP_PKEY_CTX_set_hkdf_md", t.SetHkdfMd)
            && library.Resolve("EVP_PKEY_CTX_set1_hkdf_salt", t.SetHkdfSalt)
            && library.Resolve("EVP_PKEY_CTX_set1_hkdf_key", t.SetHkdfKey)
            && library.Resolve("EVP_PKEY_CTX_add1_hkdf_info", t.AddHkdfInfo)
            && library.Resolve("EVP_PKEY_derive", t.PkeyDerive) && library.Resolve("EVP_sha256", t.Sha256)
            && library.Resolve("OPENSSL_cleanse", t.Cleanse);
        if (!found)
            t.Error = library.Error();
        return t;
    }();
    return f;
}

// Labels that keep the derived values and the sealed pieces apart.
const QByteArray kSalt = QByteArrayLiteral("quillmere file transfer 1");
// Each info label makes HKDF give a different output from the same salt and digits, so relay id,
// claim proof and payload key are unrelated. The two labels below are the additional data that
// keep a sealed description from opening as a chunk, and the reverse.
const QByteArray kRelayIdInfo = QByteArrayLiteral("relay id");
const QByteArray kClaimProofInfo = QByteArrayLiteral("claim proof");
const QByteArray kPayloadKeyInfo = QByteArrayLiteral("payload key");
const QByteArray kDescriptionLabel = QByteArrayLiteral("quillmere transfer description");
const QByteArray kChunkLabel = QByteArrayLiteral("quillmere transfer chunk");
// GCM's 96-bit nonce.
constexpr std::size_t kNonceBytes = 12;
// OpenDescription refuses a description whose first byte differs from this.
constexpr unsigned char kDescriptionVersion = 1;

// Lower-case hex, high nibble first: the byte 0xA7 becomes "a7". The 32 derived bytes thus give
// the 64 digits of RelayId and ClaimProof.
std::string Hex(const unsigned char* data, std::size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

// Stores the low bytes of value into out[0..bytes-1], most significant first; higher bits are
// dropped. 0x0102 in two bytes gives 01 02, and in one byte gives 02.
void PutBigEndian(unsigned char* out, quint64 value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i) {
        out[i] = static_cast<unsigned char>(value & 0xFF);
        value >>= 8;
    }
}

// Inverse of PutBigEndian; bytes must be at most 8 for the value to fit.
quint64 GetBigEndian(const unsigned char* in, int bytes)
{
    quint64 value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | in[i];
    return value;
}

// Chunk label, then the index as 8 bytes big-endian, then 1 for the last chunk or 0 otherwise.
// Chunk 2 as the last ends in 00 00 00 00 00 00 00 02 01, so opening it under any other index or
// flag fails the tag check.
QByteArray ChunkData(quint64 index, bool last)
{
    QByteArray aad = kChunkLabel;
    unsigned char tail[9];
    PutBigEndian(tail, index, 8);
    tail[8] = last ? 1 : 0;
    aad.append(reinterpret_cast<const char*>(tail), sizeof(tail));
    return aad;
}

// Bytes 0 to 3 stay zero and bytes 4 to 11 carry the index, so no chunk nonce equals the
// description's, whose first byte is 1.
void ChunkNonce(quint64 index, unsigned char* nonce)
{
    std::memset(nonce, 0, kNonceBytes);
    PutBigEndian(nonce + 4, index, 8);
}

} // namespace

// Both contexts are keyed once in the constructor, so each later call only sets a new nonce.
struct TTransferCipher::TContexts {
    EVP_CIPHER_CTX* Seal = nullptr;
    EVP_CIPHER_CTX* Open = nullptr;
};

// Fails at once when libcrypto was not loaded. The derivation must yield exactly outSize bytes.
// The context is freed on every path, and error gets a fixed message when any step failed.
bool TTransferCipher::Hkdf(const QByteArray& salt, const QByteArray& ikm, const QByteArray& info, unsigned char* out,
                           std::size_t outSize, std::string* error)
{
    const TCryptoFunctions& c = Crypto();
    if (!c.Error.empty()) {
        if (error)
            *error = c.Error;
        return false;
    }
    EVP_PKEY_CTX* ctx = c.PkeyCtxNewId(EVP_PKEY_HKDF, nullptr);
    std::size_t length = outSize;
    const bool ok = ctx && c.PkeyDeriveInit(ctx) > 0 && c.SetHkdfMd(ctx, c.Sha256()) > 0
        && c.SetHkdfSalt(ctx, reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size())) > 0
        && c.SetHkdfKey(ctx, reinterpret_cast<const unsigned char*>(ikm.constData()), int(ikm.size())) > 0
        && c.AddHkdfInfo(ctx, reinterpret_cast<const unsigned char*>(info.constData()), int(info.size())) > 0
        && c.PkeyDerive(ctx, out, &length) > 0 && length == outSize;
    if (ctx)
        c.PkeyCtxFree(ctx);
    if (!ok && error)
        *error = "libcrypto could not derive a key (HKDF-SHA-256)";
    return ok;
}

// On any failure FError is set and the object stays not Ready; contexts made before the failure
// are freed by the destructor. Decimal digits as Latin-1 are their ASCII bytes, so both sides feed
// HKDF the same input for the same key.
TTransferCipher::TTransferCipher(const QString& keyDigits)
{
    const TCryptoFunctions& c = Crypto();
    if (!c.Error.empty()) {
        FError = c.Error;
        return;
    }
    const QByteArray ikm = keyDigits.toLatin1();
    std::array<unsigned char, 32> id{}, proof{};
    // A failing Hkdf writes its reason into FError and skips the rest, leaving RelayId and
    // ClaimProof empty.
    if (!Hkdf(kSalt, ikm, kRelayIdInfo, id.data(), id.size(), &FError)
        || !Hkdf(kSalt, ikm, kClaimProofInfo, proof.data(), proof.size(), &FError)
        || !Hkdf(kSalt, ikm, kPayloadKeyInfo, FPayloadKey.data(), FPayloadKey.size(), &FError))
        return;
    FRelayId = Hex(id.data(), id.size());
    FClaimProof = Hex(proof.data(), proof.size());

    // Cipher and key are fixed here with a null nonce. The last argument picks sealing (1) or
    // opening (0).
    FContexts = new TContexts;
    FContexts->Seal = c.CipherCtxNew();
    FContexts->Open = c.CipherCtxNew();
    if (!FContexts->Seal || !FContexts->Open
        || c.CipherInitEx(FContexts->Seal, c.Aes256Gcm(), nullptr, FPayloadKey.data(), nullptr, 1) <= 0
        || c.CipherInitEx(FContexts->Open, c.Aes256Gcm(), nullptr, FPayloadKey.data(), nullptr, 0) <= 0)
        FError = "libcrypto could not set up AES-256-GCM";
}

// Runs whether or not the constructor succeeded; FContexts is null when it returned before
// allocating.
TTransferCipher::~TTransferCipher()
{
    const TCryptoFunctions& c = Crypto();
    if (FContexts) {
        // Freeing a context wipes the key schedule it holds.
        if (FContexts->Seal)
            c.CipherCtxFree(FContexts->Seal);
        if (FContexts->Open)
            c.CipherCtxFree(FContexts->Open);
        delete FContexts;
    }
    // Cleanse is null when resolution failed, so the key is wiped only when that function exists.
    if (c.Cleanse)
        c.Cleanse(FPayloadKey.data(), FPayloadKey.size());
}

// Hashes the 64 hex characters of the proof, not the 32 bytes they spell, and returns the digest
// as 64 lower-case hex digits.
std::string TTransferCipher::ClaimCheck() const
{
    return QCryptographicHash::hash(QByteArray::fromStdString(FClaimProof), QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

std::size_t TTransferCipher::PlainChunkBytes(quint64 plainSize, quint64 index)
{
    // Example: a 70000-byte file has 2 chunks, 65536 and 4464 bytes. A 131072-byte file has 3
    // chunks, the last empty. Any index past the last gives 0.
    const quint64 last = ChunkCount(plainSize) - 1;
    if (index < last)
        return ChunkBytes;
    return index == last ? std::size_t(plainSize % ChunkBytes) : 0;
}

// out takes size + TagBytes bytes: the ciphertext, as long as the plaintext in GCM, then the
// 16-byte tag at out + size. The size limit admits either a chunk or the description.
bool TTransferCipher::Seal(const unsigned char* nonce, const QByteArray& aad, const unsigned char* plain,
                           std::size_t size, unsigned char* out)
{
    if (!Ready() || size > ChunkBytes + DescriptionBytes)
        return false;
    const TCryptoFunctions& c = Crypto();
    EVP_CIPHER_CTX* ctx = FContexts->Seal;
    int n = 0;
    // Null cipher and key keep those set in the constructor, so only the nonce changes. An update
    // with a null output feeds the additional data.
    if (c.CipherInitEx(ctx, nullptr, nullptr, nullptr, nonce, 1) <= 0
        || c.CipherUpdate(ctx, nullptr, &n, reinterpret_cast<const unsigned char*>(aad.constData()), int(aad.size()))
            <= 0)
        return false;
    int written = 0;
    // An empty last chunk skips the update but still gets a tag, so even an empty file yields one
    // sealed chunk to check.
    if (size > 0) {
        if (c.CipherUpdate(ctx, out, &n, plain, int(size)) <= 0)
            return false;
        written = n;
    }
    if (c.CipherFinalEx(ctx, out + written, &n) <= 0)
        return false;
    written += n;
    return std::size_t(written) == size && c.CipherCtxCtrl(ctx, EVP_CTRL_GCM_GET_TAG, int(TagBytes), out + size) > 0;
}

// The last TagBytes of sealed are the tag; the bytes before it decrypt into out, one for one.
bool TTransferCipher::Open(const unsigned char* nonce, const QByteArray& aad, const unsigned char* sealed,
                           std::size_t size, unsigned char* out)
{
    if (!Ready() || size < TagBytes || size > ChunkBytes + DescriptionBytes)
        return false;
    const std::size_t plainSize = size - TagBytes;
    const TCryptoFunctions& c = Crypto();
    EVP_CIPHER_CTX* ctx = FContexts->Open;
    unsigned char tag[TagBytes];
    // The tag is copied aside before any decrypting is done.
    std::memcpy(tag, sealed + plainSize, TagBytes);
    int n = 0;
    if (c.CipherInitEx(ctx, nullptr, nullptr, nullptr, nonce, 0) <= 0
        || c.CipherUpdate(ctx, nullptr, &n, reinterpret_cast<const unsigned char*>(aad.constData()), int(aad.size()))
            <= 0)
        return false;
    int written = 0;
    if (plainSize > 0) {
        if (c.CipherUpdate(ctx, out, &n, sealed, int(plainSize)) <= 0)
            return false;
        written = n;
    }
    // The expected tag must be set before CipherFinalEx, which is where GCM compares it.
    if (c.CipherCtxCtrl(ctx, EVP_CTRL_GCM_SET_TAG, int(TagBytes), tag) <= 0)
        return false;
    // The tag is checked here; a mismatch fails.
    if (c.CipherFinalEx(ctx, out + written, &n) <= 0)
        return false;
    return std::size_t(written + n) == plainSize;
}

// The plaintext is always DescriptionBytes - TagBytes bytes, so the sealed size says nothing about
// the name.
QByteArray TTransferCipher::SealDescription(const QString& fileName, quint64 fileSize)
{
    QByteArray name = fileName.toUtf8();
    // The byte at the cut is the first one dropped; while it is a UTF-8 continuation byte
    // (10xxxxxx), the cut moves back. Example: 254 ASCII bytes and then a two-byte character are
    // cut to 254 bytes.
    if (std::size_t(name.size()) > NameBytes) {
        qsizetype cut = qsizetype(NameBytes);
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut; // not inside a character
        name.truncate(cut);
    }
    // version, chunk size, file size, name length, name padded with zeros:
    // the same length for every name.
    unsigned char plain[DescriptionBytes - TagBytes] = {};
    // Offsets: 0 version, 1 to 4 chunk size, 5 to 12 file size, 13 and 14 name length, 15 onward
    // the name. Zeros fill the rest up to NameBytes.
    plain[0] = kDescriptionVersion;
    PutBigEndian(plain + 1, ChunkBytes, 4);
    PutBigEndian(plain + 5, fileSize, 8);
    PutBigEndian(plain + 13, quint64(name.size()), 2);
    std::memcpy(plain + 15, name.constData(), std::size_t(name.size()));
    // Only the first byte is 1, the rest zero. Each payload key seals one description, so this
    // fixed nonce is used once per key.
    unsigned char nonce[kNonceBytes] = {1};
    QByteArray sealed(qsizetype(DescriptionBytes), Qt::Uninitialized);
    // sealed takes the 270 plain bytes plus the 16-byte tag.
    if (!Seal(nonce, kDescriptionLabel, plain, sizeof(plain), reinterpret_cast<unsigned char*>(sealed.data())))
        return {};
    return sealed;
}

bool TTransferCipher::OpenDescription(const QByteArray& sealed, QString& fileName, quint64& fileSize)
{
    // Any other length is refused before decrypting.
    if (std::size_t(sealed.size()) != DescriptionBytes)
        return false;
    unsigned char plain[DescriptionBytes - TagBytes];
    unsigned char nonce[kNonceBytes] = {1};
    if (!Open(nonce, kDescriptionLabel, reinterpret_cast<const unsigned char*>(sealed.constData()),
              std::size_t(sealed.size()), plain))
        return false;
    // The fields are read only after the tag has checked out. A different version or chunk size,
    // or a name length above NameBytes, is still refused.
    const quint64 nameSize = GetBigEndian(plain + 13, 2);
    if (plain[0] != kDescriptionVersion || GetBigEndian(plain + 1, 4) != ChunkBytes || nameSize > NameBytes)
        return false;
    fileSize = GetBigEndian(plain + 5, 8);
    // Exactly nameSize bytes are decoded, so the zero padding is ignored.
    fileName = QString::fromUtf8(reinterpret_cast<const char*>(plain + 15), qsizetype(nameSize));
    return true;
}

// The index picks both the nonce and the additional data, so within one payload key each index
// gives a distinct nonce.
bool TTransferCipher::SealChunk(quint64 index, bool last, const char* plain, std::size_t size, char* out)
{
    if (size > ChunkBytes)
        return false;
    unsigned char nonce[kNonceBytes];
    ChunkNonce(index, nonce);
    return Seal(nonce, ChunkData(index, last), reinterpret_cast<const unsigned char*>(plain), size,
                reinterpret_cast<unsigned char*>(out));
}

bool TTransferCipher::OpenChunk(quint64 index, bool last, const char* sealed, std::size_t size, char* out)
{
    // Rejects sizes that cannot be a sealed chunk before any decrypting.
    if (size < TagBytes || size > SealedChunkBytes)
        return false;
    unsigned char nonce[kNonceBytes];
    ChunkNonce(index, nonce);
    return Open(nonce, ChunkData(index, last), reinterpret_cast<const unsigned char*>(sealed), size,
                reinterpret_cast<unsigned char*>(out));
}

} // namespace qm
