#include "core/cipher/TextCipher.h"
#include "exchange/sync/EncryptedTextForm.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace qm;

namespace {

// The rule as it was written first: ASCII, decoded by Qt's strict Base64
// reader, a length of whole groups and more than the nonce.
bool ByQtsDecoder(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() > 0x7f)
            return false;
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return decoded && text.size() % 4 == 0 && decoded.decoded.size() > 8;
}

// The form is told without decoding, as Qt's strict reader tells it: every
// text of a few characters that matter, at every length up to five groups,
// and the cipher's own texts.
TEST(EncryptedTextFormTest, AgreesWithQtsStrictDecoderOnEveryText)
{
    const QString table[] = {
        QString(),
        QStringLiteral("AAAAAAAAAAAA"),     // 9 bytes
        QStringLiteral("AAAAAAAAAAA="),     // 8 bytes: the nonce alone
        QStringLiteral("AAAAAAAAAAAAAAA="), QStringLiteral("AAAAAAAAAAAAAA=="), QStringLiteral("AAAAAAAAAAAAA==="),
        QStringLiteral("AAAAAAAAAAAA=AAA"), QStringLiteral("AAAAAAAAAAAAAA=A"), QStringLiteral("AAAAAAAAAAAA===="),
        QStringLiteral("AAAAAAAAAAAA AAA"), QStringLiteral("AAAAAAAAAAAA\nAAA"), QStringLiteral("AAAAAAAAAAAA-_AA"),
        QStringLiteral("AAAAAAAAAAAA+/AA"), QStringLiteral("AAAAAAAAAAAA\u00e9AAA"), QStringLiteral("AAAAAAAAAAAAA"),
        QStringLiteral("AAAAAAAAAAAA\u0000AAA"),
    };
    for (const QString& text : table) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(IsEncryptedTextForm(text), ByQtsDecoder(text));
    }
    for (int i = 0; i < 200; ++i) {
        const QString cipher = EncryptText(QString(QLatin1Char('x')).repeated(i));
        EXPECT_EQ(IsEncryptedTextForm(cipher), ByQtsDecoder(cipher)) << i;
        EXPECT_EQ(IsEncryptedTextForm(cipher), i > 0) << i;
    }
    // Texts of the characters that decide: a letter, the two signs, the
    // pad, signs of the URL alphabet, a blank, one beyond ASCII and one of
    // 0x8000 or more.
    const char16_t alphabet[] = {u'A', u'z', u'9', u'+', u'/', u'=', u'=', u'=', u'-', u'_', u' ', u'\u00e9', u'\uff21'};
    QRandomGenerator random(57);
    for (int i = 0; i < 100000; ++i) {
        const int length = int(random.bounded(21));
        QString text(length, Qt::Uninitialized);
        for (int k = 0; k < length; ++k)
            text[k] = QChar(alphabet[random.bounded(int(std::size(alphabet)))]);
        // mostly of the alphabet, so that the pad's places are tried often
        if (random.bounded(2) == 0)
            for (int k = 0; k < length - 3; ++k)
                text[k] = QLatin1Char('Q');
        ASSERT_EQ(IsEncryptedTextForm(text), ByQtsDecoder(text)) << text.toStdString();
    }
}

} // namespace
