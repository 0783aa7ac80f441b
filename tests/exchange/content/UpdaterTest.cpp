/*
 * Drives TUpdater, and once TPartnerContentService, against local content servers and checks four
 * things afterwards: which paths were requested, which partner rows (TYPE_USER 0) stay in
 * SPLASHIMAGES, the download date in OPTIONS, and the day's log file. The fixture's Run starts one
 * refresh and pumps events until the finish callback fires. It then waits for the single-file
 * download threads, so every check reads a settled database. Most tests use the fixture's Server.
 * Others start a TMisbehavingServer to model silence, refused redirects or freeing the updater
 * mid-run.
 */
#include "ContentFixture.h"
#include "MisbehavingServer.h"
#include "PictureBytes.h"
#include "SqlRows.h"
#include "core/DailyBackup.h"
#include "core/LogFile.h"
#include "core/MainDM.h"
#include "exchange/content/ContentSettings.h"
#include "exchange/content/NetLimits.h"
#include "exchange/content/PartnerContentReaders.h"
#include "exchange/content/PartnerContentService.h"
#include "exchange/content/PartnerContentUrl.h"
#include "exchange/content/Updater.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTimer>
#include <atomic>

using namespace qm;
using namespace qm::test;

namespace {

// A valid PNG of the given size in one fixed colour; tests only use its size, as in the 40x20
// check at the end.
QByteArray Png(int w, int h) { return SolidPng(w, h, QColor(0x33, 0x66, 0x99)); }

class UpdaterTest : public TContentVaultTest {
protected:

    // One run to its end; gives the number of finish calls.
    int Run(const QStringList& codes)
    {
        // The updater lives only for this call, so each run starts from fresh state and sees the
        // settings as they are now.
        TUpdater updater;
        updater.SetPartnerCodes(codes);
        int finishes = 0;
        // The callback counts rather than flags, so a test can tell one finish from a repeated
        // one.
        updater.Start([&] { ++finishes; });
        // RunUntil pumps events until the predicate holds; finish is reached from the event loop,
        // not inside Start.
        EXPECT_TRUE(RunUntil([&] { return finishes > 0; }));
        // Waits up to 60 s for every download thread to end, so none still writes rows while the
        // test reads them.
        EXPECT_TRUE(TDownloadSingleFileThread::WaitForAll(60000));
        // Lets events those threads queued before ending run now, before the caller inspects rows.
        QCoreApplication::processEvents();
        return finishes;
    }
    void Store(const QString& code, const QString& name)
    {
        // The picture is one zero byte and the message is empty, so seeded rows differ only by
        // CODE and NAMEDATE.
        Db().Exec(QStringLiteral("INSERT INTO SPLASHIMAGES (IMG, TYPE_USER, CODE, NAMEDATE, MESSAGE) "
                                 "VALUES (X'00', 0, :C, :N, '')"),
                  {{QStringLiteral("C"), code}, {QStringLiteral("N"), name}});
    }
    QStringList Stored()
    {
        // Ordered by ID, which is insertion order; each row comes back as its columns joined by
        // '|', e.g. "season|qmifull1.png".
        return Rows(Db(), QStringLiteral("SELECT CODE, NAMEDATE FROM SPLASHIMAGES WHERE TYPE_USER = 0 ORDER BY ID"));
    }
    // Files are stored as each download ends, so their order is not fixed.
    QStringList StoredInAnyOrder()
    {
        QStringList rows = Stored();
        // Lexical order, so "season|qmifull1.png" sorts before "season|qmmtext1.txt" whichever
        // download finished first.
        rows.sort();
        return rows;
    }
    QString LastDate()
    {
        // With no row, value(0) gives an empty QString, as it also does for a cleared date.
        return Rows(Db(), QStringLiteral("SELECT LAST_DATE_SPLASHIMAGES_DOWNLOAD FROM OPTIONS")).value(0);
    }
    QStringList Paths(const QString& method)
    {
        QStringList paths;
        // Keeps the server's request order and only entries of the given HTTP method: GET covers
        // listings and downloads, HEAD the probes.
        for (const auto& e : Server.Log())
            if (e.Method == method)
                paths << e.Path;
        return paths;
    }
};

} // namespace

