#include "ContentFixture.h"
#include "exchange/content/ContentSettings.h"
#include "exchange/content/FileDownloader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <memory>

using namespace qm;
using namespace qm::test;

namespace {

QByteArray Bytes(int size, char seed = 1)
{
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 7 + seed) & 0xFF);
    return b;
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// One run of a downloader, with what its events said.
struct TRun {
    QList<TDownloadableFile> Files;
    int Starts = 0;
    int FileStarts = 0;
    int FileFinishes = 0;
    int Finishes = 0;
    bool BusyInFinish = true;
    bool FinishAfterLastFileFinish = false;
};

class DownloaderTest : public TContentTest {
protected:
    QString Folder() const { return Home.Root() + QStringLiteral("/down"); }
    QString Url(const QString& path) const { return Server.Root() + path; }

    TRun Download(const QStringList& urls, const QString& folder = QString(),
                  const std::function<void(TFileDownloader&)>& onProgress = {})
    {
        TRun run;
        TFileDownloader d(urls, folder.isEmpty() ? Folder() : folder);
        d.OnStart = [&](TFileDownloader*, QList<TDownloadableFile>&) { ++run.Starts; };
        d.OnFileStart = [&](TFileDownloader*, QList<TDownloadableFile>&, int) { ++run.FileStarts; };
        d.OnFileFinish = [&](TFileDownloader*, QList<TDownloadableFile>&, int) { ++run.FileFinishes; };
        if (onProgress)
            d.OnFileProgress = [&](TFileDownloader* sender, QList<TDownloadableFile>&, int) { onProgress(*sender); };
        d.OnFinish = [&](TFileDownloader* sender, QList<TDownloadableFile>& files) {
            ++run.Finishes;
            run.BusyInFinish = sender->IsBusy();
            run.FinishAfterLastFileFinish = run.FileFinishes == urls.size();
            run.Files = files;
        };
        d.Start();
        EXPECT_TRUE(RunUntil([&] { return run.Finishes > 0 || !d.IsBusy(); }));
        if (run.Finishes == 0)
            run.Files = d.DownloadableFiles();
        EXPECT_TRUE(TDownloadSingleFileThread::WaitForAll(60000));
        return run;
    }
    int Gets(const QString& suffix) const
    {
        int n = 0;
        for (const auto& e : Server.LogFor(suffix))
            n += e.Method == QLatin1String("GET");
        return n;
    }
};

} // namespace

TEST_F(DownloaderTest, ACutTransferResumesEightBytesBeforeTheEndOfTheTemporaryFile)
{
    const QByteArray data = Bytes(300000);
    Server.PutFile(QStringLiteral("QMPartners/seasons/qmifull1.png"), data);
    const qint64 n = 100000;
    Server.SetCutAfter(n);
    const QString url = Url(QStringLiteral("QMPartners/seasons/qmifull1.png"));
    TRun first = Download({url});
    ASSERT_EQ(first.Files.size(), 1);
    EXPECT_EQ(first.Files[0].FinishStatus, fsConnectionAbort);
    EXPECT_EQ(QFileInfo(Folder() + QStringLiteral("/qmifull1.png.tmp")).size(), n);
    EXPECT_FALSE(QFileInfo::exists(Folder() + QStringLiteral("/qmifull1.png")));

    Server.SetCutAfter(-1);
    Server.ClearLog();
    TRun second = Download({url});
    ASSERT_EQ(second.Files.size(), 1);
    EXPECT_EQ(second.Files[0].FinishStatus, fsSuccess);
    EXPECT_EQ(second.Files[0].Path, Folder() + QStringLiteral("/qmifull1.png"));
    EXPECT_EQ(second.Files[0].Size, data.size());
    const auto gets = Server.LogFor(QStringLiteral("/qmifull1.png"));
    ASSERT_EQ(gets.size(), 2u); // HEAD, ranged GET
    EXPECT_EQ(gets[1].Range, QStringLiteral("bytes=%1-%2").arg(n - 8).arg(data.size() - 1));
    EXPECT_FALSE(gets[1].IfRange.isEmpty());
    EXPECT_EQ(ReadAll(second.Files[0].Path), data);
    EXPECT_FALSE(QFileInfo::exists(Folder() + QStringLiteral("/qmifull1.png.tmp")));
}

