/*
 * Tests the transfer cipher against independent computations. Hkdf output is checked against fixed
 * vectors, and sealed chunks are opened both by the cipher and by a separate libcrypto AES-256-GCM
 * decryption built from the chunk format. Chunks that are altered, read at another place, cut
 * short or sealed under another key must fail to open. The description tests check that the sealed
 * name and size have a fixed length and open to the same values, with a long name cut on a
 * character boundary. They also check that a chunk and a description cannot be opened as each
 * other.
 */
#include "platform/transfer/TransferCipher.h"
#include "platform/transfer/TransferKey.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <openssl/evp.h>

using namespace qm;

namespace {

// Draws each byte with bounded(256), so every value 0..255 can occur; size 0 gives an empty array.
QByteArray RandomPlain(qsizetype size)
{
    QByteArray out(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        out[i] = char(QRandomGenerator::global()->bounded(256));
    return out;
}

// Recomputes one 32-byte value from the key under the salt the test expects the cipher to use;
// only the info label differs between the payload key, relay id and claim proof.
QByteArray Derived(const QString& key, const char* info)
{
    unsigned char out[32];
    EXPECT_TRUE(TTransferCipher::Hkdf(QByteArrayLiteral("quillmere file transfer 1"), key.toLatin1(), QByteArray(info),
                                      out, sizeof(out)));
    return QByteArray(reinterpret_cast<const char*>(out), sizeof(out));
}

// AES-256-GCM by hand with libcrypto: the chunk format written out once
// more (nonce 00000000 + index, additional data label + index + last).
QByteArray OpenByHand(const QByteArray& payloadKey, quint64 index, bool last, const QByteArray& sealed)
{
    // The nonce is four zero bytes and then the index big-endian, and the same eight bytes follow
    // the label in the additional data. For example, index 7 gives a nonce ending in 07 and
    // additional data of label, 0000000000000007, then the last byte.
    unsigned char nonce[12] = {};
    QByteArray aad = QByteArrayLiteral("quillmere transfer chunk");
    for (int i = 0; i < 8; ++i) {
        nonce[4 + i] = static_cast<unsigned char>(index >> (56 - 8 * i));
        aad.append(char(index >> (56 - 8 * i)));
    }
    // The last flag is a final byte of 1 or 0, so a chunk sealed as last fails to open when read
    // as not last.
    aad.append(char(last ? 1 : 0));
    // The final 16 bytes are the GCM tag. Input shorter than a tag gives a negative size, which
    // skips decryption and leads to the refused marker.
    const int plainSize = int(sealed.size()) - 16;
    QByteArray plain(std::max(plainSize, 0), Qt::Uninitialized);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0, m = 0;
    bool ok = plainSize >= 0
        && EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr,
                              reinterpret_cast<const unsigned char*>(payloadKey.constData()), nonce) == 1
        && EVP_DecryptUpdate(ctx, nullptr, &n, reinterpret_cast<const unsigned char*>(aad.constData()),
                             int(aad.size())) == 1;
    // An empty plain, where sealed is the tag alone, skips the ciphertext update, so only the
    // additional data and tag are checked.
    if (ok && plainSize > 0)
        ok = EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(plain.data()), &n,
                               reinterpret_cast<const unsigned char*>(sealed.constData()), plainSize) == 1;
    // The tag must be set before DecryptFinal_ex, which fails on any mismatch. Returning a
    // non-empty marker keeps a refusal from comparing equal to the empty plain of the size-0 case.
    ok = ok
        && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16,
                               const_cast<char*>(sealed.constData() + plainSize)) == 1
        && EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(plain.data()) + n, &m) == 1;
    EVP_CIPHER_CTX_free(ctx);
    return ok ? plain : QByteArray("(refused)");
}

QByteArray Seal(TTransferCipher& cipher, quint64 index, bool last, const QByteArray& plain)
{
    // The buffer holds the plain bytes plus 16 for the tag, the room SealChunk writes into.
    QByteArray sealed(plain.size() + 16, Qt::Uninitialized);
    EXPECT_TRUE(cipher.SealChunk(index, last, plain.constData(), size_t(plain.size()), sealed.data()));
    return sealed;
}

} // namespace

