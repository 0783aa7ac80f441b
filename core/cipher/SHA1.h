/*
 * Declares a SHA-1 hasher that runs on an OpenSSL EVP digest context, and a descriptor that
 * advertises the algorithm and makes such hashers. The descriptor reports a 160-bit digest and a
 * 512-bit update, which matches the hasher's 64-byte Update blocks. The hasher owns one context
 * pointer and keeps a running count of bits hashed beside it.
 */
#pragma once
#include "core/cipher/CipherInterfaces.h"

#include <openssl/evp.h>

namespace qm {

// One running SHA-1 computation (FIPS 180-4), computed by libcrypto.
class TSHA1_Hasher : public IHasher {
public:
    TSHA1_Hasher();
    ~TSHA1_Hasher() override;
    // A copy would hold the same raw context pointer as the original, so copying and assignment
    // are deleted and each hasher is the only owner of its context.
    TSHA1_Hasher(const TSHA1_Hasher&) = delete;
    TSHA1_Hasher& operator=(const TSHA1_Hasher&) = delete;

    void Update(const TMemoryStream& source) override; // exactly 64 bytes
    void End_Hash(const TMemoryStream& partBlock, TMemoryStream& digest) override;
    void Burn() override;
    QString SelfTest_Source() const override;
    QString SelfTest_ReferenceHashValue() const override;

private:
    void Start();

    EVP_MD_CTX* FContext = nullptr;
    std::uint64_t FCount = 0; // bits hashed
};

// "native.hash.SHA-1".
class TSHA1 : public IHashDsc {
public:
    QString DisplayName() const override { return QStringLiteral("SHA-1"); }
    QString ProgId() const override { return QStringLiteral("native.hash.SHA-1"); }
    TAlgorithmicFeatureSet Features() const override
    {
        return {TAlgorithmicFeature::afCryptographicallyWeak, TAlgorithmicFeature::afOpenSourceSoftware};
    }
    QString DefinitionURL() const override
    {
        return QStringLiteral("https://nvlpubs.nist.gov/nistpubs/FIPS/NIST.FIPS.180-4.pdf");
    }
    QString WikipediaReference() const override { return QStringLiteral("SHA1"); }
    int DigestSize() const override { return 160; }
    // Given in bits: 512 bits is the 64 bytes that each Update call must supply.
    int UpdateSize() const override { return 512; }
    std::unique_ptr<IHasher> MakeHasher(const void* params) override;
    QString SelfTest_Source() const override;
    QString SelfTest_ReferenceHashValue() const override;
};

} // namespace qm