TEST_F(DownloaderTest, OutcomesTable)
{
    const QByteArray data = Bytes(5000);
    QByteArray junkTail = data.left(4996) + QByteArray(8, 'J'); // 5,004 bytes, the last 8 wrong
    const struct {
        const char* name;
        std::function<void(DownloaderTest&, const QString& folder, const QString& path)> prepare;
        QString (*urlName)();
        TFinishStatus status;
        qint64 tmpSizeAfter; // -1: no temporary file
        bool finalIdentical;
        int gets;
    } cases[] = {
        {"final file present",
         [](DownloaderTest&, const QString& folder, const QString&) { Write(folder + QStringLiteral("/f.png"), "old"); },
         [] { return QStringLiteral("f.png"); }, fsAlreadyExists, -1, false, 0},
        {"tmp of 5,009 bytes is not this file",
         [&](DownloaderTest&, const QString& folder, const QString&) {
             Write(folder + QStringLiteral("/f.png.tmp"), data + QByteArray(9, 'x'));
         },
         [] { return QStringLiteral("f.png"); }, fsFileNotTheSame, -1, false, 0},
        {"tmp of 5,008 bytes is complete",
         [&](DownloaderTest&, const QString& folder, const QString&) {
             Write(folder + QStringLiteral("/f.png.tmp"), data + QByteArray(8, 'x'));
         },
         [] { return QStringLiteral("f.png"); }, fsSuccess, -1, true, 0},
        {"tmp of 5,004 bytes fetches from byte 4,996",
         [&](DownloaderTest&, const QString& folder, const QString&) { Write(folder + QStringLiteral("/f.png.tmp"), junkTail); },
         [] { return QStringLiteral("f.png"); }, fsSuccess, -1, true, 1},
        {"Range ignored: the whole file again from byte 0",
         [&](DownloaderTest& t, const QString& folder, const QString&) {
             Write(folder + QStringLiteral("/f.png.tmp"), junkTail);
             t.Server.SetIgnoreRange(true);
         },
         [] { return QStringLiteral("f.png"); }, fsSuccess, -1, true, 1},
        {"500 on GET never becomes the file",
         [&](DownloaderTest& t, const QString&, const QString& path) { t.Server.SetStatusFor(path, 500, QStringLiteral("GET")); },
         [] { return QStringLiteral("f.png"); }, fsConnectionAbort, 0, false, 1},
        {"letter case from the listing", [](DownloaderTest&, const QString&, const QString&) {},
         [] { return QStringLiteral("F.PNG"); }, fsSuccess, -1, true, 1},
        {"listing missing", [](DownloaderTest& t, const QString&, const QString&) {
             t.Server.SetStatusFor(QStringLiteral("QMPartners/abc/123"), 404);
         },
         [] { return QStringLiteral("f.png"); }, fsNoConnection, -1, false, 0},
        {"name not listed", [](DownloaderTest&, const QString&, const QString&) {},
         [] { return QStringLiteral("other.png"); }, fsNoConnection, -1, false, 0},
        {"name with ..", [](DownloaderTest&, const QString&, const QString&) {},
         [] { return QStringLiteral("..%2Fx.png"); }, fsNoConnection, -1, false, 0},
        {"name ..", [](DownloaderTest&, const QString&, const QString&) {}, [] { return QStringLiteral(".."); },
         fsNoConnection, -1, false, 0},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = Folder() + QString::number(++i);
        const QString path = QStringLiteral("QMPartners/abc/123/f.png");
        Server.PutFile(path, data);
        c.prepare(*this, folder, path);
        Server.ClearLog();
        TRun run = Download({Url(QStringLiteral("QMPartners/abc/123/") + c.urlName())}, folder);
        ASSERT_EQ(run.Files.size(), 1);
        EXPECT_EQ(run.Files[0].FinishStatus, c.status);
        EXPECT_EQ(run.Finishes, 1);
        const QString tmp = folder + QStringLiteral("/f.png.tmp");
        if (c.tmpSizeAfter < 0)
            EXPECT_FALSE(QFileInfo::exists(tmp));
        else
            EXPECT_EQ(QFileInfo(tmp).size(), c.tmpSizeAfter);
        if (c.finalIdentical) {
            EXPECT_EQ(ReadAll(folder + QStringLiteral("/f.png")), data);
        }
        EXPECT_EQ(Gets(QStringLiteral("/f.png")), c.gets);
        EXPECT_EQ(run.FileStarts, c.status == fsSuccess || c.status == fsConnectionAbort ? 1 : 0);
        Server.SetIgnoreRange(false);
        Server.SetStatusFor(path, 0);
        Server.SetStatusFor(QStringLiteral("QMPartners/abc/123"), 0);
    }
    // A refused name asked nothing of the server at all.
    Server.ClearLog();
    Download({Url(QStringLiteral("QMPartners/abc/123/.."))}, Folder() + QStringLiteral("x"));
    EXPECT_TRUE(Server.Log().empty());
}

