// The text cipher keeps a keyed codec per thread, and a codec keeps its
// encryptor, decryptor and chaining states from text to text: texts made one
// after another, across pass-phrase changes and after refused texts, must
// have exactly the bytes a fresh codec gives.
#include "CipherTestSupport.h"

#include "core/cipher/Base64.h"
#include "core/cipher/CipherError.h"
#include "core/cipher/Codec.h"
#include "core/cipher/CryptographicLibrary.h"
#include "core/cipher/RandomStream.h"
#include "core/cipher/TextCipher.h"

namespace qm::test {
namespace {

QByteArray Raw(const QString& encrypted)
{
    TMemoryStream m;
    Base64_to_stream(encrypted, m);
    return ToBytes(m);
}

TEST(TextCipherReuse, EveryTextMatchesTheFormatAcrossPhrasesAndFailures)
{
    const QString phrases[] = {QStringLiteral("LID_AT_CANDLE_91"), QStringLiteral("another phrase"),
                               QStringLiteral("LID_AT_CANDLE_91")};
    TReferenceCipher bad(QStringLiteral("LID_AT_CANDLE_91"));
    const QString invalid = Bytes_to_Base64(U8(bad.Encrypt(Hex("0011223344556677"), Hex("ff"))), 9);
    for (int round = 0; round < 3; ++round) {
        for (const QString& phrase : phrases) {
            for (int len : {1, 15, 16, 17, 100}) {
                const QByteArray text(len, char('a' + len % 26));
                const QString enc = EncryptText(QString::fromLatin1(text), phrase);
                const QByteArray raw = Raw(enc);
                ASSERT_EQ(raw.size(), 8 + len);
                EXPECT_EQ(raw.toHex(), TReferenceCipher(phrase).Encrypt(raw.left(8), text).toHex());
                EXPECT_EQ(DecryptText(enc, phrase), QString::fromLatin1(text));
            }
            // a refused text leaves the next one unharmed
            EXPECT_THROW(DecryptText(invalid, QStringLiteral("LID_AT_CANDLE_91")), TEncodingError);
        }
    }
}

} // namespace
} // namespace qm::test

namespace qm::test {
namespace {

struct TReusedCodec {
    TCryptographicLibrary Library;
    TCodec Codec;
    TReusedCodec()
    {
        Codec.SetCryptoLibrary(&Library);
        Codec.SetStreamCipherId(QStringLiteral("native.StreamToBlock"));
        Codec.SetBlockCipherId(QStringLiteral("native.AES-256"));
        Codec.SetChainModeId(QStringLiteral("native.CBC"));
        Codec.SetPassword(DefaultPass);
    }
};

// One step of a codec's life: a text encrypted, or an encrypted text
// decrypted (which may fail).
struct TCodecStep {
    bool Encrypt;
    QString Input;
};

// The result of a step: the encrypted or decrypted text, or "<refused>".
QString RunStep(TCodec& codec, const TCodecStep& step, const QByteArray& nonce)
{
    TRandomStream::TFixedBytesScope fixed(U8(nonce), std::size_t(nonce.size()));
    try {
        return step.Encrypt ? codec.EncryptString(step.Input) : codec.DecryptString(step.Input);
    } catch (const TEncodingError&) {
        return QStringLiteral("<refused>");
    }
}

// The stored text of the bytes under the nonce, as the format describes it.
QString ReferenceText(const QByteArray& plain, const QByteArray& nonce)
{
    const QByteArray raw = TReferenceCipher(DefaultPass).Encrypt(nonce, plain);
    return Bytes_to_Base64(U8(raw), std::size_t(raw.size()));
}

} // namespace

// One keyed codec used for text after text gives exactly the bytes fresh
// codecs give: every text its own nonce and chaining, nothing of a text (its
// vector, its last blocks, a partial block) carried to the next, and a
// decryption refused half way (in its first portion, in a later one, or at
// its end) leaves nothing behind either.
TEST(TextCipherReuse, OneKeyedCodecGivesTheBytesOfFreshCodecs)
{
    QByteArray longDamaged(40000, 'x');
    longDamaged[20000] = char(0xff); // refused in the second portion of the decryption
    QByteArray shortDamaged("abcdefghijklmnopqrstu");
    shortDamaged[2] = char(0xc3); // refused in the first
    const QByteArray cutDamaged = QByteArray(31, 'y') + char(0xe2); // refused at its end: a cut sequence
    const QString mixed = QString::fromUtf8("Gr\u00fc\u00dfe, \u65e5\u672c \u20ac") + QString(3000, QLatin1Char('m'));
    const QByteArray nonce = Hex("0102030405060708");
    const std::vector<TCodecStep> steps = {
        {true, QString(20, QLatin1Char('A'))},  // CBC with stealing
        {true, QStringLiteral("short")},        // CFB-8
        {false, ReferenceText("0123456789abcdefXYZ", nonce)},
        {false, ReferenceText(longDamaged, Hex("1111111111111111"))},
        {true, QString(33, QLatin1Char('B'))},
        {false, ReferenceText("tiny", nonce)},
        {false, ReferenceText(shortDamaged, Hex("2222222222222222"))},
        {true, QString(16, QLatin1Char('C'))},  // one whole block, no stealing
        {false, ReferenceText(cutDamaged, Hex("3333333333333333"))},
        {true, mixed},
        {false, ReferenceText(mixed.toUtf8(), nonce)},
        {true, QStringLiteral("x")},
        {false, ReferenceText(QByteArray(16, 'z'), nonce)},
        {false, ReferenceText(QByteArray(17, 'z'), nonce)},
        {true, QString()},
        {false, QStringLiteral("AAAAAAAA")}, // six bytes: nonce only, decrypts to nothing
    };
    TReusedCodec reused;
    int refused = 0;
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < steps.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "round " << round << ", step " << i);
            const QByteArray stepNonce = QByteArray(7, char(i)) + char(round);
            TReusedCodec fresh;
            const QString expected = RunStep(fresh.Codec, steps[i], stepNonce);
            const QString got = RunStep(reused.Codec, steps[i], stepNonce);
            EXPECT_EQ(got, expected);
            EXPECT_EQ(reused.Codec.Mode(), TCodecMode::cmIdle);
            if (steps[i].Encrypt && !steps[i].Input.isEmpty()) {
                EXPECT_EQ(Raw(got).toHex(),
                          TReferenceCipher(DefaultPass).Encrypt(stepNonce, steps[i].Input.toUtf8()).toHex());
            }
            refused += got == QStringLiteral("<refused>") ? 1 : 0;
        }
    }
    EXPECT_EQ(refused, 2 * 3);
    // the text cipher's own road keeps a codec per thread: the same bytes
    for (const TCodecStep& step : steps) {
        TRandomStream::TFixedBytesScope fixed(U8(nonce), std::size_t(nonce.size()));
        if (step.Encrypt) {
            EXPECT_EQ(EncryptText(step.Input, DefaultPass), ReferenceText(step.Input.toUtf8(), nonce));
        } else {
            TReusedCodec fresh;
            QString expected;
            try {
                expected = fresh.Codec.DecryptString(step.Input);
            } catch (const TEncodingError&) {
                EXPECT_THROW(DecryptText(step.Input, DefaultPass), TEncodingError);
                continue;
            }
            EXPECT_EQ(DecryptText(step.Input, DefaultPass), expected);
        }
    }
}

} // namespace qm::test
