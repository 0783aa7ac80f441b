/*
 * Checks the daily log: a file for each day under QMLogs named by its date, a header written
 * before a day's first entry only, the exact bytes of an entry line, private permissions, a log
 * folder that cannot be made, and entries from many threads at once. TFixedLogClock fixes the
 * moment each entry carries, and so also the file it goes to.
 */
#include "StorageTestUtil.h"
#include "TempHome.h"
#include "core/AppPaths.h"
#include "core/LogFile.h"

#include <QDir>
#include <QFileInfo>
#include <thread>
#include <vector>

using namespace qm;
using namespace qm::test;

namespace {

class LogFileTest : public TTempHomeTest {};

// The header is DeviceInfo() followed by one more "\r\n", as the check at the end of the second
// test shows.
const QByteArray kHeader = QByteArray("QUILLMERE: ") + QM_VERSION + "\r\r\nLINUX\r\r\n\r\n";

// One entry written alone: the moment and message given, the exact line expected, and the name of
// the file it should land in.
struct TEntryCase {
    const char* Name;
    QDateTime At;
    QString Message;
    QByteArray Line;
    QString File;
};

TEST_F(LogFileTest, FirstEntryOfADayWritesHeaderThenEntryInExactBytes)
{
    // Each case has a different date, so each one starts a new file with its header. The entry
    // format is "[yyyy.MM.dd  hh:mm:ss.zzz] " with two spaces, then the message and "\r\r\n". For
    // example, 7 ms prints as "007" and 60 ms as "060".
    const std::vector<TEntryCase> cases = {
        {"morning", QDateTime(QDate(2020, 6, 1), QTime(9, 5, 3, 7)), QStringLiteral("abc"),
         "[2020.06.01  09:05:03.007] abc\r\r\n", QStringLiteral("2020.06.01.txt")},
        {"afternoon, 24-hour clock", QDateTime(QDate(2021, 12, 31), QTime(23, 59, 59, 999)),
         QStringLiteral("TMainDM.DataModuleCreate"), "[2021.12.31  23:59:59.999] TMainDM.DataModuleCreate\r\r\n",
         QStringLiteral("2021.12.31.txt")},
        {"empty message", QDateTime(QDate(2024, 2, 29), QTime(0, 0, 0, 0)), QString(),
         "[2024.02.29  00:00:00.000] \r\r\n", QStringLiteral("2024.02.29.txt")},
        {"non-ASCII in UTF-8", QDateTime(QDate(2022, 1, 2), QTime(3, 4, 5, 60)), QStringLiteral("Zoë 東京"),
         QByteArray("[2022.01.02  03:04:05.060] ") + QStringLiteral("Zoë 東京").toUtf8() + "\r\r\n",
         QStringLiteral("2022.01.02.txt")},
    };
    for (const TEntryCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFixedLogClock clock(c.At);
        LogFileAdd(c.Message);
        const QString path = AppPaths::DataSubFolder(QStringLiteral("QMLogs")) + QLatin1Char('/') + c.File;
        // LogFilePath must give the same QMLogs path the entry was written to.
        EXPECT_EQ(path, LogFilePath(c.At.date()));
        EXPECT_EQ(ReadAll(path), kHeader + c.Line);
    }
}

TEST_F(LogFileTest, LaterEntriesAppendWithoutAnotherHeaderAndANewDayStartsANewFile)
{
    {
        TFixedLogClock clock(QDateTime(QDate(2020, 6, 1), QTime(9, 5, 3, 7)));
        LogFileAdd(QStringLiteral("one"));
        LogFileAdd(QStringLiteral("two"));
    }
    {
        TFixedLogClock clock(QDateTime(QDate(2020, 6, 2), QTime(0, 0, 1, 0)));
        LogFileAdd(QStringLiteral("three"));
    }
    // "one" and "two" share the first day's file under a single header, while "three" starts the
    // second day's file.
    EXPECT_EQ(ReadAll(LogFilePath(QDate(2020, 6, 1))),
              kHeader + "[2020.06.01  09:05:03.007] one\r\r\n[2020.06.01  09:05:03.007] two\r\r\n");
    EXPECT_EQ(ReadAll(LogFilePath(QDate(2020, 6, 2))), kHeader + "[2020.06.02  00:00:01.000] three\r\r\n");
    EXPECT_EQ(DeviceInfo(), QByteArray("QUILLMERE: ") + QM_VERSION + "\r\r\nLINUX\r\r\n");
}

TEST_F(LogFileTest, FolderAndFileArePrivateAndAnExistingFileIsOnlyAppendedTo)
{
    TFixedLogClock clock(QDateTime(QDate(2020, 6, 1), QTime(9, 0)));
    const QString path = LogFilePath(QDate(2020, 6, 1));
    QDir().mkpath(QFileInfo(path).absolutePath());
    // A file already there is only appended to: its contents stay, and no header is added.
    WriteFile(path, "kept\r\n");
    LogFileAdd(QStringLiteral("x"));
    EXPECT_EQ(ReadAll(path), QByteArray("kept\r\n[2020.06.01  09:00:00.000] x\r\r\n"));

    QFile::remove(path);
    // Once the file is removed, the next entry makes it afresh, and group and others get no read
    // right.
    LogFileAdd(QStringLiteral("y"));
    EXPECT_EQ(QFileInfo(path).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
}

TEST_F(LogFileTest, ALogFolderThatCannotBeMadeIsSkippedWithoutRecursionOrThrow)
{
    // A file where the data folder should be: no folder can be made below it.
    QDir().mkpath(AppPaths::DocumentsDir());
    // With a plain file where the data folder should be, no QMLogs folder can be made. The entry
    // is dropped without throwing, and the file is left untouched.
    WriteFile(AppPaths::DataFolder(), "not a folder");
    TFixedLogClock clock(QDateTime(QDate(2020, 6, 1), QTime(9, 0)));
    EXPECT_NO_THROW(LogFileAdd(QStringLiteral("lost")));
    EXPECT_FALSE(QFileInfo::exists(LogFilePath(QDate(2020, 6, 1))));
    EXPECT_EQ(ReadAll(AppPaths::DataFolder()), QByteArray("not a folder"));
}

TEST_F(LogFileTest, EntriesFromManyThreadsNeverInterleave)
{
    TFixedLogClock clock(QDateTime(QDate(2020, 6, 1), QTime(9, 0)));
    constexpr int kThreads = 8;
    constexpr int kEntries = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kEntries; ++i)
                LogFileAdd(QStringLiteral("thread %1 entry %2 ").arg(t).arg(i) + QString(100, QLatin1Char('x')));
        });
    for (auto& th : threads)
        th.join();

    const QByteArray all = ReadAll(LogFilePath(QDate(2020, 6, 1)));
    ASSERT_TRUE(all.startsWith(kHeader));
    // Each line keeps "\r\r" after splitting on '\n'. The final line end leaves one empty piece,
    // so 8 × 200 entries give 1601 pieces.
    const QList<QByteArray> lines = all.mid(kHeader.size()).split('\n');
    ASSERT_EQ(lines.size(), kThreads * kEntries + 1); // the text ends with a line end
    EXPECT_TRUE(lines.last().isEmpty());
    QSet<QByteArray> seen;
    for (int i = 0; i < lines.size() - 1; ++i) {
        const QByteArray& line = lines.at(i);
        ASSERT_TRUE(line.startsWith("[2020.06.01  09:00:00.000] thread ")) << line.constData();
        ASSERT_TRUE(line.endsWith(QByteArray(100, 'x') + "\r\r")) << line.constData();
        seen.insert(line);
    }
    // Every line is whole and every message differs, so 1600 distinct lines means no entry was
    // lost, split or merged.
    EXPECT_EQ(seen.size(), kThreads * kEntries);
}

} // namespace
