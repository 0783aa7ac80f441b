#pragma once
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <string>

namespace qm {

// The functions of libcrypto the cipher classes call, looked up in the
// library when it is first needed instead of linked: the program starts
// without libcrypto, which a start to the lock screen never calls. Each
// pointer has the type of the function declared in OpenSSL's headers (whose
// types and constants the callers use as before).
struct TLibcrypto {
    decltype(&::EVP_CIPHER_CTX_new) CipherCtxNew = nullptr;
    decltype(&::EVP_CIPHER_CTX_free) CipherCtxFree = nullptr;
    decltype(&::EVP_CIPHER_CTX_set_padding) CipherCtxSetPadding = nullptr;
    decltype(&::EVP_CipherInit_ex) CipherInitEx = nullptr;
    decltype(&::EVP_CipherUpdate) CipherUpdate = nullptr;
    decltype(&::EVP_aes_128_ecb) Aes128Ecb = nullptr;
    decltype(&::EVP_aes_192_ecb) Aes192Ecb = nullptr;
    decltype(&::EVP_aes_256_ecb) Aes256Ecb = nullptr;
    decltype(&::EVP_aes_128_cbc) Aes128Cbc = nullptr;
    decltype(&::EVP_aes_192_cbc) Aes192Cbc = nullptr;
    decltype(&::EVP_aes_256_cbc) Aes256Cbc = nullptr;
    decltype(&::EVP_aes_128_cfb8) Aes128Cfb8 = nullptr;
    decltype(&::EVP_aes_192_cfb8) Aes192Cfb8 = nullptr;
    decltype(&::EVP_aes_256_cfb8) Aes256Cfb8 = nullptr;
    decltype(&::EVP_MD_CTX_new) MdCtxNew = nullptr;
    decltype(&::EVP_MD_CTX_free) MdCtxFree = nullptr;
    decltype(&::EVP_DigestInit_ex) DigestInitEx = nullptr;
    decltype(&::EVP_DigestUpdate) DigestUpdate = nullptr;
    decltype(&::EVP_DigestFinal_ex) DigestFinalEx = nullptr;
    decltype(&::EVP_sha1) Sha1 = nullptr;
    decltype(&::RAND_bytes) RandBytes = nullptr;

    // Why the library cannot be used, naming it; empty when every function
    // was found.
    std::string Error;

    // Opens the library of that file name and looks every function up.
    // Never throws: a failure is kept in Error.
    static TLibcrypto Load(const char* fileName);
    // The table itself; throws TCipherError with Error when it is not usable.
    const TLibcrypto& Checked() const;
};

// libcrypto ("libcrypto.so.3"), opened on the first call (from any thread).
// Throws TCipherError, naming the library and the reason, on every call
// when it cannot be loaded.
const TLibcrypto& Libcrypto();

} // namespace qm