TEST_F(UpdaterTest, WithoutCodesOnlyTheSeasonFolderIsListedAndNewFilesAreStored)
{
    Server.PutFile(QStringLiteral("QMPartners/seasons/qmifull1.png"), Png(40, 20));
    Server.PutFile(QStringLiteral("QMPartners/seasons/qmmtext1.txt"), "Happy\nseason");
    Server.PutFile(QStringLiteral("QMPartners/seasons/qmitext1.png"), Png(4, 4));     // invalid name
    Server.PutFile(QStringLiteral("QMPartners/seasons/qmitemp010120x.png"), Png(4, 4)); // expired
    Server.PutFile(QStringLiteral("QMPartners/seasons/qmifull9.png"), "not a picture");
    // A partner folder that no code names; with an empty code list it must not even be listed.
    Server.PutFile(QStringLiteral("QMPartners/abc/123/qmifull1.png"), Png(4, 4));
    // Drops the requests made while the files were being placed, so only the run's own requests
    // count.
    Server.ClearLog();
    EXPECT_EQ(Run({}), 1);
    const QStringList gets = Paths(QStringLiteral("GET"));
    EXPECT_TRUE(gets.contains(QStringLiteral("/QMPartners/")));
    EXPECT_TRUE(gets.contains(QStringLiteral("/QMPartners/seasons/")));
    EXPECT_FALSE(gets.contains(QStringLiteral("/QMPartners/abc/123/")));
    EXPECT_FALSE(gets.contains(QStringLiteral("/QMPartners/seasons/qmitext1.png")));
    EXPECT_FALSE(gets.contains(QStringLiteral("/QMPartners/seasons/qmitemp010120x.png")));
    EXPECT_TRUE(gets.contains(QStringLiteral("/QMPartners/seasons/qmifull1.png")));
    // Files from the seasons folder are stored under the code "season"; the text file is stored
    // like a picture.
    EXPECT_EQ(StoredInAnyOrder(), (QStringList{QStringLiteral("season|qmifull1.png"), QStringLiteral("season|qmmtext1.txt")}));
    // The line break becomes CR LF and one is added at the end: "Happy\nseason" is stored as
    // "Happy\r\nseason\r\n".
    EXPECT_EQ(Rows(Db(), QStringLiteral("SELECT MESSAGE FROM SPLASHIMAGES WHERE NAMEDATE = 'qmmtext1.txt'")),
              QStringList{QStringLiteral("Happy\r\nseason\r\n")});
    // A successful run writes today's date as two-digit year, month and day separated by dots.
    EXPECT_EQ(LastDate(), QDate::currentDate().toString(QStringLiteral("yy.MM.dd")));
    // The folder that held the downloads is gone once the run ends.
    EXPECT_FALSE(QDir(TUpdater::DownloadRoot()).exists());

    // A second run fetches no stored file again; only the file that was refused
    // (it may have been mended on the server) is tried once more, and refused again.
    Server.ClearLog();
    EXPECT_EQ(Run({}), 1);
    const QString refused = QStringLiteral("/QMPartners/seasons/qmifull9.png");
    for (const QString& p : Paths(QStringLiteral("GET"))) {
        if (p != refused) {
            // Folder listings are still fetched; only file downloads other than the refused one
            // must be absent.
            EXPECT_FALSE(p.endsWith(QLatin1String(".png")) || p.endsWith(QLatin1String(".txt"))) << p.toStdString();
        }
    }
    // Exactly one HEAD, for the refused file, and none for the files already stored.
    EXPECT_EQ(Paths(QStringLiteral("HEAD")), QStringList{refused});
    EXPECT_EQ(StoredInAnyOrder(), (QStringList{QStringLiteral("season|qmifull1.png"), QStringLiteral("season|qmmtext1.txt")}));
}

TEST_F(UpdaterTest, StoredRowsFollowTheServerListing)
{
    Server.PutFile(QStringLiteral("QMPartners/abc/123/qmifull2.png"), Png(40, 20));
    // The seasons folder is listed but holds no content file.
    Server.PutFile(QStringLiteral("QMPartners/seasons/placeholder.htm"), "x");
    const struct {
        const char* code;
        const char* name;
        bool stays;
    } rows[] = {
        {"abc123", "qmifull1.png", false},       // no longer listed
        {"abc123", "qmilogo1.png", true},        // permanent
        {"abc123", "qmitemp010120x.png", false}, // expired
        {"abc123", "qmxfull1.png", false},       // invalid name
        {"abc123", "qmifull2.png", false},       // the earlier of two equal rows
        {"abc123", "qmifull2.png", true},
        {"season", "qmmtext_hi.txt", true},
    };
    // Rows are inserted in table order, so IDs rise in that order and Stored returns the survivors
    // in the same order.
    for (const auto& r : rows)
        Store(QString::fromLatin1(r.code), QString::fromLatin1(r.name));
    Server.ClearLog();
    EXPECT_EQ(Run({QStringLiteral("abc123")}), 1);
    QStringList expected;
    for (const auto& r : rows)
        if (r.stays)
            expected << QString::fromLatin1(r.code) + QLatin1Char('|') + QString::fromLatin1(r.name);
    // Of the two equal qmifull2.png rows, the later-inserted one remains.
    EXPECT_EQ(Stored(), expected);
    // The stored file was not fetched again.
    EXPECT_TRUE(Server.LogFor(QStringLiteral("/qmifull2.png")).empty());
}

