#include "core/cipher/TextCipherEngine.h"

#include "core/cipher/Base64.h"
#include "core/cipher/CipherError.h"
#include "core/cipher/RandomStream.h"
#include "core/cipher/SecureBytes.h"
#include "core/cipher/TextEncoding.h"

#include <QByteArray>

#include <openssl/sha.h>

#include <climits>
#include <cstring>

namespace qm {
namespace {

constexpr std::size_t NonceLength = 8;
constexpr std::size_t BlockLength = 16;
constexpr std::size_t KeyLength = 32;
// The most one libcrypto call takes (its lengths are int); whole blocks.
constexpr std::size_t MaxRun = std::size_t(1) << 30;
// A work buffer above this is given back after the message; smaller ones
// stay for the next.
constexpr std::size_t KeptBuffer = 256 * 1024;
// Plain bytes are turned into text this many at a time after decryption.
constexpr std::size_t PieceLength = 16 * 1024;

// The key of the pass phrase: its UTF-16LE bytes when they are 32, else
// their SHA-1 digest followed by the digest's first 12 bytes.
void DeriveKey(const QString& passPhrase, std::uint8_t key[KeyLength])
{
    TSecureBytes bytes = StringToBytes(passPhrase, TTextEncoding::teUTF16LE);
    if (bytes.size() == KeyLength) {
        std::memcpy(key, bytes.data(), KeyLength);
    } else {
        std::uint8_t digest[SHA_DIGEST_LENGTH];
        SHA1(bytes.data(), bytes.size(), digest);
        std::memcpy(key, digest, SHA_DIGEST_LENGTH);
        std::memcpy(key + SHA_DIGEST_LENGTH, digest, KeyLength - SHA_DIGEST_LENGTH);
        BurnMemory(digest, sizeof digest);
    }
    BurnBytes(bytes);
}

void Fail(const char* what)
{
    throw TCipherError(QStringLiteral("TTextCipherEngine.%1 - The cipher failed.").arg(QLatin1String(what)));
}

} // namespace

TTextCipherEngine::TTextCipherEngine(const QString& passPhrase)
    : FPassPhrase(passPhrase.isEmpty() ? QString() : QString(passPhrase.constData(), passPhrase.size()))
{
    if (FPassPhrase.isEmpty())
        return; // refuses every operation
    std::uint8_t key[KeyLength];
    DeriveKey(FPassPhrase, key);
    const EVP_CIPHER* ciphers[cxCount] = {EVP_aes_256_cbc(), EVP_aes_256_cbc(), EVP_aes_256_cfb8(),
                                          EVP_aes_256_cfb8()};
    const int encrypt[cxCount] = {1, 0, 1, 0};
    bool ok = true;
    for (int i = 0; i < cxCount && ok; ++i) {
        FContexts[i] = EVP_CIPHER_CTX_new();
        ok = FContexts[i] && EVP_CipherInit_ex(FContexts[i], ciphers[i], nullptr, key, nullptr, encrypt[i]) == 1
            && EVP_CIPHER_CTX_set_padding(FContexts[i], 0) == 1;
    }
    BurnMemory(key, sizeof key);
    if (!ok) {
        for (EVP_CIPHER_CTX*& c : FContexts) {
            EVP_CIPHER_CTX_free(c);
            c = nullptr;
        }
        BurnMemory(FPassPhrase.data(), std::size_t(FPassPhrase.size()) * sizeof(QChar));
        throw TCipherError("TTextCipherEngine.Create - The AES key could not be set.");
    }
}

TTextCipherEngine::~TTextCipherEngine()
{
    // Freeing a context wipes its key schedule.
    for (EVP_CIPHER_CTX* c : FContexts)
        EVP_CIPHER_CTX_free(c);
    if (!FPassPhrase.isEmpty())
        BurnMemory(FPassPhrase.data(), std::size_t(FPassPhrase.size()) * sizeof(QChar));
    BurnMemory(FBuffer.get(), FBufferSize);
}

void TTextCipherEngine::Run(TContext which, const std::uint8_t* iv, const std::uint8_t* in, std::uint8_t* out,
                            std::size_t length)
{
    if (EVP_CipherInit_ex(FContexts[which], nullptr, nullptr, nullptr, iv, -1) != 1)
        Fail("Run");
    Continue(which, in, out, length);
}

void TTextCipherEngine::Continue(TContext which, const std::uint8_t* in, std::uint8_t* out, std::size_t length)
{
    while (length > 0) {
        const std::size_t n = length < MaxRun ? length : MaxRun;
        int written = 0;
        if (EVP_CipherUpdate(FContexts[which], out, &written, in, int(n)) != 1 || std::size_t(written) != n)
            Fail("Run");
        in += n;
        out += n;
        length -= n;
    }
}

std::uint8_t* TTextCipherEngine::Buffer(std::size_t size)
{
    if (FBufferSize < size) {
        BurnMemory(FBuffer.get(), FBufferSize);
        FBuffer.reset();
        FBufferSize = 0;
        FBuffer.reset(new std::uint8_t[size]);
        FBufferSize = size;
    }
    return FBuffer.get();
}

void TTextCipherEngine::ReleaseBuffer(std::size_t used, bool wipe)
{
    if (wipe)
        BurnMemory(FBuffer.get(), used < FBufferSize ? used : FBufferSize);
    if (FBufferSize > KeptBuffer) {
        FBuffer.reset(); // wiped above when it held anything secret
        FBufferSize = 0;
    }
}

QString TTextCipherEngine::Encrypt(const QString& text)
{
    if (FPassPhrase.isEmpty())
        throw TCipherError("TSimpleCodec.Begin_EncryptMemory - Wrong mode.");
    if (text.isEmpty())
        return {};

    // Nonce, then the plain bytes, which are encrypted where they lie.
    std::size_t length = std::size_t(text.size());
    std::uint8_t* buffer = Buffer(NonceLength + length);
    if (!EncodeAscii(text, buffer + NonceLength)) {
        QByteArray utf8 = text.toUtf8();
        length = std::size_t(utf8.size());
        buffer = Buffer(NonceLength + length);
        std::memcpy(buffer + NonceLength, utf8.constData(), length);
        BurnMemory(utf8.data(), length);
    }
    const std::size_t total = NonceLength + length;
    std::uint8_t* const data = buffer + NonceLength;
    try {
        TRandomStream::Instance().Read(buffer, NonceLength);
        std::uint8_t iv[BlockLength] = {};
        std::memcpy(iv, buffer, NonceLength);

        if (length < BlockLength) {
            Run(cxCfbEncrypt, iv, data, data, length);
        } else {
            const std::size_t blocks = length / BlockLength;
            const std::size_t rest = length % BlockLength;
            if (rest == 0) {
                Run(cxCbcEncrypt, iv, data, data, length);
            } else {
                // Blocks 1 .. n-1 as plain CBC; X = E(Pn ^ C(n-1)); Y =
                // E((P* | X[r..]) ^ C(n-1)); the output ends in Y, X[0..r).
                const std::size_t head = (blocks - 1) * BlockLength;
                Run(cxCbcEncrypt, iv, data, data, head);
                std::uint8_t previous[BlockLength];
                std::memcpy(previous, head > 0 ? data + head - BlockLength : iv, BlockLength);
                std::uint8_t x[BlockLength], q[BlockLength];
                Run(cxCbcEncrypt, previous, data + head, x, BlockLength);
                std::memcpy(q, data + head + BlockLength, rest);
                std::memcpy(q + rest, x + rest, BlockLength - rest);
                Run(cxCbcEncrypt, previous, q, data + head, BlockLength);
                std::memcpy(data + head + BlockLength, x, rest);
                BurnMemory(x, sizeof x);
                BurnMemory(q, sizeof q);
            }
        }
    } catch (...) {
        ReleaseBuffer(total, true);
        throw;
    }
    QString result(qsizetype(Base64Length(total)), Qt::Uninitialized);
    EncodeBase64(buffer, total, reinterpret_cast<char16_t*>(result.data()));
    ReleaseBuffer(total, false); // it holds the ciphertext now
    return result;
}

QString TTextCipherEngine::Decrypt(const QString& encrypted)
{
    const std::size_t groups = std::size_t(encrypted.size()) / 4;
    if (groups == 0)
        return {};
    std::uint8_t* buffer = Buffer(groups * 3);
    const std::size_t total =
        DecodeBase64(reinterpret_cast<const char16_t*>(encrypted.constData()), groups * 4, buffer);
    if (total == 0)
        return {};
    if (FPassPhrase.isEmpty())
        throw TCipherError("TSimpleCodec.Begin_DecryptMemory - Wrong mode.");
    if (total <= NonceLength)
        return {};

    const std::size_t length = total - NonceLength;
    std::uint8_t* const data = buffer + NonceLength;
    // The plain bytes become text piece by piece right after they are
    // decrypted, while they are still in the cache, and are wiped there.
    QString text(qsizetype(length), Qt::Uninitialized);
    char16_t* const out = reinterpret_cast<char16_t*>(text.data());
    qsizetype units = 0;
    std::size_t decoded = 0;
    const auto toText = [&](std::size_t end, bool last) {
        const std::size_t stop = last ? end : Utf8PieceEnd(data, decoded, end);
        const qsizetype n = DecodeUtf8(data + decoded, stop - decoded, out + units);
        if (n < 0)
            throw TEncodingError(EncodingErrorMessage);
        units += n;
        BurnMemory(data + decoded, stop - decoded);
        decoded = stop;
    };
    try {
        std::uint8_t iv[BlockLength] = {};
        std::memcpy(iv, buffer, NonceLength);
        if (length < BlockLength) {
            Run(cxCfbDecrypt, iv, data, data, length);
        } else {
            const std::size_t blocks = length / BlockLength;
            const std::size_t rest = length % BlockLength;
            // Blocks 1 .. n (all of them) or 1 .. n-1 (before the stealing)
            // as plain CBC, a piece at a time.
            const std::size_t head = rest == 0 ? length : (blocks - 1) * BlockLength;
            std::uint8_t previous[BlockLength];
            if (rest != 0)
                std::memcpy(previous, head > 0 ? data + head - BlockLength : iv, BlockLength);
            if (EVP_CipherInit_ex(FContexts[cxCbcDecrypt], nullptr, nullptr, nullptr, iv, -1) != 1)
                Fail("Run");
            for (std::size_t at = 0; at < head; at += PieceLength) {
                const std::size_t n = head - at < PieceLength ? head - at : PieceLength;
                Continue(cxCbcDecrypt, data + at, data + at, n);
                toText(at + n, false);
            }
            if (rest != 0) {
                // G = D(Y) ^ C(n-1) = P* | X[r..]; X = C* | G[r..];
                // Pn = D(X) ^ C(n-1); the plain bytes end in Pn, G[0..r).
                std::uint8_t g[BlockLength], x[BlockLength];
                Run(cxCbcDecrypt, previous, data + head, g, BlockLength);
                std::memcpy(x, data + head + BlockLength, rest);
                std::memcpy(x + rest, g + rest, BlockLength - rest);
                Run(cxCbcDecrypt, previous, x, data + head, BlockLength);
                std::memcpy(data + head + BlockLength, g, rest);
                BurnMemory(g, sizeof g);
                BurnMemory(x, sizeof x);
            }
        }
        toText(length, true);
        text.truncate(units);
    } catch (...) {
        BurnMemory(text.data(), std::size_t(text.size()) * sizeof(QChar));
        ReleaseBuffer(total, true);
        throw;
    }
    ReleaseBuffer(total, false); // every plain byte was wiped as it became text
    return text;
}

} // namespace qm