TEST(TransferCipherTest, HkdfGivesTheValuesOfRfc5869)
{
    // RFC 5869, A.1 and A.3 (SHA-256).
    const struct {
        QByteArray ikm, salt, info, okm;
    } cases[] = {
        {QByteArray(22, char(0x0b)), QByteArray::fromHex("000102030405060708090a0b0c"),
         QByteArray::fromHex("f0f1f2f3f4f5f6f7f8f9"),
         QByteArray::fromHex("3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865")},
        {QByteArray(22, char(0x0b)), QByteArray(), QByteArray(),
         QByteArray::fromHex("8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8")},
    };
    for (const auto& c : cases) {
        QByteArray out(c.okm.size(), Qt::Uninitialized);
        // Each buffer has the expected length, so Hkdf must fill exactly that many bytes.
        ASSERT_TRUE(TTransferCipher::Hkdf(c.salt, c.ikm, c.info, reinterpret_cast<unsigned char*>(out.data()),
                                          size_t(out.size())));
        EXPECT_EQ(out.toHex(), c.okm.toHex());
    }
}

TEST(TransferCipherTest, ChunksAreAes256GcmUnderTheDerivedKeyAndTheRelayValuesAreSeparate)
{
    const QString key = TransferKey::New();
    TTransferCipher cipher(key);
    ASSERT_TRUE(cipher.Ready()) << cipher.Error();
    const QByteArray payloadKey = Derived(key, "payload key");
    EXPECT_EQ(QByteArray::fromStdString(cipher.RelayId()), Derived(key, "relay id").toHex());
    EXPECT_EQ(QByteArray::fromStdString(cipher.ClaimProof()), Derived(key, "claim proof").toHex());
    EXPECT_EQ(QByteArray::fromStdString(cipher.ClaimCheck()),
              QCryptographicHash::hash(QByteArray::fromStdString(cipher.ClaimProof()), QCryptographicHash::Sha256)
                  .toHex());
    // What the relay learns is none of the payload key.
    EXPECT_NE(QByteArray::fromStdString(cipher.RelayId()), payloadKey.toHex());
    EXPECT_NE(QByteArray::fromStdString(cipher.ClaimProof()), payloadKey.toHex());
    // Another key, other values.
    TTransferCipher other(TransferKey::New());
    EXPECT_NE(other.RelayId(), cipher.RelayId());

    // Sizes 0, 1 and a full chunk, each at indices 0, 7 and 1<<40; the last index puts a non-zero
    // byte high in the nonce and additional data.
    for (const qsizetype size : {qsizetype(0), qsizetype(1), qsizetype(TTransferCipher::ChunkBytes)}) {
        const QByteArray plain = RandomPlain(size);
        for (const quint64 index : {quint64(0), quint64(7), quint64(1) << 40}) {
            for (const bool last : {false, true}) {
                const QByteArray sealed = Seal(cipher, index, last, plain);
                EXPECT_EQ(OpenByHand(payloadKey, index, last, sealed), plain) << size << " " << index;
                QByteArray opened(size, Qt::Uninitialized);
                EXPECT_TRUE(cipher.OpenChunk(index, last, sealed.constData(), size_t(sealed.size()), opened.data()));
                EXPECT_EQ(opened, plain);
            }
        }
    }
    // Sizes of a whole file.
    EXPECT_EQ(TTransferCipher::SealedSize(0), 16u);
    // By these expectations, each chunk carries one 16-byte tag. An empty file is one empty chunk
    // (16). 65536 bytes make two chunks, a full one and an empty last one, since
    // PlainChunkBytes(65536, 1) is 0. 65537 bytes make a full chunk and one of 1 byte.
    EXPECT_EQ(TTransferCipher::SealedSize(65536), 65536u + 32u);
    EXPECT_EQ(TTransferCipher::SealedSize(65537), 65537u + 32u);
    EXPECT_EQ(TTransferCipher::PlainChunkBytes(65536, 0), 65536u);
    EXPECT_EQ(TTransferCipher::PlainChunkBytes(65536, 1), 0u);
    EXPECT_EQ(TTransferCipher::PlainChunkBytes(65537, 1), 1u);
}

