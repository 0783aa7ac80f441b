/*
 * Tests the string helpers against fixed tables: taking substrings, 1-based searching, flag-driven
 * replacing, removing blanks and special characters, reducing an address to its host, case-blind
 * comparing and digit testing. A last test covers UnitUtils: removing a list item by index,
 * deleting through a pointer that is then set to null, deleting and emptying a pointer list, and
 * the admin check. Each row pairs one input with its exact expected text.
 */
#include "core/text/TextHelpers.h"
#include "core/text/UnitUtils.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

QString Q(const char* s) { return QString::fromUtf8(s); }

TEST(TextHelpers, LeftRightAfterBefore)
{
    EXPECT_EQ(StrLeft(Q("abcdef"), 2), Q("ab"));
    EXPECT_EQ(StrLeft(Q("ab"), 5), Q("ab"));
    EXPECT_EQ(StrLeft(Q("ab"), 0), Q(""));
    // A negative count is treated as zero, not as a count from the end.
    EXPECT_EQ(StrLeft(Q("ab"), -3), Q(""));
    EXPECT_EQ(StrRight(Q("abcdef"), 2), Q("ef"));
    EXPECT_EQ(StrRight(Q("ab"), 5), Q("ab"));
    EXPECT_EQ(StrRight(Q("ab"), 0), Q(""));

    // The separator comes first and the split is at its first occurrence. When the separator is
    // absent, StrAfter gives an empty text and StrBefore the whole text.
    EXPECT_EQ(StrAfter(Q("="), Q("key=value=x")), Q("value=x"));
    EXPECT_EQ(StrBefore(Q("="), Q("key=value=x")), Q("key"));
    EXPECT_EQ(StrAfter(Q("#"), Q("key=value")), Q(""));
    EXPECT_EQ(StrBefore(Q("#"), Q("key=value")), Q("key=value"));
    EXPECT_EQ(StrAfter(Q("##**##"), Q("Mail##**##42")), Q("42"));
    EXPECT_EQ(StrAfter(Q("="), Q("a=")), Q(""));
    EXPECT_EQ(StrAfter(Q(""), Q("abc")), Q("")); // an empty text never occurs
    EXPECT_EQ(StrBefore(Q(""), Q("abc")), Q("abc"));
    EXPECT_EQ(StrAfter(Q("E"), Q("e=E")), Q("")); // exact case
}

TEST(TextHelpers, Search)
{
    struct Case { const char* sub; const char* s; int index; int expected; };
    // Positions are 1-based and 0 means not found. Searching "a" in "banana" from 3 finds 4, and
    // from 6 finds 6, so the start itself is included. A start of 0 or below searches from the
    // beginning, and a start of 7, past the end, finds nothing.
    const Case cases[] = {
        {"a", "banana", 3, 4}, {"a", "banana", 7, 0}, {"a", "banana", 1, 2}, {"a", "banana", 6, 6},
        {"na", "banana", 1, 3}, {"na", "banana", 4, 5}, {"x", "banana", 1, 0}, {"A", "banana", 1, 0},
        {"", "banana", 1, 0},   {"a", "", 1, 0},       {"a", "banana", 0, 2}, {"a", "banana", -5, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StrSearch(Q(c.sub), Q(c.s), c.index), c.expected) << c.sub << " in " << c.s << " from " << c.index;
        // StrSearchEx takes the text first and the pattern second, the reverse of StrSearch, and
        // must agree with it on every row.
        EXPECT_EQ(StrSearchEx(Q(c.s), Q(c.sub), c.index), c.expected);
    }
}

TEST(TextHelpers, Replace)
{
    struct Case { const char* s; const char* search; const char* repl; TReplaceFlags flags; const char* expected; };
    // Without rfReplaceAll only the first match changes, and rfIgnoreCase lets "x" match "X". An
    // empty or absent search text leaves the text unchanged.
    const Case cases[] = {
        {"a-b-c", "-", "+", {}, "a+b-c"},
        {"a-b-c", "-", "+", rfReplaceAll, "a+b+c"},
        {"aXbxc", "x", "_", {}, "aXb_c"},
        {"aXbxc", "x", "_", rfIgnoreCase, "a_bxc"},
        {"aXbxc", "x", "_", rfReplaceAll | rfIgnoreCase, "a_b_c"},
        {"aaa", "a", "aa", rfReplaceAll, "aaaaaa"}, // replaced text is not searched again
        {"abc", "", "z", rfReplaceAll, "abc"},
        {"abc", "q", "z", rfReplaceAll, "abc"},
        {"{TAB}{ENTER}", "{TAB}", "", {}, "{ENTER}"},
    };
    for (const Case& c : cases) {
        QString s = Q(c.s);
        StrReplace(s, Q(c.search), Q(c.repl), c.flags);
        EXPECT_EQ(s, Q(c.expected)) << c.s;
    }
}

TEST(TextHelpers, TrimSpaceRemovesOnlyBlanks)
{
    EXPECT_EQ(TrimSpace(Q(" a b ")), Q("ab"));
    EXPECT_EQ(TrimSpace(Q("4111 1111 1111 1111")), Q("4111111111111111"));
    // Only the plain space U+0020 is removed; tab, newline and the no-break space U+00A0 stay.
    EXPECT_EQ(TrimSpace(Q("\ta\nb\xc2\xa0")), Q("\ta\nb\xc2\xa0")); // other white space stays
    EXPECT_EQ(TrimSpace(Q("   ")), Q(""));
}

