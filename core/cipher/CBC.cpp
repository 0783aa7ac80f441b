/*
 * Implements cipher-block chaining over a block codec. Each link keeps the chaining value FCV,
 * which the base class seeds from the initial vector, and every block call both transforms data
 * and advances FCV to the last ciphertext block. Decryption stages the incoming ciphertext in
 * FNextCV so the output may overwrite the input. Multi-block calls go to the codec's run
 * operations when FRuns is set, and to the base class otherwise. TCBC is the factory that builds
 * one link per direction.
 */
#include "core/cipher/CBC.h"

#include <cstring>

namespace qm {
namespace {

// Block copies and XORs: a 128-bit block (AES and every other) in whole
// words without calls, other sizes byte by byte.
void CopyBlock(std::uint8_t* to, const std::uint8_t* from, std::size_t n)
{
    if (n == 16)
        std::memcpy(to, from, 16);
    else
        std::memcpy(to, from, n);
}

void XorBlock(std::uint8_t* into, const std::uint8_t* with, std::size_t n)
{
    if (n == 16) {
        std::uint64_t a[2], b[2];
        std::memcpy(a, into, 16);
        std::memcpy(b, with, 16);
        a[0] ^= b[0];
        a[1] ^= b[1];
        std::memcpy(into, a, 16);
        BurnMemory(a, sizeof a);
        return;
    }
    for (std::size_t i = 0; i < n; ++i)
        into[i] ^= with[i];
}

} // namespace

// The flag only preallocates FNextCV at the block size; a link built for encryption gets FNextCV
// sized on its first decryption instead.
TCBCLink::TCBCLink(TSymetricKeyPtr key, IBlockCodecPtr cipher, const TMemoryStream& iv, bool forDecryption)
    : TBlockChainLink(std::move(key), std::move(cipher), iv), FHasNextCV(forDecryption)
{
    if (FHasNextCV)
        FNextCV.resize(FCV.size());
}

TCBCLink::~TCBCLink()
{
    BurnBytes(FNextCV);
}

void TCBCLink::Burn()
{
    TBlockChainLink::Burn();
    BurnBytes(FNextCV);
}

// Zeroes FNextCV in place at its current size, unlike Burn, which hands it to BurnBytes.
void TCBCLink::Wipe()
{
    TBlockChainLink::Wipe();
    BurnMemory(FNextCV.data(), FNextCV.size());
}

// The source must be a TCBCLink; the static_cast does not check it.
void TCBCLink::Assign(const TBlockChainLink& source)
{
    TBlockChainLink::Assign(source);
    const auto& other = static_cast<const TCBCLink&>(source);
    FHasNextCV = other.FHasNextCV;
    FNextCV.assign(other.FNextCV.begin(), other.FNextCV.end());
}

// The copy takes the current chaining value as its initial vector and shares key and codec, then
// also takes FNextCV.
std::unique_ptr<TBlockChainLink> TCBCLink::Clone() const
{
    TMemoryStream cv(FCV.data(), static_cast<std::int64_t>(FCV.size()));
    auto copy = std::make_unique<TCBCLink>(FKey, FCipher, cv, FHasNextCV);
    copy->FNextCV = FNextCV;
    return copy;
}

void TCBCLink::Encrypt_Block(const std::uint8_t* plaintext, std::uint8_t* ciphertext)
{
    const std::size_t n = FCV.size();
    for (std::size_t i = 0; i < n; ++i)
        FCV[i] ^= plaintext[i];
    FCipher->Encrypt_Block(FCV.data(), ciphertext);
    std::memcpy(FCV.data(), ciphertext, n);
}

// The ciphertext is saved in FNextCV before decrypting so that plaintext and ciphertext may be the
// same buffer. FCV is replaced only after the XOR, which still needs the previous block.
void TCBCLink::Decrypt_Block(std::uint8_t* plaintext, const std::uint8_t* ciphertext)
{
    const std::size_t n = FCV.size();
    if (FNextCV.size() != n)
        FNextCV.resize(n);
    CopyBlock(FNextCV.data(), ciphertext, n);
    FCipher->Decrypt_Block(plaintext, FNextCV.data());
    XorBlock(plaintext, FCV.data(), n);
    CopyBlock(FCV.data(), FNextCV.data(), n);
}

void TCBCLink::Encrypt_Blocks(const std::uint8_t* plaintext, std::uint8_t* ciphertext, std::size_t blocks)
{
    if (FRuns)
        FRuns->Encrypt_CBC(FCV.data(), plaintext, ciphertext, blocks);
    else
        TBlockChainLink::Encrypt_Blocks(plaintext, ciphertext, blocks);
}

// The run operation takes input before output, so ciphertext is passed first here; it reads and
// updates FCV in place.
void TCBCLink::Decrypt_Blocks(std::uint8_t* plaintext, const std::uint8_t* ciphertext, std::size_t blocks)
{
    if (FRuns)
        FRuns->Decrypt_CBC(FCV.data(), ciphertext, plaintext, blocks);
    else
        TBlockChainLink::Decrypt_Blocks(plaintext, ciphertext, blocks);
}

std::unique_ptr<TBlockChainLink> TCBC::Chain_EncryptBlock(const TSymetricKeyPtr& key, const TMemoryStream& iv,
                                                          const IBlockCodecPtr& cipher)
{
    return std::make_unique<TCBCLink>(key, cipher, iv, false);
}

std::unique_ptr<TBlockChainLink> TCBC::Chain_DecryptBlock(const TSymetricKeyPtr& key, const TMemoryStream& iv,
                                                          const IBlockCodecPtr& cipher)
{
    return std::make_unique<TCBCLink>(key, cipher, iv, true);
}

} // namespace qm
