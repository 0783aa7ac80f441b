/*
 * Tests the card number entry, which takes key strokes one at a time, and the helpers that format
 * the expiry date and masked text. Typed replays a short string as strokes through KeyDown, so
 * each table row can describe a whole typing sequence. The entry keeps at most sixteen digits,
 * shows them in groups of four and places the caret in the shown text. KeyDown reports for each
 * stroke whether it was accepted, refused, ignored or left to the widget.
 */
#include "records/cards/CardFields.h"

#include <QString>
#include <gtest/gtest.h>
#include <Qt>

using namespace qm;

namespace {

// A key stroke: a digit, another character, or Backspace.
struct TStroke {
    // Key is the Qt key code and Text is the character that key would produce; KeyDown receives
    // both.
    int Key;
    QString Text;
};
// Qt::Key_0 to Qt::Key_9 are consecutive, so '7' maps to Qt::Key_0 + 7.
TStroke Digit(char c) { return {Qt::Key_0 + (c - '0'), QString(QLatin1Char(c))}; }
// QChar(8) is the backspace control character, sent as text alongside the key code.
TStroke Backspace() { return {Qt::Key_Backspace, QString(QChar(8))}; }

TCardNumberEntry Typed(const QString& keys)
{
    TCardNumberEntry entry;
    for (QChar c : keys) {
        // A '<' becomes Backspace and a digit becomes its digit key; any other character goes as
        // Qt::Key_A with that character as text, so the entry sees a printable non-digit.
        const TStroke s = c == QLatin1Char('<') ? Backspace()
                          : c.isDigit()         ? Digit(char(c.unicode()))
                                                : TStroke{Qt::Key_A, QString(c)};
        entry.KeyDown(s.Key, s.Text);
    }
    return entry;
}

// After "1234" the blank that closes a full group is shown at once and the caret sits past it, at
// 5. In "12<<<<5" two Backspaces clear the digits, the next two do nothing on empty, and 5 is
// left.
TEST(CardNumberEntryTest, KeyStrokesTable)
{
    const struct {
        const char* Keys; // '<' is Backspace
        const char* Digits;
        const char* Display;
        int Caret;
    } cases[] = {
        {"", "", "", 0},
        {"<", "", "", 0},                   // Backspace on empty does nothing
        {"123", "123", "123", 3},
        {"1234", "1234", "1234 ", 5},       // after the first group and its blank
        {"12345", "12345", "1234 5", 6},
        {"41111111111111112", "4111111111111111", "4111 1111 1111 1111", 19}, // 17 digits keep 16
        {"1234<", "123", "123", 3},
        {"12a-b3", "123", "123", 3},        // other characters are refused
        {"12<<<<5", "5", "5", 1},
    };
    for (const auto& c : cases) {
        const TCardNumberEntry e = Typed(QLatin1String(c.Keys));
        EXPECT_EQ(e.Digits(), QLatin1String(c.Digits)) << c.Keys;
        EXPECT_EQ(e.Display(), QLatin1String(c.Display)) << c.Keys;
        EXPECT_EQ(e.GetCaretPos(), c.Caret) << c.Keys;
    }
}

TEST(CardNumberEntryTest, KeyOutcomes)
{
    // A fresh entry is used; the last check needs it filled to sixteen digits.
    TCardNumberEntry e;
    EXPECT_EQ(e.KeyDown(Qt::Key_Backspace, {}), TCardNumberEntry::koIgnored);
    EXPECT_EQ(e.KeyDown(Qt::Key_5, QStringLiteral("5")), TCardNumberEntry::koAccepted);
    EXPECT_EQ(e.KeyDown(Qt::Key_X, QStringLiteral("x")), TCardNumberEntry::koRefused);
    EXPECT_EQ(e.KeyDown(Qt::Key_Left, {}), TCardNumberEntry::koNotMine);
    EXPECT_EQ(e.KeyDown(Qt::Key_Tab, QStringLiteral("\t")), TCardNumberEntry::koNotMine);
    // With all sixteen places taken, a further digit is ignored rather than refused.
    e.SetFromText(QStringLiteral("9999999999999999"));
    EXPECT_EQ(e.KeyDown(Qt::Key_1, QStringLiteral("1")), TCardNumberEntry::koIgnored);
    EXPECT_EQ(TCardNumberEntry::GetMaxLength(), 16);
}

TEST(CardNumberEntryTest, APastedTextKeepsItsFirstSixteenDigits)
{
    TCardNumberEntry e;
    // Dashes, blanks and dots are dropped, and the digits after the sixteenth ("99") are not kept.
    e.SetFromText(QStringLiteral("4111-1111 1111.1111 99"));
    EXPECT_EQ(e.Digits(), QStringLiteral("4111111111111111"));
    EXPECT_EQ(e.Display(), QStringLiteral("4111 1111 1111 1111"));
}

// A slash is inserted after two digits only once a third digit follows: "12" stays "12", "122"
// becomes "12/2", and a typed slash is kept as it is.
TEST(CardFieldsTest, ExpiryAutoSlashTable)
{
    const struct {
        const char* Typed;
        const char* Shown;
    } cases[] = {
        {"1225", "12/25"}, {"122", "12/2"}, {"12/34", "12/34"}, {"12", "12"}, {"1", "1"}, {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExpiryAutoSlash(QLatin1String(c.Typed)), QLatin1String(c.Shown)) << c.Typed;
}

TEST(CardFieldsTest, MaskFormatting)
{
    // Each '0' of the mask takes the next digit, and literals are written up to the next unfilled
    // place, so "12" gives "12/".
    EXPECT_EQ(FormatMaskText(QStringLiteral("00/00"), QStringLiteral("1234")), QStringLiteral("12/34"));
    EXPECT_EQ(FormatMaskText(QStringLiteral("00/00"), QStringLiteral("12")), QStringLiteral("12/"));
    EXPECT_EQ(MaskDigitPlaces(QLatin1String(kCardNumberMask)), 16);
    EXPECT_EQ(FilterCharacters(QStringLiteral("12a 3-4"), QLatin1String(kDigitCharacters)), QStringLiteral("1234"));
}

} // namespace