TEST(TextHelpers, TrimSpecialSymbolsReplacesEveryOccurrence)
{
    EXPECT_EQ(TrimSpecialSymbols(Q("a/b/c/d"), Q("_")), Q("a_b_c_d"));
    // Each of the ten characters becomes the replacement. The dot is not among them, so in x/../
    // only the slashes change.
    EXPECT_EQ(TrimSpecialSymbols(Q("\\/?*|:<>,\""), Q("_")), Q("__________"));
    EXPECT_EQ(TrimSpecialSymbols(Q("x/../../../etc"), Q("_")), Q("x_.._.._.._etc"));
    // An empty replacement deletes the characters, and the space is not among them.
    EXPECT_EQ(TrimSpecialSymbols(Q("My Bank: Login, \"main\""), Q("")), Q("My Bank Login main"));
    EXPECT_EQ(TrimSpecialSymbols(Q("Gm\xc3\xa4il.com"), Q("_")), Q("Gm\xc3\xa4il.com"));
    // A replacement longer than one character is inserted whole.
    EXPECT_EQ(TrimSpecialSymbols(Q("a/b"), Q("--")), Q("a--b"));
}

TEST(TextHelpers, TrimUrl)
{
    struct Case { const char* url; const char* host; };
    // Blanks, scheme, path and query go, the host is lower-cased, and a port stays.
    // mail.google.com keeps mail. because it is not a dropped prefix. t.m.example.com loses both
    // prefixes but m.t.example.com keeps t., so t. is tested before m. and never again.
    const Case cases[] = {
        {"  HTTPS://WWW.Example.COM/Login/Page?x=1  ", "example.com"},
        {"http://www.m.example.com/", "example.com"},
        {"https://www.m.example.com", "example.com"},         // scheme, www. and m. all go
        {"https://t.example.com/a", "example.com"},           // the host's own t. goes too
        {"https://m.facebook.com/login", "facebook.com"},
        {"https://mobi.site.org", "site.org"},
        {"https://my.bank.com/x", "bank.com"},
        {"https://www2.site.org", "site.org"},
        {"https://ww1.site.org", "site.org"},
        {"https://ww2.site.org", "site.org"},
        {"example.com", "example.com"},
        {"example.com/path/x", "example.com"},
        {"https://mail.google.com/mail/u/0", "mail.google.com"},
        {"https://m.t.example.com", "t.example.com"},         // each prefix tested once, in order
        {"https://t.m.example.com", "example.com"},
        {"http://https://x.org", "x.org"},
        {"https://example.com:8443/a", "example.com:8443"},
        {"", ""},
        {"   ", ""},
        {"https://", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TrimUrl(Q(c.url)), Q(c.host)) << c.url;
}

TEST(TextHelpers, CompareLowerStrAndIsNumber)
{
    EXPECT_EQ(CompareLowerStr(Q("ABC"), Q("abc")), 0);
    EXPECT_LT(CompareLowerStr(Q("abc"), Q("ABD")), 0);
    EXPECT_GT(CompareLowerStr(Q("b"), Q("A")), 0);
    EXPECT_LT(CompareLowerStr(Q("ab"), Q("abc")), 0);
    EXPECT_GT(CompareLowerStr(Q("240101120000.s3db"), Q("20240102.s3db")), 0); // by character, not by number
    EXPECT_LT(CompareLowerStr(Q("2024.01.02.TXT"), Q("2024.01.10.txt")), 0);
    // Case folding also covers letters outside ASCII.
    EXPECT_EQ(CompareLowerStr(Q("\xc3\x84rger"), Q("\xc3\xa4RGER")), 0);

    // Only the ASCII digits count as numbers.
    for (char c = '0'; c <= '9'; ++c)
        EXPECT_TRUE(isNumber(QLatin1Char(c)));
    for (const char c : {'a', ' ', '.', '-', '/', ':'})
        EXPECT_FALSE(isNumber(QLatin1Char(c)));
    EXPECT_FALSE(isNumber(QChar(0x0663))); // Arabic-Indic three is not one of 0 to 9
}

TEST(UnitUtils, DeleteArrayItemFreelAndIsAdmin)
{
    QStringList items{"a", "b", "c"};
    DeleteArrayItem(items, 1);
    EXPECT_EQ(items, (QStringList{"a", "c"}));
    // An index outside the list, above or below, is ignored without failing.
    DeleteArrayItem(items, 5);
    DeleteArrayItem(items, -1);
    EXPECT_EQ(items, (QStringList{"a", "c"}));
    DeleteArrayItem(items, 1);
    DeleteArrayItem(items, 0);
    EXPECT_TRUE(items.isEmpty());

    static int destroyed = 0;
    struct Counted { ~Counted() { ++destroyed; } };
    Counted* one = new Counted;
    // Freel deletes the object and nulls the pointer passed by reference; a null pointer is left
    // alone, so a second call destroys nothing more.
    Freel(one);
    EXPECT_EQ(one, nullptr);
    Freel(one); // empty: nothing happens
    EXPECT_EQ(destroyed, 1);
    // FreeAndNilList deletes each non-null entry, skips the null, and empties the list, so
    // destroyed goes from 1 to 3.
    QList<Counted*> list{new Counted, nullptr, new Counted};
    FreeAndNilList(list);
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(destroyed, 3);

    // The test expects to run without administrator rights.
    EXPECT_FALSE(IsAdmin());
}

} // namespace
} // namespace qm
