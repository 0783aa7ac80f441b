/*
 * Tests the text form of numbers. FloatToStrEx writes at most 15 significant digits with a chosen
 * decimal mark and uses an E form for very small or very large values. StrToFloatEx reads such
 * text back, accepts several separator characters, and throws TConvertError on anything else. A
 * round trip under a German process and Qt locale shows that neither locale changes the texts. Two
 * smaller tests cover joining two-digit fields and choosing a singular or plural noun.
 */
#include "core/text/NumberText.h"

#include <QLocale>
#include <clocale>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace qm {
namespace {

TEST(NumberText, FloatToStrExGeneralFormat)
{
    struct Case { double value; const char* dot; };
    // 0.0001 stays plain but 0.00001 becomes 1E-5. The 15-digit 123456789012345 stays plain, while
    // 1e15, with 16 digits, becomes 1E15. -0.0 loses its sign.
    const Case cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {1.0, "1"},
        {-2.5, "-2.5"},
        {44000.5, "44000.5"},
        {45351.75, "45351.75"},
        {0.1 + 0.2, "0.3"},                        // 15 significant digits
        {1.0 / 3.0, "0.333333333333333"},
        {45382.0625, "45382.0625"},
        {45382.123456789012345, "45382.123456789"}, // 15 digits, trailing zero dropped
        {0.0001, "0.0001"},
        {0.00001, "1E-5"},
        {1.5e-7, "1.5E-7"},
        {123456789012345.0, "123456789012345"},
        {1e15, "1E15"},
        {1e20, "1E20"},
        {-1.25e100, "-1.25E100"},
        {1234567.0, "1234567"},                    // no thousands separators
    };
    for (const Case& c : cases) {
        const QString expected = QString::fromLatin1(c.dot);
        EXPECT_EQ(FloatToStrEx(c.value, QLatin1Char('.')), expected) << c.dot;
        // For every row, comma output is the dot output with the dot swapped, so the separator
        // changes only the decimal mark.
        EXPECT_EQ(FloatToStrEx(c.value, QLatin1Char(',')), QString(expected).replace(QLatin1Char('.'), QLatin1Char(',')));
    }
    // Infinities and NaN give upper-case words, yet StrToFloatEx rejects these same words below.
    EXPECT_EQ(FloatToStrEx(std::numeric_limits<double>::infinity(), QLatin1Char('.')), QStringLiteral("INF"));
    EXPECT_EQ(FloatToStrEx(-std::numeric_limits<double>::infinity(), QLatin1Char('.')), QStringLiteral("-INF"));
    EXPECT_EQ(FloatToStrEx(std::nan(""), QLatin1Char('.')), QStringLiteral("NAN"));
}

TEST(NumberText, StrToFloatExAcceptsEverySeparatorSpelling)
{
    struct Case { const char* text; char decimal; double expected; };
    // Comma and dot read as the decimal mark with either argument, and slash and backslash read as
    // it with a dot argument. Surrounding blanks, a leading plus and a missing integer or fraction
    // part are accepted.
    const Case cases[] = {
        {"44000,5", '.', 44000.5},  {"44000.5", '.', 44000.5}, {"44000/5", '.', 44000.5},
        {"44000\\5", '.', 44000.5}, {"44000.5", ',', 44000.5}, {"44000,5", ',', 44000.5},
        {"-1.25", '.', -1.25},      {"+3", '.', 3.0},          {" 7.5 ", '.', 7.5},
        {".5", '.', 0.5},           {"5.", '.', 5.0},          {"1.5E-7", '.', 1.5e-7},
        {"1e20", '.', 1e20},        {"0", '.', 0.0},           {"45382.0625", '.', 45382.0625},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(StrToFloatEx(QString::fromLatin1(c.text), QLatin1Char(c.decimal)), c.expected) << c.text;
}

TEST(NumberText, StrToFloatExRaisesOnNonNumbers)
{
    // "1,000.5" fails because two separators never read as a thousands group. "1e999" fails
    // because it overflows a double.
    for (const char* text : {"", "  ", "abc", "1.2.3", "1,000.5", "12a", "1e", "--1", "0x10", "INF", "NAN", "1e999", "1 2"}) {
        EXPECT_THROW(StrToFloatEx(QString::fromLatin1(text), QLatin1Char('.')), TConvertError) << text;
    }
    try {
        StrToFloatEx(QStringLiteral("abc"), QLatin1Char('.'));
    } catch (const TConvertError& e) {
        // The message quotes the rejected text as given.
        EXPECT_STREQ(e.what(), "'abc' is not a valid floating point value");
    }
}

TEST(NumberText, RoundTripIgnoresTheProcessLocale)
{
    // A desktop set to a comma locale must not change stored texts.
    const char* had = std::setlocale(LC_NUMERIC, nullptr);
    // The name is copied now because the string setlocale returned may be overwritten by the next
    // setlocale call.
    const std::string saved = had ? had : "C";
    // setlocale returns null when the locale is not installed; the test then runs with only the Qt
    // default changed and logs this.
    const bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    for (const double v : {45382.0625, -1.25, 0.3, 1.5e-7, 123456.789}) {
        const QString text = FloatToStrEx(v, QLatin1Char('.'));
        EXPECT_FALSE(text.contains(QLatin1Char(',')));
        EXPECT_DOUBLE_EQ(StrToFloatEx(text, QLatin1Char('.')), v);
    }
    // Both locales go back to C so that later tests in the process are unaffected.
    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_NUMERIC, saved.c_str());
    if (!german)
        GTEST_LOG_(INFO) << "de_DE.UTF-8 not installed; checked under the Qt default locale only";
}

TEST(NumberText, TwoDigitFieldsPadsEachFieldAndSeparatesThem)
{
    // Each field is zero-padded to two digits and joined by the separator. Without a separator
    // argument the fields run together, so 26, 12, 16, 0, 4, 59 gives 261216000459.
    EXPECT_EQ(TwoDigitFields({3, 7, 26}, '.'), QStringLiteral("03.07.26"));
    EXPECT_EQ(TwoDigitFields({26, 12, 16, 0, 4, 59}), QStringLiteral("261216000459"));
    EXPECT_EQ(TwoDigitFields({99}, '.'), QStringLiteral("99"));
    EXPECT_EQ(TwoDigitFields({}, '.'), QString());
}

TEST(NumberText, CountedNounsAgreeWithTheirCount)
{
    // Only a count of exactly 1 takes the singular. 0, 11 and 21 all take the plural, so no rule
    // on the last digit applies.
    const struct {
        qint64 Count;
        const char* Text;
    } cases[] = {{0, "0 faces"}, {1, "1 face"}, {2, "2 faces"}, {11, "11 faces"}, {21, "21 faces"}};
    for (const auto& c : cases)
        EXPECT_EQ(Counted(c.Count, QStringLiteral("face"), QStringLiteral("faces")), QLatin1String(c.Text));
}

} // namespace
} // namespace qm
