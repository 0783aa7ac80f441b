#include "core/Identity.h"

#include <QSet>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Identities are drawn from random bytes fetched a block at a time: a child
// made by fork must not hand out the identities its parent hands out next
// from the same block.
TEST(Identity, AForkedChildDrawsItsOwn)
{
    (void)GenerateNewID(); // the block is fetched and partly used
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const QByteArray id = GenerateNewID().toLatin1();
        const bool written = write(fds[1], id.constData(), size_t(id.size())) == id.size();
        _exit(written ? 0 : 1);
    }
    close(fds[1]);
    const QString parentNext = GenerateNewID();
    char buffer[kIdentityLength] = {};
    ssize_t got = 0;
    while (got < kIdentityLength) {
        const ssize_t n = read(fds[0], buffer + got, size_t(kIdentityLength - got));
        if (n <= 0)
            break;
        got += n;
    }
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(got, kIdentityLength);
    EXPECT_NE(QString::fromLatin1(buffer, kIdentityLength), parentNext);
}

} // namespace
} // namespace qm