TEST_F(DownloaderTest, EmptyFileOnTheServerIsDoneWithoutAGet)
{
    Server.PutFile(QStringLiteral("QMPartners/seasons/empty.txt"), QByteArray());
    Server.ClearLog();
    TRun run = Download({Url(QStringLiteral("QMPartners/seasons/empty.txt"))});
    ASSERT_EQ(run.Files.size(), 1);
    EXPECT_EQ(run.Files[0].FinishStatus, fsSuccess);
    EXPECT_TRUE(QFileInfo::exists(Folder() + QStringLiteral("/empty.txt")));
    EXPECT_EQ(QFileInfo(Folder() + QStringLiteral("/empty.txt")).size(), 0);
    EXPECT_EQ(Gets(QStringLiteral("/empty.txt")), 0);
}

TEST_F(DownloaderTest, ChangedETagBetweenRunsStartsOver)
{
    QByteArray data = Bytes(200000);
    const QString path = QStringLiteral("QMPartners/seasons/qmifull2.png");
    Server.PutFile(path, data);
    Server.SetCutAfter(50000);
    TRun first = Download({Url(path)});
    ASSERT_EQ(first.Files[0].FinishStatus, fsConnectionAbort);
    // The file is replaced on the server (new bytes, new validator).
    data = Bytes(200000, 9);
    Server.PutFile(path, data);
    Server.RenewETag(path);
    Server.SetCutAfter(-1);
    Server.ClearLog();
    TRun second = Download({Url(path)});
    ASSERT_EQ(second.Files[0].FinishStatus, fsSuccess);
    EXPECT_EQ(ReadAll(second.Files[0].Path), data);
    const auto log = Server.LogFor(QStringLiteral("/qmifull2.png"));
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].Status, 200); // If-Range did not match: the whole file
}

TEST_F(DownloaderTest, StopWhileHeldEndsWithUserAbortAndKeepsTheTemporaryFile)
{
    const QByteArray data = Bytes(2 * 1024 * 1024);
    const QString path = QStringLiteral("QMPartners/seasons/big.png");
    Server.PutFile(path, data);
    Server.SetHoldAfter(600 * 1024);
    TRun run;
    bool stopped = false;
    TFileDownloader d({Url(path)}, Folder());
    d.OnFileProgress = [&](TFileDownloader* sender, QList<TDownloadableFile>& files, int index) {
        if (!stopped && files[index].Loaded >= 512 * 1024) {
            stopped = true;
            sender->Stop();
            EXPECT_FALSE(sender->IsBusy());
            Server.Release();
        }
    };
    d.OnFileFinish = [&](TFileDownloader*, QList<TDownloadableFile>& files, int index) {
        ++run.FileFinishes;
        run.Files = files;
        Q_UNUSED(index);
    };
    d.OnFinish = [&](TFileDownloader*, QList<TDownloadableFile>&) { ++run.Finishes; };
    d.Start();
    ASSERT_TRUE(RunUntil([&] { return run.FileFinishes > 0; }));
    EXPECT_EQ(run.Files[0].FinishStatus, fsUserAbort);
    EXPECT_EQ(run.Finishes, 0); // the run ended with Stop
    EXPECT_TRUE(TDownloadSingleFileThread::WaitForAll(60000));
    const qint64 kept = QFileInfo(Folder() + QStringLiteral("/big.png.tmp")).size();
    EXPECT_GE(kept, 512 * 1024);
    EXPECT_LT(kept, data.size());
}

