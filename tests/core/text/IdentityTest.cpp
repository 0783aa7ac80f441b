#include "core/Identity.h"

#include <QSet>
#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(Identity, LengthAlphabetAndSpread)
{
    const QString alphabet = QString::fromLatin1(kIdentityAlphabet);
    ASSERT_EQ(alphabet, QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ012345678"));
    QSet<QString> seen;
    QHash<QChar, int> counts;
    constexpr int kIds = 2000;
    for (int i = 0; i < kIds; ++i) {
        const QString id = GenerateNewID();
        ASSERT_EQ(id.size(), 32);
        for (const QChar c : id) {
            ASSERT_TRUE(alphabet.contains(c)) << id.toStdString();
            ++counts[c];
        }
        EXPECT_FALSE(id.contains(QLatin1Char('9')));
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), kIds); // 35^32 possibilities: a repeat means a broken source
    // Every character is drawn, none overwhelmingly: 64000 draws, 1828 expected
    // each; the bounds are many standard deviations wide.
    EXPECT_EQ(counts.size(), 35);
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        EXPECT_GT(it.value(), 1500) << QString(it.key()).toStdString();
        EXPECT_LT(it.value(), 2200) << QString(it.key()).toStdString();
    }
}

} // namespace
} // namespace qm
