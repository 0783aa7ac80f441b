#pragma once
#include <QString>

#include <openssl/evp.h>

#include <cstdint>
#include <memory>

namespace qm {

// The encrypted-text format computed in bulk: one keyed AES-256 context per
// direction and mode, made once for a pass phrase, with whole runs of
// blocks handed to libcrypto's own CBC and CFB-8. The bytes are exactly
// those of the block-by-block codec (TCodec over the StreamToBlock adapter):
// CBC with our stealing for a partial last block (both final blocks chained
// on the block before them), CFB-8 below one block, an 8-byte nonce from the
// shared random source, standard Base64.
//
// One thread at a time; TextCipher keeps one per thread. An empty pass
// phrase makes an engine that refuses as the codec does.
class TTextCipherEngine {
public:
    explicit TTextCipherEngine(const QString& passPhrase);
    ~TTextCipherEngine();
    TTextCipherEngine(const TTextCipherEngine&) = delete;
    TTextCipherEngine& operator=(const TTextCipherEngine&) = delete;

    bool IsFor(const QString& passPhrase) const { return passPhrase == FPassPhrase; }

    // Throws TCipherError for an empty pass phrase.
    QString Encrypt(const QString& text);
    // Throws TEncodingError when the bytes are not UTF-8, TCipherError for
    // an empty pass phrase and a text that decodes to at least one byte.
    QString Decrypt(const QString& encrypted);

private:
    enum TContext { cxCbcEncrypt, cxCbcDecrypt, cxCfbEncrypt, cxCfbDecrypt, cxCount };

    // Sets the initial vector of a keyed context and runs length bytes
    // (whole blocks for CBC) from in to out, which may be the same.
    void Run(TContext which, const std::uint8_t* iv, const std::uint8_t* in, std::uint8_t* out, std::size_t length);
    // Continues a context without touching its chaining value.
    void Continue(TContext which, const std::uint8_t* in, std::uint8_t* out, std::size_t length);
    // A work buffer of at least size bytes, kept for the next message.
    std::uint8_t* Buffer(std::size_t size);
    void ReleaseBuffer(std::size_t used, bool wipe);

    QString FPassPhrase;
    EVP_CIPHER_CTX* FContexts[cxCount] = {};
    std::unique_ptr<std::uint8_t[]> FBuffer; // not zeroed when made: every byte used is written first
    std::size_t FBufferSize = 0;
};

} // namespace qm
