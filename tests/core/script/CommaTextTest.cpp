#include "QtText.h"
#include "core/script/CommaText.h"

#include <gtest/gtest.h>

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
