/*
 * Computes SHA-1 through libcrypto's digest interface, taking whole 64-byte blocks and then one
 * final partial block, and tracks the message length in bits. Start creates the context once and
 * reinitialises it, Burn throws the state away and starts over, and TSHA1 hands out hashers and
 * the same self-test pair.
 */
#include "core/cipher/SHA1.h"
#include "core/cipher/CipherError.h"
#include "core/cipher/Libcrypto.h"

namespace qm {
namespace {
const char* const SelfTestSource = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
const char* const SelfTestDigest = "84983E44 1C3BD26E BAAE4AA1 F95129E5 E54670F1";
} // namespace

TSHA1_Hasher::TSHA1_Hasher()
{
    Start();
}

TSHA1_Hasher::~TSHA1_Hasher()
{
    if (FContext)
        Libcrypto().MdCtxFree(FContext); // wipes the running state
}

void TSHA1_Hasher::Start()
{
    const TLibcrypto& crypto = Libcrypto();
    if (!FContext)
        FContext = crypto.MdCtxNew();
    // A failed allocation or initialisation throws, so a constructed hasher always holds a ready
    // SHA-1 context.
    if (!FContext || crypto.DigestInitEx(FContext, crypto.Sha1(), nullptr) != 1)
        throw TCipherError("TSHA1_Hasher.Create - SHA-1 is not available.");
    FCount = 0;
}

void TSHA1_Hasher::Update(const TMemoryStream& source)
{
    if (source.Size() != 64)
        throw TCipherError("TSHA1_Hasher.Update - Wrong block size.");
    if (Libcrypto().DigestUpdate(FContext, source.Memory(), 64) != 1)
        throw TCipherError("TSHA1_Hasher.Update - Hashing failed.");
    // FCount is in bits: each 64-byte block adds 512.
    FCount += 512;
}

void TSHA1_Hasher::End_Hash(const TMemoryStream& partBlock, TMemoryStream& digest)
{
    // The length of the partial block is its position, meaning the bytes written so far, not its
    // size; lengths from 0 to 64 are accepted.
    const std::int64_t len = partBlock.Position();
    if (len < 0 || len > 64)
        throw TCipherError("TSHA1_Hasher.End_Hash - Wrong block size.");
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int outLen = 0;
    const TLibcrypto& crypto = Libcrypto();
    if ((len > 0 && crypto.DigestUpdate(FContext, partBlock.Memory(), static_cast<std::size_t>(len)) != 1)
        || crypto.DigestFinalEx(FContext, out, &outLen) != 1)
        throw TCipherError("TSHA1_Hasher.End_Hash - Hashing failed.");
    FCount += 8 * static_cast<std::uint64_t>(len);
    digest.SetSize(outLen);
    digest.Seek(0);
    digest.WriteBuffer(out, outLen);
    // The digest is left rewound so the caller can read it from the start.
    digest.Seek(0);
    BurnMemory(out, sizeof out);
}

void TSHA1_Hasher::Burn()
{
    if (FContext)
        Libcrypto().MdCtxFree(FContext);
    FContext = nullptr;
    // Starting again keeps the hasher usable after a burn.
    Start();
}

QString TSHA1_Hasher::SelfTest_Source() const { return QString::fromLatin1(SelfTestSource); }
QString TSHA1_Hasher::SelfTest_ReferenceHashValue() const { return QString::fromLatin1(SelfTestDigest); }

std::unique_ptr<IHasher> TSHA1::MakeHasher(const void*)
{
    return std::make_unique<TSHA1_Hasher>();
}

QString TSHA1::SelfTest_Source() const { return QString::fromLatin1(SelfTestSource); }
QString TSHA1::SelfTest_ReferenceHashValue() const { return QString::fromLatin1(SelfTestDigest); }

} // namespace qm