TEST_F(UpdaterTest, AFolderWhoseListingFailsKeepsItsRows)
{
    Server.PutFile(QStringLiteral("QMPartners/abc/123/qmifull1.png"), Png(40, 20));
    Store(QStringLiteral("abc123"), QStringLiteral("qmifull1.png"));
    Store(QStringLiteral("abc123"), QStringLiteral("qmitemp010120x.png")); // expired all the same
    // The folder's listing answers 500, so its contents are unknown.
    Server.SetStatusFor(QStringLiteral("QMPartners/abc/123"), 500);
    EXPECT_EQ(Run({QStringLiteral("abc123")}), 1);
    // The unlisted file keeps its row, while the expired name goes regardless of the failed
    // listing.
    EXPECT_EQ(Stored(), QStringList{QStringLiteral("abc123|qmifull1.png")});
}

TEST_F(UpdaterTest, NoConnectionOrNoServerChangesNothingAndFinishesOnce)
{
    Db().Exec(QStringLiteral("UPDATE OPTIONS SET LAST_DATE_SPLASHIMAGES_DOWNLOAD = '20.01.01'"));
    // No connectivity host means no check can succeed; the run still finishes once and leaves the
    // date as it was.
    AppSettings::SetValue(QLatin1String(ContentSettings::ConnectivityHostKey), QString());
    EXPECT_EQ(Run({}), 1);
    EXPECT_EQ(LastDate(), QStringLiteral("20.01.01"));

    Server.UseForContent();
    // Port 1 on loopback normally refuses connections, so the content server cannot be reached.
    AppSettings::SetValue(QLatin1String(ContentSettings::HostKey), QStringLiteral("127.0.0.1:1"));
    EXPECT_EQ(Run({}), 1);
    // Unlike the first case, a failed attempt at the server clears the date, so the next start
    // refreshes again.
    EXPECT_EQ(LastDate(), QString()); // the refresh stays due
}

// A content server that accepts and never answers: Start returns at once
// (the caller, the UI thread, never waits for it), the window's events go on
// meanwhile, and the run gives up within the network limits, logs it and
// leaves the refresh due for the next start.
TEST_F(UpdaterTest, ASilentServerNeitherHoldsTheCallerNorChangesTheStoredContent)
{
    Db().Exec(QStringLiteral("UPDATE OPTIONS SET LAST_DATE_SPLASHIMAGES_DOWNLOAD = '20.01.01'"));
    Store(QStringLiteral("season"), QStringLiteral("qmifull1.png"));
    // Accepts connections and never sends a byte.
    test::TMisbehavingServer silent(test::TMisbehavingServer::bSilent);
    ASSERT_TRUE(silent.IsRunning());
    AppSettings::SetValue(QLatin1String(ContentSettings::HostKey), QStringLiteral("127.0.0.1:%1").arg(silent.Port()));
    AppSettings::SetValue(QLatin1String(ContentSettings::ConnectivityHostKey), QStringLiteral("127.0.0.1"));
    AppSettings::SetValue(QLatin1String(ContentSettings::ConnectivityPortKey), silent.Port());
    // With these limits of a few seconds, giving up comes quickly instead of after the usual
    // limits.
    AppSettings::SetValue(QLatin1String(NetLimits::LowSpeedSecondsKey), 1);
    AppSettings::SetValue(QLatin1String(NetLimits::PageSecondsKey), 2);

    TUpdater updater;
    int finishes = 0;
    updater.Start([&] { ++finishes; });
    EXPECT_TRUE(updater.IsRunning());
    EXPECT_EQ(finishes, 0); // Start came back while the server keeps silent
    bool ticked = false;
    // A zero-delay timer fires only if the event loop runs, which proves the window's events go on
    // during the run.
    QTimer::singleShot(0, [&] { ticked = true; });
    ASSERT_TRUE(RunUntil([&] { return ticked; })); // the UI thread's events run meanwhile
    ASSERT_TRUE(RunUntil([&] { return finishes > 0; }));
    EXPECT_EQ(finishes, 1);
    EXPECT_FALSE(updater.IsRunning());
    // The silent server was actually reached, so giving up is due to silence and not to a failed
    // connection.
    EXPECT_GE(silent.Connections(), 1);
    EXPECT_TRUE(updater.LastOutcome().startsWith(QStringLiteral("gave up"))) << updater.LastOutcome().toStdString();
    EXPECT_EQ(LastDate(), QString()); // due again at the next start
    EXPECT_EQ(Stored(), QStringList{QStringLiteral("season|qmifull1.png")});
    // The log file is named by date; today's file holds this run's lines.
    QFile log(LogFilePath(QDate::currentDate()));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("TUpdater.Finish: the partner content refresh gave up"));
}

