/*
 * Checks the password generators against their character pools. It covers the fixed-count patterns
 * 1 to 5, rules generation that places one of each enforced class, GetPart's draws without
 * repeats, user names, and RandomBelow. Most tests pass their own seeded QRandomGenerator so
 * results repeat. The one test using the shared source sets it through SetPasswordRandom and
 * resets it to the system one. NoRepeatIn and the QString copies of the pools are the helpers the
 * count and membership checks rely on.
 */
#include "PasswordsFixture.h"
#include "QtText.h"
#include "records/passwords/PasswordGenerator.h"
#include "records/passwords/PasswordRandom.h"

#include <QRandomGenerator>
#include <QSet>
#include <gtest/gtest.h>

using namespace qm;
using qm::test::CountIn;

namespace {

// QString copies of the pools, so contains and CountIn can be used. The mixed pool is the lower
// pool followed by the upper.
const QString kUpper = QLatin1String(kUpperPool);
const QString kLower = QLatin1String(kLowerPool);
const QString kDigits = QLatin1String(kDigitPool);
const QString kSymbols = QLatin1String(kSymbolPool);
const QString kMixed = QLatin1String(kMixedPool);

// True when no pool character appears twice in text. Characters outside pool are skipped, so one
// call checks a single class of a mixed password; "aAa1" fails the lower-pool check on its second
// a.
bool NoRepeatIn(const QString& text, const QString& pool)
{
    QSet<QChar> seen;
    for (QChar c : text) {
        if (!pool.contains(c))
            continue;
        if (seen.contains(c))
            return false;
        seen.insert(c);
    }
    return true;
}

} // namespace

TEST(PasswordGeneratorTest, PoolsAreTheDocumentedCharacters)
{
    // 23 upper-case letters are 26 without I, O and S, and 24 lower-case are 26 without l and q.
    EXPECT_EQ(kUpper.size(), 23);
    EXPECT_EQ(kLower.size(), 24);
    EXPECT_EQ(kDigits.size(), 10);
    EXPECT_EQ(kSymbols.size(), 30);
    EXPECT_EQ(kMixed, kLower + kUpper);
    for (QChar excluded : QStringLiteral("IOSlq"))
        EXPECT_FALSE(kMixed.contains(excluded)) << char(excluded.unicode());
    // User names draw from all 26 letters, none excluded.
    EXPECT_EQ(QString::fromLatin1(kUserNamePool).size(), 26);
}

TEST(PasswordGeneratorTest, EachPatternHasExactClassCountsNoRepeatsAndReachesEveryPoolCharacter)
{
    // A fixed seed makes any failure repeat exactly.
    QRandomGenerator rng(20240601);
    // Upper, lower, digit and symbol counts for patterns 1 to 5. Their sums are the lengths 16,
    // 12, 8, 7 and 8.
    const int expected[5][4] = {{4, 4, 4, 4}, {3, 3, 3, 3}, {2, 2, 2, 2}, {2, 2, 2, 1}, {2, 3, 3, 0}};
    for (int pattern = 1; pattern <= 5; ++pattern) {
        const TPasswordPattern& p = PasswordPattern(pattern);
        EXPECT_EQ(p.Upper + p.Lower + p.Digits + p.Symbols, p.Length) << pattern;
        QSet<QChar> seen;
        QSet<QString> distinct;
        for (int draw = 0; draw < 3000; ++draw) {
            const QString pw = GeneratePasswordByPattern(pattern, rng);
            ASSERT_EQ(pw.size(), p.Length) << pattern << " " << S(pw);
            ASSERT_EQ(CountIn(pw, kUpper), expected[pattern - 1][0]) << S(pw);
            ASSERT_EQ(CountIn(pw, kLower), expected[pattern - 1][1]) << S(pw);
            ASSERT_EQ(CountIn(pw, kDigits), expected[pattern - 1][2]) << S(pw);
            ASSERT_EQ(CountIn(pw, kSymbols), expected[pattern - 1][3]) << S(pw);
            // Within one class the draws never repeat a character.
            for (const QString& pool : {kUpper, kLower, kDigits, kSymbols})
                ASSERT_TRUE(NoRepeatIn(pw, pool)) << S(pw);
            for (QChar c : pw)
                seen.insert(c);
            distinct.insert(pw);
        }
        // every character of every pool the pattern draws from, 0 included
        QString reachable;
        if (p.Upper)
            reachable += kUpper;
        if (p.Lower)
            reachable += kLower;
        if (p.Digits)
            reachable += kDigits;
        if (p.Symbols)
            reachable += kSymbols;
        for (QChar c : reachable)
            EXPECT_TRUE(seen.contains(c)) << "pattern " << pattern << " never drew " << char(c.unicode());
        EXPECT_EQ(seen.size(), reachable.size()) << pattern; // and nothing else (I, O, S, l, q never)
        // At most 9 of the 3000 draws may repeat an earlier password.
        EXPECT_GT(distinct.size(), 2990) << pattern;
    }
}

