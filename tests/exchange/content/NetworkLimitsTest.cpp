// Every content request ends within its limits, whatever the peer does: a
// server that accepts and never answers, one that answers a byte a second,
// one that resets the connection. The limits are made short through the
// settings; the servers are real loopback sockets.
#include "ContentFixture.h"
#include "MisbehavingServer.h"
#include "core/AppSettings.h"
#include "exchange/content/ContentServer.h"
#include "exchange/content/ContentSettings.h"
#include "exchange/content/FileDownloader.h"
#include "exchange/content/NetLimits.h"
#include "exchange/content/PartnerEditor.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

using namespace qm;
using namespace qm::test;
using TServer = TMisbehavingServer;

namespace {

constexpr double kTotalSeconds = 3;

// Short limits: a connection within 1 s, at least 64 bytes a second over
// 1 s, 3 s for a whole exchange.
void UseShortLimits(long lowSpeedBytes = 64)
{
    AppSettings::SetValue(QLatin1String(NetLimits::ConnectSecondsKey), 1);
    AppSettings::SetValue(QLatin1String(NetLimits::LowSpeedBytesKey), qlonglong(lowSpeedBytes));
    AppSettings::SetValue(QLatin1String(NetLimits::LowSpeedSecondsKey), 1);
    AppSettings::SetValue(QLatin1String(NetLimits::PageSecondsKey), kTotalSeconds);
    AppSettings::SetValue(QLatin1String(NetLimits::TransferSecondsKey), kTotalSeconds);
}

void PointContentAt(const TServer& server)
{
    AppSettings::SetValue(QLatin1String(ContentSettings::HostKey), QStringLiteral("127.0.0.1:%1").arg(server.Port()));
    AppSettings::SetValue(QLatin1String(ContentSettings::SchemeKey), QStringLiteral("http"));
}

QString Root(const TServer& server) { return QStringLiteral("http://127.0.0.1:%1/").arg(server.Port()); }

// A generous ceiling for `requests` exchanges of at most the overall limit
// each: a routine that ignores its limits runs far past it.
qint64 CeilingMs(int requests) { return qint64(requests * kTotalSeconds * 1000) + 5000; }

const char* Name(TServer::TBehaviour b)
{
    switch (b) {
    case TServer::bSilent: return "silent";
    case TServer::bTrickle: return "one byte a second";
    case TServer::bReset: return "reset";
    case TServer::bAnswer: break;
    }
    return "answering";
}

const QByteArray kPage = TServer::HttpAnswer(200, QByteArray(4000, 'x'));

class NetworkLimitsTest : public TTempHomeTest {
protected:
    void SetUp() override { UseShortLimits(); }
    static bool RunUntil(const std::function<bool()>& done, int msecs = 60000)
    {
        QDeadlineTimer deadline(msecs);
        while (!done()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        }
        return true;
    }
};

} // namespace

// Each content routine fails, with an empty result, within its limits.
TEST_F(NetworkLimitsTest, ContentRoutinesFailWithinTheirLimits)
{
    const struct {
        const char* routine;
        int requests; // the most exchanges it makes (a plain try and the bracketed one)
        std::function<bool(const QString& root)> run; // true: it reported success
    } routines[] = {
        {"getURLContent", 2,
         [](const QString& root) {
             QString page;
             const bool ok = getURLContent(root + QStringLiteral("QMA/"), page);
             EXPECT_TRUE(ok || page.isEmpty());
             return ok;
         }},
        {"IsURLAvailable", 1, [](const QString& root) { return IsURLAvailable(root + QStringLiteral("QMPartners/")); }},
        {"getListOfFilesFromURL", 2,
         [](const QString& root) {
             return !getListOfFilesFromURL(root + QStringLiteral("QMPartners/seasons/"), {QStringLiteral("png")}).isEmpty();
         }},
        {"the partner code check", 4,
         [](const QString&) {
             return TPartnerEditor::CheckCodeOnServer(QStringLiteral("ABC123")) != TPartnerEditor::ccNoServer;
         }},
    };
    for (TServer::TBehaviour behaviour : {TServer::bSilent, TServer::bTrickle, TServer::bReset}) {
        TServer server(behaviour, kPage);
        ASSERT_TRUE(server.IsRunning());
        PointContentAt(server);
        for (const auto& r : routines) {
            QElapsedTimer clock;
            clock.start();
            EXPECT_FALSE(r.run(Root(server))) << r.routine << " / " << Name(behaviour);
            EXPECT_LT(clock.elapsed(), CeilingMs(r.requests)) << r.routine << " / " << Name(behaviour);
        }
        EXPECT_GT(server.Connections(), 0) << Name(behaviour);
    }
}

