#pragma once
#include "core/cipher/BlockChainLink.h"
#include "core/cipher/CipherInterfaces.h"

namespace qm {

// Runs a block cipher in a chaining mode over a stream of bytes of any
// length: an 8-byte nonce that seeds the initial vector, then a ciphertext
// exactly as long as the data. A partial last block is treated by our
// ciphertext stealing (both final blocks chained on the block before them);
// messages shorter than one block under a block mode use 8-bit cipher
// feedback. Data may arrive in portions of any size with the same result.
class TStreamToBlock_Adapter : public IStreamCipherEx2 {
public:
    TStreamToBlock_Adapter() = default;
    TStreamToBlock_Adapter(IBlockCipherPtr blockCipher, IBlockChainingModelPtr chaining,
                           TSymetricEncryptionOptionSet options, TOnSetIV onSetIV);

    QString DisplayName() const override;
    QString ProgId() const override { return QStringLiteral("native.StreamToBlock"); }
    TAlgorithmicFeatureSet Features() const override;
    QString DefinitionURL() const override { return {}; }
    QString WikipediaReference() const override { return {}; }

    TSymetricKeyPtr GenerateKey(TStream& seed) override;
    TSymetricKeyPtr LoadKeyFromStream(TStream* store) override;
    int SeedByteSize() const override;
    IStreamCipherPtr Parameterize(const IBlockCipherSelector* params) override;
    std::unique_ptr<IStreamEncryptor> Start_Encrypt(const TSymetricKeyPtr& key, TStream& cipherText) override;
    std::unique_ptr<IStreamDecryptor> Start_Decrypt(const TSymetricKeyPtr& key, TStream& plainText) override;
    std::unique_ptr<IStreamEncryptor> Start_Encrypt(const TSymetricKeyPtr& key, TStream& cipherText,
                                                    const TMemoryStream& iv) override;
    std::unique_ptr<IStreamDecryptor> Start_Decrypt(const TSymetricKeyPtr& key, TStream& plainText,
                                                    const TMemoryStream& iv) override;

    IBlockCipherPtr BlockCipher() const { return FBlockCipher; }
    IBlockChainingModelPtr Chaining() const { return FChaining; }

private:
    IBlockCipherPtr FBlockCipher;
    IBlockChainingModelPtr FChaining;
    TSymetricEncryptionOptionSet FAdvancedOptions;
    TOnSetIV FOnSetIV;
};

// Common base of the encryptor and the decryptor: both hold back the last
// full block until they know whether more data follows, so that the final
// two blocks can be treated together.
class TEncryptorDecryptor {
public:
    TEncryptorDecryptor(IBlockCipherPtr blockCipher, IBlockChainingModelPtr chaining, const TSymetricKeyPtr& key,
                        TStream& emission, bool encrypting);
    virtual ~TEncryptorDecryptor();
    TEncryptorDecryptor(const TEncryptorDecryptor&) = delete;
    TEncryptorDecryptor& operator=(const TEncryptorDecryptor&) = delete;

protected:
    // Transforms emitLen bytes (-1: one block) of source and writes them.
    void Emit(const std::uint8_t* source, int emitLen = -1);
    void Emit_1stBuffer();
    void SetModeFlags(const TChainingFeatureSet& features);
    void MakeChainState(const IBlockChainingModelPtr& mode);
    // Takes count bytes of the message, emitting every block but the last
    // full one.
    void Absorb(const std::uint8_t* data, std::int64_t count);
    // Chooses the mode for the end of the message and emits what is held
    // back; gives false when a partial last block under a block mode is left
    // for the caller's ciphertext stealing (the chain state is then made).
    bool EmitHeldBack(const char* marshallingError);
    // Burns the buffers and the chain state and starts a new message.
    void ResetMessage();

    IBlockChainingModelPtr FChaining;
    TSecureBytes FEmitBuffer;
    TSecureBytes FBuffer;
    int FBlockLen;
    IBlockCodecPtr FCodec;
    IBlockCipherPtr FBlockCipher;
    int FLenBuffer = 0;
    std::unique_ptr<TBlockChainLink> FChainState;
    TMemoryStream FIV;
    std::int64_t FDataCount = 0;
    bool FisAutoXOR = false;
    bool Fis8bitMode = false;
    bool FisEncrypting;
    TStream* FEmissionStream;
    TSymetricKeyPtr FKey;
    TSecureBytes F2ndBuffer;
    bool Fis2ndBufferFull = false;
    bool FisShortMessage = true;
};

// Encrypts with a fresh nonce.
class TNoncibleEncryptor : public TEncryptorDecryptor, public IStreamEncryptor {
public:
    TNoncibleEncryptor(IBlockCipherPtr blockCipher, IBlockChainingModelPtr chaining, const TSymetricKeyPtr& key,
                       TStream& cipherText, TOnSetIV onSetIV);
    ~TNoncibleEncryptor() override;
    void Encrypt(TStream& plaintext) override;
    void End_Encrypt() override;
    void Reset() override;

private:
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

private:
    TStream* FPlainText;
    std::unique_ptr<TDesalinationWriteStream> FSaltAbsorber;
    int FIVSeedLen; // nonce bytes still to read
    int FSaltLen;
    TOnSetIV FOnSetIV;
};

// The byte-wise mode used for messages shorter than one block.
IBlockChainingModelPtr ShortNonKeyStreamingChainMode();

} // namespace qm
