#include "platform/transfer/TransferKey.h"

#include <QSet>
#include <vector>
#include <gtest/gtest.h>

using namespace qm;

namespace {

// A key whose 40th digit is its check digit.
QString KeyOf(const QString& first39) { return first39 + QString::number(TransferKey::CheckDigit(first39)); }

} // namespace

TEST(TransferKeyTest, DammCheckDigitOfKnownRuns)
{
    const struct {
        const char* digits;
        int check;
    } cases[] = {{"572", 4}, {"", 0}, {"5724", 0}, {"0", 0}, {"1", 3}, {"12a", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(TransferKey::CheckDigit(QString::fromLatin1(c.digits)), c.check) << c.digits;
}

TEST(TransferKeyTest, NewKeysAreFortyDigitsThatParseAndDiffer)
{
    QSet<QString> seen;
    int digitCounts[10] = {};
    for (int i = 0; i < 200; ++i) {
        const QString key = TransferKey::New();
        ASSERT_EQ(key.size(), TransferKey::Digits);
        EXPECT_EQ(TransferKey::Parse(key), key);
        EXPECT_EQ(TransferKey::Parse(TransferKey::Grouped(key)), key);
        seen.insert(key);
        for (int d = 0; d < TransferKey::Digits - 1; ++d)
            ++digitCounts[key[d].unicode() - '0'];
    }
    EXPECT_EQ(seen.size(), 200);
    // Every digit is drawn (7800 draws, 780 expected each).
    for (int d = 0; d < 10; ++d)
        EXPECT_GT(digitCounts[d], 500) << d;
}

// Each digit stands for as many words of the source: the six words at the
// top of the range, which would favour 0 to 5, are drawn again.
TEST(TransferKeyTest, ADigitIsDrawnWithoutBias)
{
    const struct {
        std::vector<quint32> words; // the source's words, in order
        int digit;
        size_t drawn; // of them
    } cases[] = {
        {{0}, 0, 1},
        {{9}, 9, 1},
        {{10}, 0, 1},
        {{4294967289u}, 9, 1},                         // the last word kept
        {{4294967290u, 7}, 7, 2},                      // the first word put aside
        {{4294967295u, 4294967290u, 4294967293u, 123}, 3, 4},
    };
    for (const auto& c : cases) {
        size_t next = 0;
        const int digit = TransferKey::UnbiasedDigit([&] { return c.words.at(next++); });
        EXPECT_EQ(digit, c.digit) << c.words.front();
        EXPECT_EQ(next, c.drawn) << c.words.front();
    }
}

TEST(TransferKeyTest, ShownInGroupsOfFiveAndTypedWithBlanksOrDashes)
{
    const QString key = KeyOf(QStringLiteral("123456789012345678901234567890123456789"));
    const QString grouped = TransferKey::Grouped(key);
    EXPECT_EQ(grouped, QStringLiteral("12345 67890 12345 67890 12345 67890 12345 6789") + key.right(1));
    const struct {
        QString typed;
        bool accepted;
    } cases[] = {
        {grouped, true},
        {QString(grouped).replace(QLatin1Char(' '), QLatin1Char('-')), true},
        {QStringLiteral("  ") + key + QStringLiteral("\n"), true},
        {grouped.left(24) + QLatin1Char('\n') + grouped.mid(24), true},
        {key.left(39), false},                      // a digit short
        {key + QLatin1Char('0'), false},            // one too many
        {key.left(20) + QLatin1Char('x') + key.mid(20), false},
        {key.left(20) + QChar(0x0663) + key.mid(21), false}, // an Arabic-Indic digit is not one of ours
        {QString(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TransferKey::Parse(c.typed), c.accepted ? key : QString()) << c.typed.toStdString();
}

TEST(TransferKeyTest, EveryWrongDigitAndEverySwapOfNeighboursIsCaught)
{
    const QString key = TransferKey::New();
    int tried = 0;
    for (int i = 0; i < key.size(); ++i) {
        for (char d = '0'; d <= '9'; ++d) {
            if (key[i] == QLatin1Char(d))
                continue;
            QString typo = key;
            typo[i] = QLatin1Char(d);
            EXPECT_TRUE(TransferKey::Parse(typo).isEmpty()) << typo.toStdString();
            ++tried;
        }
        if (i + 1 < key.size() && key[i] != key[i + 1]) {
            QString swapped = key;
            std::swap(swapped[i], swapped[i + 1]);
            EXPECT_TRUE(TransferKey::Parse(swapped).isEmpty()) << swapped.toStdString();
        }
    }
    EXPECT_EQ(tried, 40 * 9);
}
