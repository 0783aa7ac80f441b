#include "QtText.h"
#include "core/script/CommaText.h"

#include <gtest/gtest.h>

#include <random>

using namespace qm;

TEST(CommaText, WritesItemsQuotingOnlyWhereNeeded)
{
    const struct {
        QStringList items;
        const char* text;
    } cases[] = {
        {{}, ""},
        {{S("")}, "\"\""},
        {{S("a"), S("")}, "a,"},
        {{S("ISVISIBLE=1"), S("ENABLED=0")}, "ISVISIBLE=1,ENABLED=0"},
        {{S("VALUE=john smith")}, "\"VALUE=john smith\""},
        {{S("VALUE=say \"hi\"")}, "\"VALUE=say \"\"hi\"\"\""},
        {{S("VALUE=a,b")}, "\"VALUE=a,b\""},
        {{S("VALUE=a\tb")}, "\"VALUE=a\tb\""},
        {{S("VALUE=ü€"), S("X=a=b")}, "VALUE=ü€,X=a=b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToCommaText(c.items), S(c.text)) << c.text;
}

TEST(CommaText, ReadsDelphiStyleItems)
{
    const struct {
        const char* text;
        QStringList items;
    } cases[] = {
        {"", {}},
        {"   ", {}},
        {"a,b", {S("a"), S("b")}},
        {"  a ,  b  ", {S("a"), S("b")}},
        {"VALUE=john smith", {S("VALUE=john"), S("smith")}},
        {"\"a \"\"q\"\" b\",c", {S("a \"q\" b"), S("c")}},
        {"a,", {S("a"), S("")}},
        {"a, ", {S("a")}},
        {"a,,b", {S("a"), S(""), S("b")}},
        {"\"\"", {S("")}},
        {"\"unclosed, rest", {S("unclosed, rest")}},
        {"\"a\"b,c", {S("a"), S("b"), S("c")}},
        {"x\"y", {S("x\"y")}},
        {",", {S(""), S("")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FromCommaText(S(c.text)), c.items) << c.text;
}

TEST(CommaText, WrittenTextReadsBackUnchanged)
{
    const QStringList lists[] = {
        {S("a")},
        {S(" lead"), S("trail "), S("\"\""), S(",,"), S("mid dle"), S("x=\"y\", z")},
        {S("VALUE=1"), S("A=\x01\x1f")},
    };
    for (const QStringList& items : lists)
        EXPECT_EQ(FromCommaText(ToCommaText(items)), items) << ToCommaText(items).toStdString();
}

TEST(CommaText, SplitsLinesOnEveryKindOfBreak)
{
    const struct {
        const char* text;
        QStringList lines;
    } cases[] = {
        {"", {}},
        {"a", {S("a")}},
        {"a\r\n", {S("a")}},
        {"a\r\nb\rc\nd", {S("a"), S("b"), S("c"), S("d")}},
        {"a\r\n\r\n", {S("a"), S("")}},
        {"\n\n", {S(""), S("")}},
        {"a\n\rb", {S("a"), S(""), S("b")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitTextLines(S(c.text)), c.lines) << c.text;
}

// The readers the parser uses scan eight or four units at a time, and read
// a script's lines and their items in one pass: every stopping character
// at every place of a text, the ends included, must read as the plain
// readers (one unit at a time, a line after the lines are split) read it.
TEST(CommaText, FastReadersAgreeWithPlainOnes)
{
    const char16_t alphabet[] = {u'a', u'Z', u'=', u',', u'"', u' ', u'\t', u'\r', u'\n', u'\x01', u'!',
                                 u'\x7f', u'\x80', u'\xe9', u'\xffff', u'\x100d', u'\x0d00', u'\x2c00'};
    std::mt19937 random(20261213);
    for (int round = 0; round < 20000; ++round) {
        QString text;
        const int length = int(random() % 41);
        for (int i = 0; i < length; ++i)
            text += QChar(alphabet[random() % std::size(alphabet)]);
        QStringList items;
        ForEachCommaItem(text, [&items](QStringView item) { items.append(item.toString()); });
        ASSERT_EQ(items, FromCommaText(text)) << text.toStdString();
        QStringList lines;
        ForEachTextLine(text, [&lines](QStringView line) { lines.append(line.toString()); });
        ASSERT_EQ(lines, SplitTextLines(text)) << text.toStdString();
        // read line by line in the whole text, each line's items as the
        // line alone gives them, and each line ending where it ends
        const char16_t* p = QStringView(text).utf16();
        const char16_t* const end = p + text.size();
        for (const QString& line : lines) {
            QStringList ofLine;
            const char16_t* const lineEnd =
                ForEachCommaItemOfLine(p, end, [&ofLine](QStringView item) { ofLine.append(item.toString()); });
            ASSERT_EQ(ofLine, FromCommaText(line)) << text.toStdString();
            ASSERT_EQ(QStringView(p, lineEnd - p), line) << text.toStdString();
            p = NextLineStart(lineEnd, end);
        }
        ASSERT_EQ(p, end) << text.toStdString();
    }
}

// The writer the scripts are written with makes each item's room once and
// scans eight or four units at a time: every character that asks for
// quotes, at every place of a name or a value, must write what the plain
// writer writes.
TEST(CommaText, FastWriterAgreesWithThePlainOne)
{
    const char16_t alphabet[] = {u'a', u'Z', u'=', u',', u'"', u' ', u'\t', u'\r', u'\n', u'\x01',
                                 u'\x20', u'\x21', u'\0', u'\x80', u'\xe9', u'\x2c00', u'\x2200'};
    std::mt19937 random(20261215);
    const auto text = [&](int longest) {
        QString t;
        const int length = int(random() % unsigned(longest + 1));
        for (int i = 0; i < length; ++i)
            t += QChar(alphabet[random() % std::size(alphabet)]);
        return t;
    };
    for (int round = 0; round < 5000; ++round) {
        QStringList items;
        QString written = QStringLiteral("kept before|");
        const int count = 1 + int(random() % 4);
        for (int i = 0; i < count; ++i) {
            const QString name = text(12), value = text(30);
            items.append(name + QLatin1Char('=') + value);
            AppendCommaItem(written, name, value, i > 0);
        }
        ASSERT_EQ(written, QStringLiteral("kept before|") + ToCommaText(items)) << written.toStdString();
    }
    QString none;
    AppendUnits(none, QStringView());
    AppendUnits(none, u"COMMAND=");
    EXPECT_EQ(none, QStringLiteral("COMMAND="));
}