TEST(PasswordGeneratorTest, PatternPositionsAreShuffled)
{
    // the joined classes are permuted: the first character is of every class sometimes
    QRandomGenerator rng(7);
    QSet<int> firstClass;
    for (int i = 0; i < 400; ++i) {
        const QChar c = GeneratePasswordByPattern(1, rng).at(0);
        // Class of the first character: 0 upper, 1 lower, 2 digit, 3 symbol. All four must appear
        // in 400 draws of pattern 1.
        firstClass.insert(kUpper.contains(c) ? 0 : kLower.contains(c) ? 1 : kDigits.contains(c) ? 2 : 3);
    }
    EXPECT_EQ(firstClass.size(), 4);
}

TEST(PasswordGeneratorTest, GetPartGivesDistinctCharactersUpToTheAlphabet)
{
    QRandomGenerator rng(3);
    // A length above the alphabet is cut to its size, so 10 of "abc" gives 3. Zero, negative or an
    // empty alphabet give an empty part.
    const struct {
        const char* alphabet;
        int len;
        int expected;
    } cases[] = {{"abc", 2, 2}, {"abc", 3, 3}, {"abc", 10, 3}, {"abc", 0, 0}, {"abc", -4, 0}, {"", 5, 0}};
    for (const auto& c : cases) {
        const QString part = GetPart(QString::fromLatin1(c.alphabet), c.len, rng);
        EXPECT_EQ(part.size(), c.expected) << c.alphabet << " " << c.len;
        EXPECT_TRUE(NoRepeatIn(part, QString::fromLatin1(c.alphabet)));
    }
    // counts above a pool's size are capped
    EXPECT_EQ(GeneratePasswordWithCharCount(40, 0, 12, 0, rng).size(), 23 + 10);
}

TEST(PasswordGeneratorTest, RulesHoldOneOfEachEnforcedClassAndOnlyPoolCharacters)
{
    // The upper and lower switches only widen the pool and are not enforced. So 2 characters with
    // digits and symbols, or 1 with mixed letters alone, can be made.
    const struct {
        bool mixed, digit, signes, upper, lower;
        int length;
    } cases[] = {
        {true, true, true, false, false, 3},   {true, true, true, false, false, 16},
        {true, true, true, true, true, 24},    {false, true, true, false, false, 2},
        {true, false, false, false, false, 1}, {false, true, false, false, false, 7},
        {false, false, true, false, false, 8}, {false, true, false, true, false, 12},
        {false, false, true, false, true, 15}, {true, true, false, false, false, 256},
    };
    QRandomGenerator rng(99);
    for (const auto& c : cases) {
        // Every character the switched-on options allow; any other character fails the check
        // below.
        QString pool;
        if (c.digit)
            pool += kDigits;
        if (c.mixed)
            pool += kMixed;
        if (c.upper)
            pool += kUpper;
        if (c.lower)
            pool += kLower;
        if (c.signes)
            pool += kSymbols;
        for (int draw = 0; draw < 300; ++draw) {
            // The error starts non-empty so the test sees that success clears it.
            QString error = QStringLiteral("untouched");
            const QString pw = GeneratePasswordWithRules(c.length, c.mixed, c.digit, c.signes, c.upper, c.lower, rng, &error);
            ASSERT_TRUE(error.isEmpty()) << S(error);
            ASSERT_EQ(pw.size(), c.length);
            // Mixed letters, digits and symbols each appear at least once when switched on.
            ASSERT_TRUE(!c.digit || CountIn(pw, kDigits) >= 1) << S(pw);
            ASSERT_TRUE(!c.mixed || CountIn(pw, kMixed) >= 1) << S(pw);
            ASSERT_TRUE(!c.signes || CountIn(pw, kSymbols) >= 1) << S(pw);
            for (QChar ch : pw)
                ASSERT_TRUE(pool.contains(ch)) << S(pw);
        }
    }
}

TEST(PasswordGeneratorTest, RulesRefuseWhatCannotBeMadeWithAMessageAndNoPassword)
{
    // The upper- or lower-case pool alone counts as no kind, so 16 characters from either is
    // refused.
    const struct {
        const char* what;
        bool mixed, digit, signes, upper, lower;
        int length;
    } cases[] = {
        {"only the upper-case pool", false, false, false, true, false, 16},
        {"only the lower-case pool", false, false, false, false, true, 16},
        {"nothing on", false, false, false, false, false, 16},
        {"length 0", true, true, true, false, false, 0},
        {"negative length", false, true, false, false, false, -3},
        {"shorter than its classes", true, true, true, false, false, 2},
        {"one over the bound", false, true, false, false, false, kMaxPasswordLength + 1},
        {"two thousand million", true, true, true, false, false, 2000000000},
    };
    QRandomGenerator rng(5);
    for (const auto& c : cases) {
        QString error;
        const QString pw = GeneratePasswordWithRules(c.length, c.mixed, c.digit, c.signes, c.upper, c.lower, rng, &error);
        EXPECT_TRUE(pw.isEmpty()) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
        // The returned message is the one RulesRefusal gives for the same length and kinds.
        EXPECT_EQ(error, RulesRefusal(c.length, c.mixed, c.digit, c.signes)) << c.what;
    }
    // the words agree with the count
    EXPECT_EQ(RulesRefusal(-3, false, true, false), QStringLiteral("A password needs at least 1 character."));
    // Three kinds need three characters, so length 2 is refused with that count.
    EXPECT_EQ(RulesRefusal(2, true, true, true),
              QStringLiteral("A password with 3 kinds of characters needs at least 3 characters."));
}

