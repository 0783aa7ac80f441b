// The write-ahead log read by its own format from crafted files: whatever
// page numbers and database sizes its frames hold, the reader's memory is
// bounded by the file (it runs under an allocation budget figured from the
// file's size, which the old reader, sizing a table by the largest page
// number and copying it at every commit, overran by gigabytes), and what it
// reads is what SQLite would replay.
#include "AllocationBudget.h"
#include "CraftedLogs.h"
#include "core/db/WriteAheadLog.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace qm;

namespace {

constexpr quint32 kPageSize = 512;
constexpr qint64 kFrameSize = 24 + kPageSize;

// What the reader may take in all: 64 bytes for each frame the file has
// room for, and four frames besides (its buffers).
std::size_t BudgetFor(qint64 fileSize)
{
    return std::size_t(64 * ((fileSize - 32) / kFrameSize) + 4 * kFrameSize);
}

class WriteAheadLogTest : public ::testing::Test {
protected:
    QString Write(const QByteArray& bytes)
    {
        const QString path = FDir.filePath(QStringLiteral("user.s3db-wal"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        EXPECT_EQ(f.write(bytes), bytes.size());
        return path;
    }
    // The log read under its budget.
    WriteAheadLog::TContents ReadWithin(const QString& log)
    {
        test::TAllocationBudget budget(BudgetFor(QFileInfo(log).size()));
        WriteAheadLog::TContents contents;
        EXPECT_NO_THROW(contents = WriteAheadLog::Read(log));
        EXPECT_EQ(budget.Refused(), 0u) << "the reader asked for more than its budget of " << BudgetFor(QFileInfo(log).size());
        return contents;
    }
    QString Target() const { return FDir.filePath(QStringLiteral("rebuilt.s3db")); }

    QTemporaryDir FDir;
};

} // namespace

// One frame, of page numbers 1, 2^28, 2^31 and 2^32-1, ending a transaction
// that gives the database 1, 2^28, 2^31 or 2^32-1 pages, or none; and a
// frame of page 0, which ends the log. Only a log of page 1 in a database of
// one page is whole; the others are read as holding part of a database
// (or none), which nothing is rebuilt from.
TEST_F(WriteAheadLogTest, AnyPageNumberAndDatabaseSizeIsReadWithinTheFile)
{
    const quint32 numbers[] = {1, 1u << 28, 1u << 31, 0xffffffffu};
    for (const quint32 page : numbers) {
        for (const quint32 commit : {0u, 1u, 1u << 28, 1u << 31, 0xffffffffu}) {
            SCOPED_TRACE(testing::Message() << "page " << page << ", database size " << commit);
            const QString log = Write(test::CraftLog(kPageSize, {{page, commit}}));
            const WriteAheadLog::TContents c = ReadWithin(log);
            EXPECT_TRUE(c.Error.isEmpty());
            EXPECT_TRUE(c.HasHeader);
            EXPECT_EQ(c.ValidFrames, 1);
            EXPECT_EQ(c.CommitFrame, commit ? 1 : 0);
            EXPECT_EQ(c.DatabasePages, commit);
            EXPECT_EQ(c.PagesHeld, commit && page <= commit ? 1u : 0u);
            EXPECT_EQ(c.FirstPageMissing, !commit ? 0u : page != 1 ? 1u : commit > 1 ? 2u : 0u);
            EXPECT_EQ(c.IsWhole(), page == 1 && commit == 1);
            if (c.IsWhole())
                continue;
            test::TAllocationBudget budget(BudgetFor(QFileInfo(log).size()));
            EXPECT_FALSE(WriteAheadLog::Rebuild(log, Target()).isEmpty());
            EXPECT_EQ(budget.Refused(), 0u);
            EXPECT_FALSE(QFile::exists(Target()));
        }
    }
    const WriteAheadLog::TContents zero = ReadWithin(Write(test::CraftLog(kPageSize, {{0, 1}, {1, 1}})));
    EXPECT_TRUE(zero.HasHeader);
    EXPECT_EQ(zero.ValidFrames, 0);
    EXPECT_FALSE(zero.HoldsCommits());
}

// Thousands of frames that each end a transaction: of one page far out (the
// old reader copied a table of every page number up to it at each of them),
// and of pages 1, 2, 3... each growing the database by one, which is whole
// and rebuilt page for page. A page that a later transaction cuts off is no
// part of the database.
TEST_F(WriteAheadLogTest, ThousandsOfCommitFramesAreReadWithinTheFile)
{
    constexpr quint32 kFrames = 4000;
    std::vector<test::TLogFrame> far, growing;
    for (quint32 i = 1; i <= kFrames; ++i) {
        far.push_back({16000000, 16000000, QByteArray(8, char(i))});
        growing.push_back({i, i, QByteArray::number(i)});
    }
    const WriteAheadLog::TContents f = ReadWithin(Write(test::CraftLog(kPageSize, far)));
    EXPECT_EQ(f.ValidFrames, kFrames);
    EXPECT_EQ(f.CommitFrame, kFrames);
    EXPECT_EQ(f.DatabasePages, 16000000u);
    EXPECT_EQ(f.PagesHeld, 1u);
    EXPECT_EQ(f.FirstPageMissing, 1u);
    EXPECT_FALSE(f.IsWhole());

    const QString log = Write(test::CraftLog(kPageSize, growing));
    const WriteAheadLog::TContents g = ReadWithin(log);
    EXPECT_EQ(g.CommitFrame, kFrames);
    EXPECT_EQ(g.DatabasePages, kFrames);
    EXPECT_EQ(g.PagesHeld, kFrames);
    EXPECT_EQ(g.FirstPageMissing, 0u);
    ASSERT_TRUE(g.IsWhole());
    {
        test::TAllocationBudget budget(BudgetFor(QFileInfo(log).size()));
        EXPECT_EQ(WriteAheadLog::Rebuild(log, Target()), QString());
        EXPECT_EQ(budget.Refused(), 0u);
    }
    QFile rebuilt(Target());
    ASSERT_TRUE(rebuilt.open(QIODevice::ReadOnly));
    const QByteArray bytes = rebuilt.readAll();
    ASSERT_EQ(bytes.size(), qsizetype(kFrames) * kPageSize);
    for (const quint32 page : {1u, 2u, 1234u, kFrames})
        EXPECT_EQ(bytes.mid(qsizetype(page - 1) * kPageSize, 8), QByteArray::number(page).leftJustified(8, '\0'));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(Target()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u) << "the owner's alone";

    // Page 3 written, then a transaction that leaves the database 2 pages:
    // pages 1 and 2 are the database, whole.
    QFile::remove(Target());
    const QString cutLog = Write(test::CraftLog(kPageSize, {{3, 0, "three"}, {1, 0, "one"}, {2, 2, "two"}}));
    const WriteAheadLog::TContents cut = ReadWithin(cutLog);
    EXPECT_TRUE(cut.IsWhole());
    EXPECT_EQ(cut.DatabasePages, 2u);
    EXPECT_EQ(WriteAheadLog::Rebuild(cutLog, Target()), QString());
    EXPECT_EQ(QFileInfo(Target()).size(), 2 * kPageSize);
}
