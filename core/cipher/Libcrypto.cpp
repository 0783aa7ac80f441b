/*
 * Builds a table of libcrypto entry points by looking each one up in a shared library at run time,
 * and hands out one process-wide table that refuses use when any lookup failed. Load records a
 * failure instead of throwing, Checked turns a recorded failure into TCipherError, and Libcrypto()
 * keeps the loaded table for the life of the process.
 */
#include "core/cipher/Libcrypto.h"
#include "core/cipher/CipherError.h"
#include "platform/SharedLibrary.h"

namespace qm {

TLibcrypto TLibcrypto::Load(const char* fileName)
{
    TLibcrypto f;
    TSharedLibrary library(fileName);
    // The chain stops at the first name that cannot be found, so Error describes that one, and the
    // pointers after it stay null.
    const bool found = library.Resolve("EVP_CIPHER_CTX_new", f.CipherCtxNew)
        && library.Resolve("EVP_CIPHER_CTX_free", f.CipherCtxFree)
        && library.Resolve("EVP_CIPHER_CTX_set_padding", f.CipherCtxSetPadding)
        && library.Resolve("EVP_CipherInit_ex", f.CipherInitEx)
        && library.Resolve("EVP_CipherUpdate", f.CipherUpdate)
        && library.Resolve("EVP_aes_128_ecb", f.Aes128Ecb) && library.Resolve("EVP_aes_192_ecb", f.Aes192Ecb)
        && library.Resolve("EVP_aes_256_ecb", f.Aes256Ecb) && library.Resolve("EVP_aes_128_cbc", f.Aes128Cbc)
        && library.Resolve("EVP_aes_192_cbc", f.Aes192Cbc) && library.Resolve("EVP_aes_256_cbc", f.Aes256Cbc)
        && library.Resolve("EVP_aes_128_cfb8", f.Aes128Cfb8) && library.Resolve("EVP_aes_192_cfb8", f.Aes192Cfb8)
        && library.Resolve("EVP_aes_256_cfb8", f.Aes256Cfb8) && library.Resolve("EVP_MD_CTX_new", f.MdCtxNew)
        && library.Resolve("EVP_MD_CTX_free", f.MdCtxFree) && library.Resolve("EVP_DigestInit_ex", f.DigestInitEx)
        && library.Resolve("EVP_DigestUpdate", f.DigestUpdate)
        && library.Resolve("EVP_DigestFinal_ex", f.DigestFinalEx) && library.Resolve("EVP_sha1", f.Sha1)
        && library.Resolve("RAND_bytes", f.RandBytes);
    if (!found)
        f.Error = library.Error();
    return f;
}

const TLibcrypto& TLibcrypto::Checked() const
{
    if (!Error.empty())
        throw TCipherError("TLibcrypto.Load - " + Error);
    return *this;
}

const TLibcrypto& Libcrypto()
{
    // A function-local static is loaded once even when first calls come at the same time; a failed
    // load is kept, so every later call throws again.
    static const TLibcrypto library = TLibcrypto::Load("libcrypto.so.3");
    return library.Checked();
}

} // namespace qm
