#pragma once
// The stored format of the encrypted texts written with the plain libraries
// alone, none of it the program's code: the UTF-8 bytes (Qt), a nonce from
// RAND_bytes, libcrypto's AES-256 in CBC with the format's final-block
// stealing (or CFB-8 below one block) and libcrypto's Base64
// (EVP_EncodeBlock, EVP_DecodeBlock). The baselines of the benchmarks that
// encrypt or decrypt.
//
// It keys its libcrypto contexts either for every call, as code that
// encrypts one text now and then would, or once for all its calls, as code
// that reads many texts in a row would (then only the initial vector is set
// per text).
#include <QString>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>
#include <vector>

namespace qm::bench {

class TPlainTextCipher {
public:
    // key: the 32 bytes of the AES-256 key.
    TPlainTextCipher(const unsigned char* key, bool keyOnce) : FKeyOnce(keyOnce)
    {
        std::memcpy(FKey, key, sizeof FKey);
    }
    // The key of a pass phrase of 16 characters: its UTF-16LE bytes.
    static std::vector<unsigned char> KeyOfPassPhrase(const QString& passPhrase)
    {
        std::vector<unsigned char> key;
        for (QChar c : passPhrase) {
            key.push_back(static_cast<unsigned char>(c.unicode() & 0xFF));
            key.push_back(static_cast<unsigned char>(c.unicode() >> 8));
        }
        return key;
    }
    ~TPlainTextCipher()
    {
        for (EVP_CIPHER_CTX*& ctx : FContexts)
            EVP_CIPHER_CTX_free(ctx);
        OPENSSL_cleanse(FKey, sizeof FKey);
    }
    TPlainTextCipher(const TPlainTextCipher&) = delete;
    TPlainTextCipher& operator=(const TPlainTextCipher&) = delete;

    QString Encrypt(const QString& text)
    {
        const QByteArray utf8 = text.toUtf8();
        const int length = int(utf8.size());
        if (length == 0)
            return {};
        const std::size_t rawLength = 8 + std::size_t(length);
        unsigned char* raw = Buffer(0, rawLength);
        RAND_bytes(raw, 8);
        std::memcpy(raw + 8, utf8.constData(), std::size_t(length));
        unsigned char iv[16] = {};
        std::memcpy(iv, raw, 8);
        if (length < 16)
            Crypt(kCfb8, true, iv, raw + 8, raw + 8, length);
        else
            Chain(true, iv, raw + 8, length);
        unsigned char* b64 = Buffer(1, 4 * ((rawLength + 2) / 3) + 1);
        const int n = EVP_EncodeBlock(b64, raw, int(rawLength));
        return QString::fromLatin1(reinterpret_cast<const char*>(b64), n);
    }

    QString Decrypt(const QString& encrypted)
    {
        const std::size_t chars = std::size_t(encrypted.size());
        unsigned char* b64 = Buffer(1, chars + 1);
        for (std::size_t i = 0; i < chars; ++i)
            b64[i] = static_cast<unsigned char>(encrypted[qsizetype(i)].unicode());
        unsigned char* raw = Buffer(0, chars / 4 * 3 + 3);
        int n = EVP_DecodeBlock(raw, b64, int(chars));
        n -= encrypted.endsWith(QLatin1String("==")) ? 2 : encrypted.endsWith(QLatin1Char('=')) ? 1 : 0;
        if (n <= 8)
            return {};
        const int length = n - 8;
        unsigned char iv[16] = {};
        std::memcpy(iv, raw, 8);
        if (length < 16)
            Crypt(kCfb8, false, iv, raw + 8, raw + 8, length);
        else
            Chain(false, iv, raw + 8, length);
        return QString::fromUtf8(reinterpret_cast<const char*>(raw + 8), length);
    }

private:
    enum TMode { kCbc, kCfb8 };

    // Runs length bytes through a context of the mode, from the initial vector.
    void Crypt(TMode mode, bool encrypt, const unsigned char* iv, const unsigned char* in, unsigned char* out,
               int length)
    {
        const EVP_CIPHER* cipher = mode == kCbc ? EVP_aes_256_cbc() : EVP_aes_256_cfb8();
        int n = 0;
        if (!FKeyOnce) {
            EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
            EVP_CipherInit_ex(ctx, cipher, nullptr, FKey, iv, encrypt ? 1 : 0);
            EVP_CIPHER_CTX_set_padding(ctx, 0);
            EVP_CipherUpdate(ctx, out, &n, in, length);
            EVP_CIPHER_CTX_free(ctx);
            return;
        }
        EVP_CIPHER_CTX*& ctx = FContexts[2 * mode + (encrypt ? 1 : 0)];
        if (!ctx) {
            ctx = EVP_CIPHER_CTX_new();
            EVP_CipherInit_ex(ctx, cipher, nullptr, FKey, iv, encrypt ? 1 : 0);
            EVP_CIPHER_CTX_set_padding(ctx, 0);
        } else {
            EVP_CipherInit_ex(ctx, nullptr, nullptr, nullptr, iv, -1);
        }
        EVP_CipherUpdate(ctx, out, &n, in, length);
    }

    // CBC over data (length bytes, at least one block) with the format's
    // final-block stealing: both final blocks chained on the block before them.
    void Chain(bool encrypt, const unsigned char* iv, unsigned char* data, int length)
    {
        const int blocks = length / 16, rest = length % 16;
        if (rest == 0) {
            Crypt(kCbc, encrypt, iv, data, data, length);
            return;
        }
        const int head = (blocks - 1) * 16;
        unsigned char prev[16], a[16], b[16];
        std::memcpy(prev, head > 0 ? data + head - 16 : iv, 16);
        if (head > 0)
            Crypt(kCbc, encrypt, iv, data, data, head);
        if (encrypt)
            std::memcpy(prev, head > 0 ? data + head - 16 : iv, 16);
        Crypt(kCbc, encrypt, prev, data + head, a, 16); // X, or G when decrypting
        std::memcpy(b, data + head + 16, std::size_t(rest));
        std::memcpy(b + rest, a + rest, std::size_t(16 - rest));
        Crypt(kCbc, encrypt, prev, b, data + head, 16); // Y, or Pn
        std::memcpy(data + head + 16, a, std::size_t(rest));
    }

    // Work buffers kept from call to call, as any program keeps its own: a
    // fresh buffer of a megabyte per call would time the memory allocator.
    unsigned char* Buffer(int which, std::size_t size)
    {
        if (FBuffers[which].size() < size)
            FBuffers[which].resize(size);
        return FBuffers[which].data();
    }

    unsigned char FKey[32];
    const bool FKeyOnce;
    EVP_CIPHER_CTX* FContexts[4] = {};
    std::vector<unsigned char> FBuffers[2];
};

} // namespace qm::bench
