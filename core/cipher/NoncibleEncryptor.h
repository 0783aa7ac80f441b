#pragma once
#include "core/cipher/EncryptorDecryptor.h"

namespace qm {

// The road of chaining modes that take an initial vector (CBC, CFB-8): an
// 8-byte nonce that seeds the initial vector, then a ciphertext exactly as
// long as the data. A partial last block under a block mode is treated by
// our ciphertext stealing (both final blocks chained on the block before
// them); messages shorter than one block under a block mode use 8-bit cipher
// feedback. Data may arrive in portions of any size with the same result.
class TNoncibleEncryptor : public TEncryptorDecryptor, public IStreamEncryptor {
public:
    TNoncibleEncryptor(IBlockCipherPtr blockCipher, IBlockChainingModelPtr chaining, const TSymetricKeyPtr& key,
                       TStream& cipherText, TOnSetIV onSetIV);
    ~TNoncibleEncryptor() override;
    void Encrypt(TStream& plaintext) override;
    void End_Encrypt() override;
    void Reset() override;
    bool Retarget(TStream& cipherText) override;

private:
    void StartMessage();

    TStream* FCipherText;
    int FIVSeedLen;
    int FSaltLen;
    TMemoryStream FNonce;
    bool FisAddingSalt = false;
    TOnSetIV FOnSetIV;
};

// Reads the nonce, then decrypts.
class TNoncibleDecryptor : public TEncryptorDecryptor, public IStreamDecryptor {
public:
    TNoncibleDecryptor(IBlockCipherPtr blockCipher, IBlockChainingModelPtr chaining, const TSymetricKeyPtr& key,
                       TStream& plainText, TOnSetIV onSetIV);
    ~TNoncibleDecryptor() override;
    void Decrypt(TStream& ciphertext) override;
    void End_Decrypt() override;
    void Reset() override;
    bool Retarget(TStream& plainText) override;

private:
    TStream* FPlainText;
    std::unique_ptr<TDesalinationWriteStream> FSaltAbsorber;
    int FIVSeedLen; // nonce bytes still to read
    int FSaltLen;
    TOnSetIV FOnSetIV;
};

} // namespace qm
