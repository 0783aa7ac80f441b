/*
 * Test helpers for the cipher tests: hex decoding, copying a memory stream's bytes, a byte-pointer
 * view, and a reference cipher built on libcrypto to check the codec's output against. The
 * reference takes a pass phrase to a 32-byte AES-256 key. Encrypt writes the 8-byte nonce, then
 * the ciphertext. It uses CFB-8 below one block, plain CBC for whole blocks, and CBC with
 * final-block stealing otherwise, all through Run.
 */
#pragma once
#include "core/cipher/CipherStreams.h"

#include <QByteArray>
#include <QString>

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace qm::test {

// The built-in pass phrase of stored texts.
inline const QString DefaultPass = QStringLiteral("LID_AT_CANDLE_91");

inline QByteArray Hex(const char* hex)
{
    return QByteArray::fromHex(QByteArray(hex));
}

inline QByteArray ToBytes(const TMemoryStream& s)
{
    return QByteArray(reinterpret_cast<const char*>(s.Memory()), static_cast<qsizetype>(s.Size()));
}

inline const std::uint8_t* U8(const QByteArray& b)
{
    return reinterpret_cast<const std::uint8_t*>(b.constData());
}

// An independent reading of the encrypted-text format, written straight
// from its description with libcrypto's own modes, for checking our classes.
class TReferenceCipher {
public:
    explicit TReferenceCipher(const QString& passPhrase)
    {
        QByteArray utf16;
        for (QChar c : passPhrase) {
            // Low byte first, so utf16 holds the UTF-16LE bytes of the pass phrase.
            utf16.append(static_cast<char>(c.unicode() & 0xFF));
            utf16.append(static_cast<char>(c.unicode() >> 8));
        }
        // Exactly 16 UTF-16 units make 32 bytes, which serve as the key unchanged.
        if (utf16.size() == 32) {
            FKey = utf16;
        } else {
            unsigned char d[20];
            SHA1(reinterpret_cast<const unsigned char*>(utf16.constData()), static_cast<size_t>(utf16.size()), d);
            // A SHA-1 digest is only 20 bytes, so its first 12 bytes are appended to reach 32.
            FKey = QByteArray(reinterpret_cast<const char*>(d), 20) + QByteArray(reinterpret_cast<const char*>(d), 12);
        }
    }

    QByteArray Key() const { return FKey; }

    // nonce (8 bytes) followed by the ciphertext of plain.
    QByteArray Encrypt(const QByteArray& nonce, const QByteArray& plain) const
    {
        // An empty text gives an empty result, without even the nonce.
        if (plain.isEmpty())
            return {};
        // The 16-byte IV is the 8-byte nonce followed by eight zero bytes.
        const QByteArray iv = nonce + QByteArray(8, '\0');
        QByteArray out = nonce;
        const int L = static_cast<int>(plain.size());
        if (L < 16)
            return out + Run(EVP_aes_256_cfb8(), iv, plain, true);
        const int n = L / 16, r = L % 16;
        if (r == 0)
            return out + Run(EVP_aes_256_cbc(), iv, plain, true);
        // Blocks 1..n-1 by plain CBC; then the two final blocks, both chained on C(n-1).
        QByteArray head = Run(EVP_aes_256_cbc(), iv, plain.left((n - 1) * 16), true);
        // With n == 1 there is no head, so the final blocks chain on the IV.
        const QByteArray cPrev = n == 1 ? iv : head.right(16);
        const QByteArray pn = plain.mid((n - 1) * 16, 16);
        const QByteArray pStar = plain.mid(n * 16);
        const QByteArray x = Block(Xor(pn, cPrev), true);
        const QByteArray q = pStar + x.mid(r);
        const QByteArray y = Block(Xor(q, cPrev), true);
        // Example with L = 20: n = 1 and r = 4. Then q is 4 plain bytes plus 12 bytes of x. The
        // output is nonce, y and x's first 4 bytes: 8 + 16 + 4 = 28 bytes.
        return out + head + y + x.left(r);
    }

private:
    // Only a's length is used, so b must be at least as long.
    static QByteArray Xor(const QByteArray& a, const QByteArray& b)
    {
        QByteArray r(a.size(), '\0');
        for (qsizetype i = 0; i < a.size(); ++i)
            r[i] = static_cast<char>(a[i] ^ b[i]);
        return r;
    }

    QByteArray Block(const QByteArray& in, bool encrypt) const
    {
        // ECB with no IV encrypts a single block on its own, as the stealing steps need.
        return Run(EVP_aes_256_ecb(), QByteArray(), in, encrypt);
    }

    QByteArray Run(const EVP_CIPHER* cipher, const QByteArray& iv, const QByteArray& in, bool encrypt) const
    {
        if (in.isEmpty())
            return {};
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        EVP_CipherInit_ex(ctx, cipher, nullptr, U8(FKey), iv.isEmpty() ? nullptr : U8(iv), encrypt ? 1 : 0);
        // Padding is off so the output length equals the input length. CBC and ECB inputs must
        // therefore be whole blocks.
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        // Spare room for what Update and Final write; the array is trimmed to len + fin
        // afterwards.
        QByteArray out(in.size() + 32, '\0');
        int len = 0, fin = 0;
        EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &len, U8(in), static_cast<int>(in.size()));
        EVP_CipherFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + len, &fin);
        EVP_CIPHER_CTX_free(ctx);
        out.resize(len + fin);
        return out;
    }

    QByteArray FKey;
};

} // namespace qm::test