TEST(TransferCipherTest, ChangedMovedCutOrForeignChunksDoNotOpen)
{
    const QString key = TransferKey::New();
    TTransferCipher cipher(key);
    TTransferCipher stranger(TransferKey::New());
    const QByteArray plain = RandomPlain(1000);
    const QByteArray sealed = Seal(cipher, 3, false, plain);
    QByteArray flipped = sealed;
    // Flips one bit in the middle of the ciphertext, away from the tag.
    flipped[500] = char(flipped[500] ^ 0x01);
    QByteArray badTag = sealed;
    // Flips the high bit of the tag's final byte.
    badTag[badTag.size() - 1] = char(badTag[badTag.size() - 1] ^ 0x80);
    const struct {
        const char* name;
        TTransferCipher* opener;
        quint64 index;
        bool last;
        QByteArray bytes;
    } cases[] = {
        {"as sealed", &cipher, 3, false, sealed},
        {"a bit changed", &cipher, 3, false, flipped},
        {"the tag changed", &cipher, 3, false, badTag},
        {"read as another chunk", &cipher, 4, false, sealed},
        {"read as the last one", &cipher, 3, true, sealed},
        {"cut short", &cipher, 3, false, sealed.left(sealed.size() - 1)},
        {"only a tag's length", &cipher, 3, false, sealed.left(16)},
        {"shorter than a tag", &cipher, 3, false, sealed.left(15)},
        {"another key", &stranger, 3, false, sealed},
    };
    for (const auto& c : cases) {
        // The output is sized to bytes minus the tag and floored at 0 for the 15-byte case.
        QByteArray out(std::max<qsizetype>(c.bytes.size() - 16, 0), Qt::Uninitialized);
        const bool opened = c.opener->OpenChunk(c.index, c.last, c.bytes.constData(), size_t(c.bytes.size()), out.data());
        // Only the unchanged case may open; every other case must be refused.
        EXPECT_EQ(opened, QByteArray(c.name) == "as sealed") << c.name;
    }
}

TEST(TransferCipherTest, TheDescriptionHidesNameAndSizeAndOpensOnlyWithTheKey)
{
    TTransferCipher cipher(TransferKey::New());
    // In UTF-8 each é is 2 bytes. The expected result is 127 of them (254 bytes), with the
    // extension dropped and no partial character left.
    const QString longName = QString(300, QChar(0x00E9)) + QStringLiteral(".qmf"); // 2 bytes each
    const struct {
        QString name;
        quint64 size;
        QString opened;
    } cases[] = {
        {QStringLiteral("faces 240101.qmf"), 123456789, QStringLiteral("faces 240101.qmf")},
        {QString(), 0, QString()},
        {longName, quint64(1) << 40, QString(127, QChar(0x00E9))}, // 254 bytes: no half character
    };
    for (const auto& c : cases) {
        const QByteArray sealed = cipher.SealDescription(c.name, c.size);
        ASSERT_EQ(size_t(sealed.size()), TTransferCipher::DescriptionBytes);
        // The first eight UTF-8 bytes of the name must not appear in the sealed bytes; the check
        // applies only to names that are not empty.
        EXPECT_FALSE(sealed.contains(c.name.toUtf8().left(8)) && !c.name.isEmpty());
        QString name;
        quint64 size = 0;
        ASSERT_TRUE(cipher.OpenDescription(sealed, name, size));
        EXPECT_EQ(name, c.opened);
        EXPECT_EQ(size, c.size);

        QByteArray changed = sealed;
        // One flipped bit, a fresh key and a missing final byte must each make opening fail.
        changed[20] = char(changed[20] ^ 0x04);
        EXPECT_FALSE(cipher.OpenDescription(changed, name, size));
        EXPECT_FALSE(TTransferCipher(TransferKey::New()).OpenDescription(sealed, name, size));
        EXPECT_FALSE(cipher.OpenDescription(sealed.left(sealed.size() - 1), name, size));
    }
    // A chunk is not a description, nor the other way round.
    const QByteArray chunk = Seal(cipher, 0, true, QByteArray(int(TTransferCipher::DescriptionBytes) - 16, 'x'));
    QString name;
    quint64 size = 0;
    EXPECT_FALSE(cipher.OpenDescription(chunk, name, size));
    const QByteArray description = cipher.SealDescription(QStringLiteral("a"), 1);
    QByteArray out(description.size(), Qt::Uninitialized);
    EXPECT_FALSE(cipher.OpenChunk(0, true, description.constData(), size_t(description.size()), out.data()));
}
