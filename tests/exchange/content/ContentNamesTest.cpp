/*
 * Tests the naming helpers of partner content. StringAnyLocalToLatin folds characters above
 * Latin-1 into ASCII letters, one per UTF-16 unit. GetPartnerCodeFromFileName takes a code of
 * three letters and three digits from a file name. TPartnerContentUrl reads a name or URL into
 * type, kind, date, code and flags. Its fixture fixes the clock through SetClock in SetUp and
 * clears it in TearDown, so expiry is judged against one known moment.
 */
#include "exchange/content/LatinFolding.h"
#include "exchange/content/PartnerCode.h"
#include "exchange/content/PartnerContentUrl.h"

#include <gtest/gtest.h>

using namespace qm;

namespace {

TEST(LatinFolding, LettersOutsideLatin1BecomeLatinLettersOfTheSameCount)
{
    const QString cyrillic = QStringLiteral("\u041f\u0440\u0438\u0432\u0435\u0442");
    const QString folded = StringAnyLocalToLatin(cyrillic);
    EXPECT_EQ(folded.size(), cyrillic.size());
    // Every folded character is an ASCII letter, upper or lower case.
    for (const QChar c : folded)
        EXPECT_TRUE((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')));
    // code modulo 52: 0x041F = 1055, 1055 % 52 = 15 -> 'P'; 0x0440 = 1088 % 52 = 48 -> 'w'.
    EXPECT_EQ(folded.left(2), QStringLiteral("Pw"));

    // Characters up to U+00FF, accents and punctuation included, come back unchanged.
    const QString latin = QStringLiteral("Caf\u00e9 d\u00fcr /x:y\u00ff");
    EXPECT_EQ(StringAnyLocalToLatin(latin), latin);
    EXPECT_EQ(StringAnyLocalToLatin(QString()), QString());
    // Each half of a character outside the basic plane is one letter.
    EXPECT_EQ(StringAnyLocalToLatin(QStringLiteral("\U0001F600")).size(), 2);
}

// Only three letters followed by three digits, just before the extension, make a code. The folder
// part is ignored and case is kept. Runs of the wrong length, a blank, a digits-only name or an
// empty name give an empty code.
TEST(PartnerCode, OnlyThreeLettersAndThreeDigitsMakeACode)
{
    const struct {
        const char* file;
        const char* code;
    } cases[] = {
        {"ABC123.qma", "ABC123"},
        {"/some/folder/abc123.qma", "abc123"},
        {"xYz999.qmb", "xYz999"},
        {"AB1234.qma", ""},
        {"abcd12.qma", ""},
        {"abc12.qma", ""},
        {"abc1234.qma", ""},
        {"abc 12.qma", ""},
        {"200101120000.qmb", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetPartnerCodeFromFileName(QString::fromUtf8(c.file)), QString::fromUtf8(c.code)) << c.file;
    // Letters of any alphabet.
    EXPECT_EQ(GetPartnerCodeFromFileName(QStringLiteral("\u0430\u0431\u0432123.qma")),
              QStringLiteral("\u0430\u0431\u0432123"));
}

class PartnerContentUrlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TPartnerContentUrl::SetClock([] { return QDateTime(QDate(2025, 6, 1), QTime(12, 0)); });
    }
    void TearDown() override { TPartnerContentUrl::SetClock({}); }
};

// qmi names are images when they end in png, jpg or bmp, and qmm names are messages when they end
// in txt. Kinds logo and text are permanent even where the extension makes the name invalid. Names
// outside the qm prefixes are valid but neither image nor message. A temp kind is followed by six
// digits giving month, day and two-digit year; digits that do not form a real day make the name
// invalid and count as expired.
TEST_F(PartnerContentUrlTest, NamesFollowTheGrammar)
{
    const struct {
        const char* name;
        bool image, message, valid, permanent, expired;
    } cases[] = {
        {"qmifull01.png", true, false, true, false, false},
        {"qmilogo.jpg", true, false, true, true, false},
        {"QMILOGO.JPG", true, false, true, true, false},
        {"qmmtext_hello.txt", false, true, true, true, false},
        {"qmitext1.png", false, false, false, true, false},
        {"qmmfull1.txt", false, false, false, false, false},
        {"qmitemp123125x.png", true, false, true, false, false},
        {"qmmtemp010125.txt", false, true, true, false, true},
        {"qmitemp99aa25.png", false, false, false, false, true},
        {"qmitemp023025.png", false, false, false, false, true}, // 30 February
        {"qmi.png", false, false, false, false, false},
        {"qmifull.bmp", true, false, true, false, false},
        {"qmifull.txt", false, false, false, false, false},
        {"anything.qid", false, false, true, false, false},
        {"some.pathmob", false, false, true, false, false},
        {"", false, false, false, false, false},
    };
    for (const auto& c : cases) {
        const TPartnerContentUrl url(QString::fromLatin1(c.name));
        EXPECT_EQ(url.IsImage(), c.image) << c.name;
        EXPECT_EQ(url.IsMessage(), c.message) << c.name;
        EXPECT_EQ(url.IsValidName(), c.valid) << c.name;
        EXPECT_EQ(url.IsPermanent(), c.permanent) << c.name;
        EXPECT_EQ(url.IsExpired(), c.expired) << c.name;
    }
    const TPartnerContentUrl temp(QStringLiteral("qmitemp123125x.png"));
    // The six digits 123125 read as month 12, day 31, year 25.
    EXPECT_EQ(temp.Date(), QDate(2025, 12, 31));
    EXPECT_EQ(temp.ExtraData(), QStringLiteral("123125"));
    EXPECT_EQ(temp.Type(), QStringLiteral("qmi"));
    EXPECT_EQ(temp.Kind(), QStringLiteral("temp"));
}

// A temp item stays valid until the end of its own day, 23:59 included, and is expired from
// midnight of the next.
TEST_F(PartnerContentUrlTest, ATempItemStaysValidThroughItsLastDay)
{
    const TPartnerContentUrl lastDay(QStringLiteral("qmitemp060125.png")); // 1 June 2025
    TPartnerContentUrl::SetClock([] { return QDateTime(QDate(2025, 6, 1), QTime(23, 59)); });
    EXPECT_FALSE(TPartnerContentUrl(QStringLiteral("qmitemp060125.png")).IsExpired());
    TPartnerContentUrl::SetClock([] { return QDateTime(QDate(2025, 6, 2), QTime(0, 0)); });
    EXPECT_TRUE(TPartnerContentUrl(QStringLiteral("qmitemp060125.png")).IsExpired());
    EXPECT_TRUE(lastDay.IsImage());
}

// The two folders after QMPartners are joined and lower-cased, and the result is kept only when it
// has six characters. "abcd" + "ef" gives "abcdef", while "abcd" + "efg" gives nothing. A seasons
// folder gives "season".
TEST_F(PartnerContentUrlTest, TheCodeComesFromTheFolders)
{
    const struct {
        const char* url;
        const char* code;
    } cases[] = {
        {"https://host.example/QMPartners/abc/def/qmifull1.png", "abcdef"},
        {"https://host.example/QMPartners/ABC/123/qmifull1.png", "abc123"},
        {"https://host.example/QMPartners/seasons/x.png", "season"},
        {"/data/season/qmifull1.png", "season"},
        {"https://host.example/QMPartners/abcd/efg/qmifull1.png", ""},
        {"https://host.example/QMPartners/abcd/ef/qmifull1.png", "abcdef"},
        {"qmifull1.png", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TPartnerContentUrl(QString::fromLatin1(c.url)).Code(), QString::fromLatin1(c.code)) << c.url;
}

TEST_F(PartnerContentUrlTest, ContentOfACodeGetsItsServerAddress)
{
    const QString root = QStringLiteral("https://content.example/");
    // A six-character code is split three and three, lower-cased, under QMPartners; "Season" maps
    // to the seasons folder; "user" leaves the bare name with no code.
    const TPartnerContentUrl partner(QStringLiteral("ABC123"), QStringLiteral("qmifull1.png"), root);
    EXPECT_EQ(partner.Url(), QStringLiteral("https://content.example/QMPartners/abc/123/qmifull1.png"));
    EXPECT_EQ(partner.Code(), QStringLiteral("abc123"));
    EXPECT_TRUE(partner.IsImage());

    const TPartnerContentUrl season(QStringLiteral("Season"), QStringLiteral("qmmtext1.txt"), root);
    EXPECT_EQ(season.Url(), QStringLiteral("https://content.example/QMPartners/seasons/qmmtext1.txt"));
    EXPECT_EQ(season.Code(), QStringLiteral("season"));

    const TPartnerContentUrl bare(QStringLiteral("user"), QStringLiteral("qmifull1.png"), root);
    EXPECT_EQ(bare.Url(), QStringLiteral("qmifull1.png"));
    EXPECT_EQ(bare.Code(), QString());
}

// SetUrl rereads the name, so every value derived from the old one is replaced; an empty name is
// invalid, with no code or kind.
TEST_F(PartnerContentUrlTest, OneObjectReadsManyNames)
{
    TPartnerContentUrl url(QStringLiteral("https://h/QMPartners/abc/def/qmilogo.png"));
    EXPECT_TRUE(url.IsPermanent());
    url.SetUrl(QString());
    EXPECT_FALSE(url.IsValidName());
    EXPECT_EQ(url.Code(), QString());
    EXPECT_EQ(url.Kind(), QString());
    EXPECT_FALSE(url.IsPermanent());
}

} // namespace