TEST(PasswordGeneratorTest, RulesWithDigitsOnlyReachAllTenDigits)
{
    QRandomGenerator rng(11);
    QSet<QChar> seen;
    // 200 passwords of 8 digits give 1600 draws, enough to see all ten.
    for (int i = 0; i < 200; ++i)
        for (QChar c : GeneratePasswordWithRules(8, false, true, false, false, false, rng))
            seen.insert(c);
    EXPECT_EQ(seen.size(), 10);
    EXPECT_TRUE(seen.contains(QLatin1Char('0')));
}

TEST(PasswordGeneratorTest, UserNamesAreEightLettersFirstUpperEveryLetterReachable)
{
    QRandomGenerator rng(42);
    QSet<QChar> first, rest;
    for (int i = 0; i < 2000; ++i) {
        const QString name = GenerateUserName(rng);
        ASSERT_EQ(name.size(), 8);
        // The first letter is an ASCII capital and the other seven are a to z. All 26 letters must
        // appear in each group over 2000 names.
        ASSERT_TRUE(name.at(0).isUpper() && name.at(0).unicode() < 128) << S(name);
        first.insert(name.at(0));
        for (int k = 1; k < 8; ++k) {
            ASSERT_TRUE(name.at(k) >= QLatin1Char('a') && name.at(k) <= QLatin1Char('z')) << S(name);
            rest.insert(name.at(k));
        }
    }
    EXPECT_EQ(first.size(), 26);
    EXPECT_EQ(rest.size(), 26);
}

TEST(PasswordGeneratorTest, SeededGeneratorRepeatsAndTheSystemSourceIsTheDefault)
{
    QRandomGenerator a(1234), b(1234);
    // Equal seeds give equal output, for patterns and user names alike.
    EXPECT_EQ(GeneratePasswordByPattern(1, a), GeneratePasswordByPattern(1, b));
    EXPECT_EQ(GenerateUserName(a), GenerateUserName(b));

    // With no source set, the shared generator is the system one.
    EXPECT_EQ(&PasswordRandom(), QRandomGenerator::system());
    QRandomGenerator seeded(77), same(77);
    SetPasswordRandom(&seeded);
    EXPECT_EQ(&PasswordRandom(), &seeded);
    // The overload without a generator draws from the source set here, so it matches a fresh
    // generator with the same seed.
    const QString fromSet = GeneratePasswordWithRules(16, true, true, true, false, false);
    EXPECT_EQ(fromSet, GeneratePasswordWithRules(16, true, true, true, false, false, same));
    // nullptr restores the system source, so later code is not left with the seeded one.
    SetPasswordRandom(nullptr);
    EXPECT_EQ(&PasswordRandom(), QRandomGenerator::system());
    EXPECT_EQ(GeneratePasswordWithRules(16, true, true, true, false, false).size(), 16); // system source
}

TEST(PasswordGeneratorTest, RandomBelowStaysInRangeAndIsEven)
{
    QRandomGenerator rng(8);
    // n = 1 must give 0 every time, and 0xFFFFFFFF is the largest range.
    for (quint32 n : {1u, 2u, 3u, 10u, 47u, 131u, 0x80000001u, 0xFFFFFFFFu})
        for (int i = 0; i < 500; ++i)
            ASSERT_LT(RandomBelow(rng, n), n);
    // a range of three over many draws: each value near a third
    int counts[3] = {};
    // 30000 draws over 3 values, each count within 400 of 10000.
    for (int i = 0; i < 30000; ++i)
        ++counts[RandomBelow(rng, 3)];
    for (int c : counts)
        EXPECT_NEAR(c, 10000, 400);
    // a range of 3 * 2^30 + 1: the draws at or above it are thrown away, so
    // the results fall evenly in both halves (a plain modulo would put five
    // eighths of them into the low half)
    const quint32 big = 0xC0000001u;
    int low = 0;
    for (int i = 0; i < 20000; ++i)
        low += RandomBelow(rng, big) < big / 2 ? 1 : 0;
    EXPECT_NEAR(low, 10000, 400);
}
