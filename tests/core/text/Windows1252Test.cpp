/*
 * Checks the Windows-1252 codec both ways: every byte decodes to one character and encodes back
 * unchanged with nothing reported lost, while characters the code page lacks become '?' and are
 * collected, in order, in the optional lost string.
 */
#include "core/text/Windows1252.h"

#include <gtest/gtest.h>

using namespace qm;

TEST(Windows1252Test, EveryByteDecodesAndEncodesBackToItself)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all += char(b);
    const QString text = Windows1252::Decode(all);
    ASSERT_EQ(text.size(), 256);
    QString lost;
    EXPECT_EQ(Windows1252::Encode(text, &lost), all);
    EXPECT_TRUE(lost.isEmpty());

    // Bytes where the code page departs from Latin-1, plus the unassigned 0x81, 0x8D and 0x9D,
    // which must decode to the same-numbered control character for the round trip to hold.
    const struct {
        unsigned char byte;
        char16_t character;
    } table[] = {
        {0x41, u'A'},     {0x80, 0x20AC}, {0x81, 0x0081}, {0x8A, 0x0160}, {0x8D, 0x008D}, {0x92, 0x2019},
        {0x96, 0x2013},   {0x99, 0x2122}, {0x9D, 0x009D}, {0x9F, 0x0178}, {0xA0, 0x00A0}, {0xE9, 0x00E9},
        {0xFF, 0x00FF},
    };
    for (const auto& t : table)
        EXPECT_EQ(text.at(t.byte).unicode(), t.character) << int(t.byte);
}

TEST(Windows1252Test, CharactersTheCodePageCannotHoldAreReported)
{
    QString lost;
    const QByteArray bytes = Windows1252::Encode(QStringLiteral("Grüße € Привет 😀!"), &lost);
    // The emoji, a surrogate pair, gives a single '?'; the spaces and '!' are kept as they are.
    EXPECT_EQ(bytes, QByteArray("Gr\xFC\xDF" "e \x80 ?????? ?!"));
    EXPECT_EQ(lost, QStringLiteral("Привет😀"));
    EXPECT_EQ(Windows1252::Encode(QStringLiteral("x\u0100")), QByteArray("x?"));
    EXPECT_EQ(Windows1252::Encode(QString()), QByteArray());
}