// An address the client refuses, or a redirect to one, was never asked: the
// log names the reason (not a server that does not answer), and the
// refresh stays due. Here the root's and a file's redirects lead to plain
// http on another host.
TEST_F(UpdaterTest, ARefusedAddressOrRedirectIsLoggedWithItsReason)
{
    // Shared between the test body and the server's handler, so they are atomics.
    std::atomic<int> port{0};
    std::atomic<bool> moveRoot{false};
    test::TMisbehavingServer server([&port, &moveRoot](const QByteArray& head) {
        // The request line reads method, path and version separated by spaces; element 1 is the
        // path.
        const QByteArray path = head.split(' ').value(1);
        const QByteArray elsewhere = "http://0.0.0.0:" + QByteArray::number(port.load());
        const auto answer = [](int status, const QByteArray& body, const QByteArray& headers = {}) {
            return test::TMisbehavingServer::TReply{test::TMisbehavingServer::bAnswer,
                                                    test::TMisbehavingServer::HttpAnswer(status, body, headers)};
        };
        if (path == "/QMPartners/" && moveRoot)
            return answer(302, "moved", "Location: " + elsewhere + "/QMPartners/\r\n");
        if (path == "/QMPartners/")
            return answer(200, "partners");
        if (path == "/QMPartners/seasons/" || path == "/QMPartners/seasons")
            return answer(200, "<a href=\"qmifull1.png\">qmifull1.png</a></td><td align=\"right\">12-Jan-2020 10:23  </td>");
        if (path == "/QMPartners/seasons/qmifull1.png")
            return answer(302, "moved", "Location: " + elsewhere + "/qmifull1.png\r\n");
        return answer(404, "none");
    });
    ASSERT_TRUE(server.IsRunning());
    // The port is known only once the server runs, after the handler was built.
    port = server.Port();
    const QString here = QStringLiteral("127.0.0.1:%1").arg(server.Port());
    AppSettings::SetValue(QLatin1String(ContentSettings::ConnectivityHostKey), QStringLiteral("127.0.0.1"));
    AppSettings::SetValue(QLatin1String(ContentSettings::ConnectivityPortKey), server.Port());
    const QString refusedRoot = QStringLiteral("TUpdater.CheckHost: the address of the content server, or one it sent "
                                               "the request to, was refused: ");
    // The reason text the client logs for plain http to a host other than this machine.
    const QString elsewhere = QStringLiteral("refused: only https reaches a host that is not this machine");
    const struct {
        const char* What;
        QString Scheme, Host;
        bool MoveRoot;
        QStringList Logged;
    } cases[] = {
        {"a host setting that names no server", QStringLiteral("https"), QStringLiteral("localhost:8081@elsewhere"), false,
         {refusedRoot, QStringLiteral("QMPartners/: refused: not an address (")}},
        {"plain http to another host", QStringLiteral("http"), QStringLiteral("example.invalid"), false,
         {refusedRoot + QStringLiteral("http://example.invalid/QMPartners/: ") + elsewhere}},
        {"the root redirected to plain http on another host", QStringLiteral("http"), here, true,
         {refusedRoot, elsewhere + QStringLiteral(" (a redirect to http://0.0.0.0:%1/QMPartners/)").arg(server.Port())}},
        {"a file redirected to plain http on another host", QStringLiteral("http"), here, false,
         {QStringLiteral("TUpdater.OnFileFinish: http://%1/QMPartners/seasons/qmifull1.png did not come: ").arg(here) + elsewhere
          + QStringLiteral(" (a redirect to http://0.0.0.0:%1/qmifull1.png)").arg(server.Port())}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        // Removing the log first makes each case's checks see only its own run.
        QFile::remove(LogFilePath(QDate::currentDate()));
        AppSettings::SetValue(QLatin1String(ContentSettings::SchemeKey), c.Scheme);
        AppSettings::SetValue(QLatin1String(ContentSettings::HostKey), c.Host);
        // Chooses per case whether the root listing answers or redirects.
        moveRoot = c.MoveRoot;
        Run({});
        QFile log(LogFilePath(QDate::currentDate()));
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        const QString logged = QString::fromUtf8(log.readAll());
        for (const QString& text : c.Logged)
            EXPECT_TRUE(logged.contains(text)) << text.toStdString() << "\nin:\n" << logged.toStdString();
        // A refused address must not be reported as a server that does not answer.
        EXPECT_FALSE(logged.contains(QStringLiteral("does not answer"))) << logged.toStdString();
    }
    // No case stores a row, since each refusal stops before any file arrives.
    EXPECT_TRUE(Stored().isEmpty());
}

// Freeing the updater during a run that waits for the network does not wait
// for it; the lookup drops its connection at the next look at its switch
// (well before the 20 s limit of a page) and reaches nothing.
TEST_F(UpdaterTest, FreeingTheUpdaterDuringTheLookupDropsItsResult)
{
    test::TMisbehavingServer silent(test::TMisbehavingServer::bSilent);
    AppSettings::SetValue(QLatin1String(ContentSettings::HostKey), QStringLiteral("127.0.0.1:%1").arg(silent.Port()));
    AppSettings::SetValue(QLatin1String(ContentSettings::ConnectivityHostKey), QStringLiteral("127.0.0.1"));
    AppSettings::SetValue(QLatin1String(ContentSettings::ConnectivityPortKey), silent.Port());
    // limits far beyond the wait below: only the switch can end the request
    AppSettings::SetValue(QLatin1String(NetLimits::LowSpeedSecondsKey), 600);
    AppSettings::SetValue(QLatin1String(NetLimits::PageSecondsKey), 600);
    int finishes = 0;
    {
        TUpdater updater;
        updater.Start([&] { ++finishes; });
        // the connectivity check, then the request for the partner root
        ASSERT_TRUE(RunUntil([&] { return silent.Connections() >= 2; }));
    }
    // Both the check's connection and the root request must be closed from the client side within
    // 30 s; with limits of 600 s, only freeing the updater can do that.
    ASSERT_TRUE(RunUntil([&] { return silent.ClosedByClient() >= 2; }, 30000));
    QCoreApplication::processEvents();
    // A freed updater never calls finish.
    EXPECT_EQ(finishes, 0);
}

TEST_F(UpdaterTest, ADatabaseErrorStillFinishesOnce)
{
    Server.PutFile(QStringLiteral("QMPartners/seasons/qmifull1.png"), Png(40, 20));
    // Renaming the table makes the updater's database work fail.
    Db().Exec(QStringLiteral("ALTER TABLE SPLASHIMAGES RENAME TO SPLASHIMAGES_GONE"));
    EXPECT_EQ(Run({}), 1);
    QFile log(LogFilePath(QDate::currentDate()));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The failure is logged under the updater's Start, and the single finish still comes.
    EXPECT_TRUE(log.readAll().contains("TUpdater.Start error"));
}

TEST_F(UpdaterTest, TheServiceRotatesWhatTheUpdaterStored)
{
    Server.PutFile(QStringLiteral("QMPartners/abc/123/qmifull1.png"), Png(40, 20));
    // A partner with code abc123, so the service includes it among the partners it passes to the
    // update.
    Db().Exec(QStringLiteral("INSERT INTO PARTNERS (CODE, TXT, IMG1_INDEX, IMG2_INDEX, MSG_INDEX, KIND) "
                             "VALUES ('abc123', 'Acme', 0, 0, 0, 0)"));
    TPartnerContentService service;
    int finishes = 0;
    service.StartUpdate(service.GetPartnersFromDB(0), [&] { ++finishes; });
    ASSERT_TRUE(RunUntil([&] { return finishes > 0; }));
    EXPECT_EQ(finishes, 1);
    // The service reads the date the updater wrote.
    EXPECT_EQ(service.GetLastDateSplashimagesDownloadFromDB(), QDate::currentDate().toString(QStringLiteral("yy.MM.dd")));
    // An empty code gives the default picture; this call comes before the partner's.
    service.LoadAndRotateSplashImages(QString()); // the default picture
    // The upper-case code still finds the rows stored under abc123, and the 40x20 size shows the
    // downloaded picture is the one loaded.
    const TSplashContent c = service.LoadAndRotateSplashImages(QStringLiteral("ABC123"));
    EXPECT_EQ(c.SplashImage1.size(), QSize(40, 20));
}