// A server that sends fast enough for the low-speed limit, but would take
// minutes for its answer, is still ended by the overall limit.
TEST_F(NetworkLimitsTest, TheOverallLimitEndsAnAnswerThatPassesTheLowSpeedLimit)
{
    TServer server([](const QByteArray&) {
        return TServer::TReply{TServer::bTrickle, TServer::HttpAnswer(200, QByteArray(100000, 'x')), 500};
    });
    QElapsedTimer clock;
    clock.start();
    QString page;
    EXPECT_FALSE(getURLContent(Root(server) + QStringLiteral("QMA/"), page));
    EXPECT_TRUE(page.isEmpty());
    EXPECT_LT(clock.elapsed(), CeilingMs(2));
}

// The downloader's three requests (listing, HEAD, GET) each end within the
// limits; the file ends with the status of the step that failed, and the
// temporary file of a failed transfer stays for a resume.
TEST_F(NetworkLimitsTest, TheDownloaderEndsEachStepWithinItsLimits)
{
    const QByteArray listing = TServer::HttpAnswer(200, "<a href=\"f.bin\">f.bin</a>");
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\nConnection: close\r\n\r\n";
    const QByteArray file = "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\nConnection: close\r\n\r\n" + QByteArray(5000, 'd');
    const struct {
        const char* step; // the request that misbehaves
        TFinishStatus expected;
    } steps[] = {
        {"GET /files ", fsNoConnection},
        {"HEAD ", fsNoConnection},
        {"GET /files/f.bin", fsConnectionAbort},
    };
    for (const auto& step : steps) {
        for (TServer::TBehaviour behaviour : {TServer::bSilent, TServer::bTrickle, TServer::bReset}) {
            const QByteArray bad = step.step;
            TServer server([&](const QByteArray& request) -> TServer::TReply {
                if (request.startsWith(bad))
                    return {behaviour, file};
                if (request.startsWith("HEAD "))
                    return {TServer::bAnswer, head};
                if (request.startsWith("GET /files "))
                    return {TServer::bAnswer, listing};
                return {TServer::bAnswer, file};
            });
            QTemporaryDir folder;
            TFileDownloader downloader;
            bool finished = false;
            downloader.OnFinish = [&](TFileDownloader*, QList<TDownloadableFile>&) { finished = true; };
            downloader.SetFileUrlsAndDirectories({Root(server) + QStringLiteral("files/f.bin")}, folder.path());
            QElapsedTimer clock;
            clock.start();
            downloader.Start();
            ASSERT_TRUE(RunUntil([&] { return finished; })) << step.step << " / " << Name(behaviour);
            EXPECT_LT(clock.elapsed(), CeilingMs(3)) << step.step << " / " << Name(behaviour);
            EXPECT_EQ(downloader.DownloadableFiles().at(0).FinishStatus, step.expected)
                << step.step << " / " << Name(behaviour);
            EXPECT_FALSE(QFile::exists(folder.path() + QStringLiteral("/f.bin")));
            if (step.expected == fsConnectionAbort) {
                EXPECT_TRUE(QFile::exists(folder.path() + QStringLiteral("/f.bin.tmp")));
            }
            EXPECT_TRUE(TDownloadSingleFileThread::WaitForAll(60000));
        }
    }
}

// The settings hold the limits; what cannot be read falls back to the
// defaults, and libcurl's own defaults (300 s to connect, no end to an
// answer) are never left in force.
TEST_F(NetworkLimitsTest, LimitsComeFromTheSettingsWithSensibleDefaults)
{
    for (const char* key : {NetLimits::ConnectSecondsKey, NetLimits::LowSpeedBytesKey, NetLimits::LowSpeedSecondsKey,
                            NetLimits::PageSecondsKey, NetLimits::TransferSecondsKey, NetLimits::MailSecondsKey})
        AppSettings::Remove(QLatin1String(key));
    const TNetLimits page = NetLimits::Page();
    EXPECT_EQ(page.ConnectMs, 5000);
    EXPECT_EQ(page.LowSpeedBytes, 64);
    EXPECT_EQ(page.LowSpeedSeconds, 10);
    EXPECT_EQ(page.TotalMs, 20000);
    EXPECT_EQ(NetLimits::Transfer().TotalMs, 120000);
    EXPECT_EQ(NetLimits::Mail().TotalMs, 30000);

    const struct {
        QVariant value;
        long expectedMs;
    } cases[] = {{QStringLiteral("2.5"), 2500}, {QStringLiteral("0"), 20000}, {QStringLiteral("-4"), 20000},
                 {QStringLiteral("soon"), 20000}, {QStringLiteral("inf"), 20000}, {QStringLiteral("0.0001"), 1}};
    for (const auto& c : cases) {
        AppSettings::SetValue(QLatin1String(NetLimits::PageSecondsKey), c.value);
        EXPECT_EQ(NetLimits::Page().TotalMs, c.expectedMs) << c.value.toString().toStdString();
    }
    AppSettings::SetValue(QLatin1String(NetLimits::LowSpeedSecondsKey), 0.2);
    EXPECT_EQ(NetLimits::Page().LowSpeedSeconds, 1); // libcurl counts whole seconds
}
