/*
 * Checks how BuildLogArchive packs a log folder into a zip. For each row of a table it writes a
 * folder into a fresh temporary home and builds the archive with a line sink. It then compares the
 * archived names with what the system unzip lists, the progress lines with the file count, and the
 * compression method with zipinfo's report. An empty folder must give no archive at all.
 */
#include "TempHome.h"
#include "exchange/menu/LogArchive.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

using namespace qm;

namespace {

// Each log gets the same default content unless data is given; a failing ASSERT_TRUE here only
// leaves this helper, so the caller goes on.
void Write(const QString& dir, const QString& name, const QByteArray& data = "log line\r\r\n")
{
    QFile f(QDir(dir).filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// The entry names of an archive as the stock unzip lists them.
QStringList UnzipNames(const QString& zip)
{
    QProcess p;
    p.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), zip});
    // Waits up to 60 s; a missing unzip leaves the output empty, so the comparison fails instead
    // of hanging.
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Day i after a fixed start day, so names sort in day order and a larger i is a newer log.
QString DayName(int i) { return QDate(2026, 1, 1).addDays(i).toString(QStringLiteral("yyyy.MM.dd")) + QStringLiteral(".txt"); }

} // namespace

TEST(LogArchiveTest, LatestLogsTable)
{
    const struct {
        const char* Case;
        int Logs;
        bool OldZip;
        bool UpperTxt;
        int Expected; // entries
        int FirstDay; // day index of the first entry
    } cases[] = {
        {"thirty logs", 30, false, false, 11, 19},
        {"with an earlier log.zip", 30, true, false, 10, 20},
        {"five logs", 5, false, false, 5, 0},
        {"one log", 1, false, false, 1, 0},
        {"an upper-case .TXT is skipped", 5, false, true, 5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        test::TTempHome home;
        const QString dir = home.Root() + QStringLiteral("/QMLogs");
        QDir().mkpath(dir);
        for (int i = 0; i < c.Logs; ++i)
            Write(dir, DayName(i));
        if (c.OldZip)
            Write(dir, QStringLiteral("log.zip"), "old");
        if (c.UpperTxt)
            Write(dir, QStringLiteral("2025.01.01.TXT"));
        QStringList lines;
        const TLogArchiveResult r = BuildLogArchive(dir, [&](const QString& l) { lines << l; });
        // With 30 logs the newest 11 are kept, days 19 to 29; an old log.zip in the folder leaves
        // one entry fewer, days 20 to 29.
        ASSERT_EQ(r.Archived.size(), c.Expected);
        EXPECT_EQ(r.Archived.first(), DayName(c.FirstDay));
        // The zip's entry order must match Archived, oldest day first.
        EXPECT_EQ(UnzipNames(r.ZipPath), r.Archived);
        // Every file in the folder is counted, the skipped .TXT and the old zip too: five logs
        // plus the .TXT give Read 6 from 6 files.
        const int total = c.Logs + (c.OldZip ? 1 : 0) + (c.UpperTxt ? 1 : 0);
        EXPECT_EQ(lines.last(), total == 1 ? QStringLiteral("Read 1 from 1 file") : QStringLiteral("Read %1 from %1 files").arg(total));
        EXPECT_EQ(lines.size(), std::min(total, LogsToSend));
        if (c.Logs == 5 && !c.UpperTxt) {
            EXPECT_EQ(lines.last(), QStringLiteral("Read 5 from 5 files"));
        }
        // entries are deflated
        QProcess p;
        // zipinfo's method column shows defX for entries stored with deflate.
        p.start(QStringLiteral("zipinfo"), {r.ZipPath});
        p.waitForFinished(60000);
        EXPECT_TRUE(p.readAllStandardOutput().contains("defX")) << "not deflated";
    }
}

TEST(LogArchiveTest, EmptyFolderGivesNoArchive)
{
    test::TTempHome home;
    const QString dir = home.Root() + QStringLiteral("/QMLogs");
    QDir().mkpath(dir);
    // With no logs no path comes back and no log.zip is left behind.
    EXPECT_TRUE(BuildLogArchive(dir).ZipPath.isEmpty());
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/log.zip")));
}