TEST_F(DownloaderTest, AFolderThatCannotBeMadeEndsWithUnableSaveFile)
{
    Server.PutFile(QStringLiteral("QMPartners/seasons/a.png"), Bytes(100));
    Write(Home.Root() + QStringLiteral("/plainfile"), "x");
    TRun run = Download({Url(QStringLiteral("QMPartners/seasons/a.png"))}, Home.Root() + QStringLiteral("/plainfile/sub"));
    ASSERT_EQ(run.Files.size(), 1);
    EXPECT_EQ(run.Files[0].FinishStatus, fsUnableSaveFile);
    EXPECT_TRUE(run.Files[0].Path.isEmpty());
}

TEST_F(DownloaderTest, ThreeFilesOneFinishAfterTheLastFileAndNotBusyAnyMore)
{
    QStringList urls;
    for (int i = 1; i <= 3; ++i) {
        const QString path = QStringLiteral("QMPartners/seasons/qmifull%1.png").arg(i);
        Server.PutFile(path, Bytes(10000 * i, char(i)));
        urls << Url(path);
    }
    TRun run = Download(urls);
    EXPECT_EQ(run.Starts, 1);
    EXPECT_EQ(run.Finishes, 1);
    EXPECT_FALSE(run.BusyInFinish);
    EXPECT_TRUE(run.FinishAfterLastFileFinish);
    ASSERT_EQ(run.Files.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(run.Files[i].FinishStatus, fsSuccess);
        EXPECT_EQ(ReadAll(run.Files[i].Path), Bytes(10000 * (i + 1), char(i + 1)));
    }
}

TEST_F(DownloaderTest, AClosingOwnerFreesTheDownloaderMidRunAndNoEventReachesIt)
{
    const QString path = QStringLiteral("QMPartners/seasons/held.png");
    Server.PutFile(path, Bytes(1024 * 1024));
    Server.SetHoldAfter(100 * 1024);
    int events = 0;
    auto d = std::make_unique<TFileDownloader>(QStringList{Url(path)}, Folder());
    d->OnFileProgress = [&](TFileDownloader*, QList<TDownloadableFile>&, int) { ++events; };
    d->OnFileFinish = [&](TFileDownloader*, QList<TDownloadableFile>&, int) { ++events; };
    d->Start();
    ASSERT_TRUE(RunUntil([&] { return Server.IsHolding(); }));
    const int before = events;
    d.reset(); // the window closes
    Server.Release();
    EXPECT_TRUE(TDownloadSingleFileThread::WaitForAll(60000));
    QCoreApplication::processEvents();
    EXPECT_EQ(events, before);
}

TEST_F(DownloaderTest, SizesAboveTheBoundAreRefused)
{
    AppSettings::SetValue(QLatin1String(ContentSettings::MaxDownloadBytesKey), 1000);
    Server.PutFile(QStringLiteral("QMPartners/seasons/huge.png"), Bytes(1001));
    TRun run = Download({Url(QStringLiteral("QMPartners/seasons/huge.png"))});
    ASSERT_EQ(run.Files.size(), 1);
    EXPECT_EQ(run.Files[0].FinishStatus, fsNoConnection);
    EXPECT_EQ(Gets(QStringLiteral("/huge.png")), 0);
}
