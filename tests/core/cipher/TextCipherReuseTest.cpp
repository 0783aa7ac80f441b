// The text cipher keeps a keyed codec per thread: texts made one after
// another, across pass-phrase changes and after refused texts, must have
// exactly the bytes a fresh codec gives.
#include "CipherTestSupport.h"

#include "core/cipher/Base64.h"
#include "core/cipher/CipherError.h"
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
