#include "TempHome.h"
#include "TransferTestSupport.h"
#include "WakingBackend.h"
#include "core/ui/ManualUiClock.h"
#include "exchange/transfer/SendAnywhere.h"
#include "platform/transfer/RelayTransferBackend.h"
#include "platform/transfer/TransferRelay.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qm;
using namespace qm::test;

namespace {

const QString kApiKey = QStringLiteral("b7e01f4c2a9d58e6f3c1b0a47d92e5f8c6a3b1d0");

// One side: the wrapper over a relay client, with the codes it reported
// (runs of 12 counted once).
struct TPeer {
    TPeer(quint16 port, const QString& token)
    {
        TRelayClientOptions options;
        options.Port = port;
        Wrapper = std::make_unique<TSendAnywhere>(
            std::make_unique<TWakingBackend>(std::make_unique<TRelayTransferBackend>(options), Events));
        Wrapper->Init(kApiKey, token);
        Wrapper->OnListen = [this](int s, const QString&, const QString& path, const QString& key, quint64, quint64) {
            if (!(s == STATE_TRANSFERRING && !Codes.empty() && Codes.back() == STATE_TRANSFERRING))
                Codes.push_back(s);
            Path = path;
            Key = key;
        };
    }
    bool Finished() const
    {
        return !Codes.empty()
            && (Codes.back() == STATE_FINISHED_SUCCESS || Codes.back() == STATE_FINISHED_CANCEL
                || Codes.back() == STATE_FINISHED_ERROR);
    }
    TEventLog Events;
    std::unique_ptr<TSendAnywhere> Wrapper;
    std::vector<int> Codes;
    QString Path, Key;
};

// A user's home for qm-transfer-peer: its own settings (the relay's port,
// and its host when given), runtime folder and Documents.
QProcessEnvironment PeerEnvironment(const QString& home, quint16 port, const QString& host = {})
{
    QString settings = QStringLiteral("RelayPort=%1\nRelayIdleSeconds=5\n").arg(port);
    if (!host.isEmpty())
        settings += QStringLiteral("RelayHost=%1\n").arg(host);
    return TransferUserHome(home, settings);
}

// A file handed over between the qm-transfer-peer programs of two users'
// homes through the relay of the port (and host, when given): the key, each
// program's lines (runs of "STATE 12" once) and exit code, the receiver's
// folder.
struct THandOver {
    QString Key, Inbox;
    QStringList SenderLines, ReceiverLines;
    int SenderExit = -1, ReceiverExit = -1;
};

THandOver HandOver(const QString& homeA, const QString& homeB, const QByteArray& data, quint16 port,
                   const QString& host = {})
{
    const QString peer = BinaryDir() + QStringLiteral("/bin/qm-transfer-peer");
    THandOver h;
    const QProcessEnvironment senderHome = PeerEnvironment(homeA, port, host);
    QFile source(homeA + QStringLiteral("/Documents/pack.qmf"));
    if (!source.open(QIODevice::WriteOnly) || source.write(data) != data.size())
        return h;
    source.close();
    QProcess sender;
    sender.setProcessEnvironment(senderHome);
    sender.start(peer, {QStringLiteral("send"), source.fileName()});
    // Its lines up to its key.
    while (h.Key.isEmpty() && sender.waitForStarted() && sender.state() == QProcess::Running) {
        if (!sender.canReadLine() && !sender.waitForReadyRead(30000))
            break;
        while (sender.canReadLine()) {
            const QString line = QString::fromUtf8(sender.readLine()).trimmed();
            h.SenderLines << line;
            if (line.startsWith(QLatin1String("KEY ")))
                h.Key = line.mid(4);
        }
    }
    if (h.Key.isEmpty()) {
        sender.kill();
        sender.waitForFinished();
        h.SenderLines += QString::fromUtf8(sender.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return h;
    }
    h.Inbox = homeB + QStringLiteral("/Documents/received");
    QDir().mkpath(h.Inbox);
    QProcess receiver;
    receiver.setProcessEnvironment(PeerEnvironment(homeB, port, host));
    receiver.start(peer, {QStringLiteral("receive"), h.Key, h.Inbox});
    if (receiver.waitForFinished(60000))
        h.ReceiverExit = receiver.exitCode();
    if (sender.waitForFinished(60000))
        h.SenderExit = sender.exitCode();
    h.SenderLines += QString::fromUtf8(sender.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    h.SenderLines.removeDuplicates();
    h.ReceiverLines = QString::fromUtf8(receiver.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    h.ReceiverLines.removeDuplicates();
    return h;
}

} // namespace

TEST(TransferThroughRelayTest, TheWrapperReportsBothSidesOfATransferInOrder)
{
    test::TTempHome home;
    TManualUiClock clock;
    SetUiClock(&clock);
    TRelayOptions relayOptions;
    relayOptions.ApiKey = kApiKey;
    TTransferRelay relay(relayOptions);
    ASSERT_TRUE(relay.Start(0));

    const QString source = home.Root() + QStringLiteral("/backup 240101.s3db");
    const QByteArray data = RandomBytes(5 * 1024 * 1024 + 3);
    {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    const QString inbox = home.Documents() + QStringLiteral("/inbox");
    QDir().mkpath(inbox);

    TPeer sender(relay.Port(), home.Root() + QStringLiteral("/s.token"));
    TPeer receiver(relay.Port(), home.Root() + QStringLiteral("/r.token"));
    // The test waits for the back-ends' events first (they are in the
    // wrappers' lists by then), then lets the clock report them.
    auto pumpUntil = [&](const std::function<bool()>& done) {
        for (int tick = 0; tick < 10000 && !done(); ++tick)
            clock.Advance(10);
        return done();
    };

    sender.Wrapper->Send(source);
    sender.Wrapper->Start();
    ASSERT_TRUE(sender.Events.WaitFor(tePreparingUpdatedKey));
    ASSERT_TRUE(pumpUntil([&] { return !sender.Key.isEmpty(); }));

    receiver.Wrapper->Receive(sender.Key, inbox);
    receiver.Wrapper->Start();
    ASSERT_TRUE(receiver.Events.WaitFinished());
    ASSERT_TRUE(sender.Events.WaitFinished());
    ASSERT_TRUE(pumpUntil([&] { return sender.Finished() && receiver.Finished(); }));

    EXPECT_EQ(sender.Codes, (std::vector<int>{STATE_WAIT, STATE_PREPARING_UPDATED_KEY, STATE_TRANSFERRING,
                                              STATE_FINISHED_SUCCESS}));
    EXPECT_EQ(receiver.Codes, (std::vector<int>{STATE_WAIT, STATE_PREPARING_UPDATED_FILE_LIST, STATE_TRANSFERRING,
                                                STATE_FINISHED_SUCCESS}));
    EXPECT_EQ(receiver.Path, inbox + QStringLiteral("/backup 240101.s3db"));
    EXPECT_EQ(ReadFile(receiver.Path), data);
    EXPECT_FALSE(sender.Wrapper->IsPolling());
    SetUiClock(nullptr);
}

TEST(TransferThroughRelayTest, TwoProgramsHandAFileOverThroughARelayTheFirstOneStarts)
{
    const QString peer = BinaryDir() + QStringLiteral("/bin/qm-transfer-peer");
    ASSERT_TRUE(QFileInfo(peer).isExecutable()) << peer.toStdString();
    ASSERT_TRUE(QFileInfo(BinaryDir() + QStringLiteral("/bin/qm-transfer-relay")).isExecutable());
    const quint16 port = FreePort();

    // Two users' homes: their own settings, runtime folder and Documents.
    QTemporaryDir homeA, homeB;
    const QByteArray data = RandomBytes(2 * 1024 * 1024 + 5);
    const THandOver h = HandOver(homeA.path(), homeB.path(), data, port);
    ASSERT_EQ(h.Key.size(), 47) << h.SenderLines.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(h.ReceiverExit, 0) << h.ReceiverLines.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(h.SenderExit, 0) << h.SenderLines.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(h.SenderLines, (QStringList{QStringLiteral("STATE 13"), QStringLiteral("STATE 11"), QStringLiteral("KEY ") + h.Key,
                                          QStringLiteral("STATE 12"), QStringLiteral("STATE 1")}));
    EXPECT_EQ(h.ReceiverLines, (QStringList{QStringLiteral("STATE 13"), QStringLiteral("STATE 10"),
                                            QStringLiteral("FILE ") + h.Inbox + QStringLiteral("/pack.qmf"),
                                            QStringLiteral("STATE 12"), QStringLiteral("STATE 1")}));
    EXPECT_EQ(ReadFile(h.Inbox + QStringLiteral("/pack.qmf")), data);
    // Each program made its own token, private to its user.
    for (const QString& home : {homeA.path(), homeB.path()}) {
        const QFileInfo token(home + QStringLiteral("/Documents/Quillmere/QMSystem/sendanywhere.token"));
        EXPECT_TRUE(token.isFile()) << token.filePath().toStdString();
        EXPECT_EQ(token.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    }
}

// The relay's host in the settings, in any form of an address of this
// computer that the network client reads as one, with no relay running:
// the program starts the relay of this computer, where the host names it,
// and a file goes through it.
TEST(TransferThroughRelayTest, EveryFormOfThisComputersAddressStartsTheLocalRelay)
{
    ASSERT_TRUE(QFileInfo(BinaryDir() + QStringLiteral("/bin/qm-transfer-peer")).isExecutable());
    for (const char* host : {"127.1", "127.0.1", "2130706433", "0x7f.0.0.1", "localhost", "::1", "[::1]", "127.0.0.2"}) {
        SCOPED_TRACE(host);
        QTemporaryDir homeA, homeB;
        const QByteArray data = RandomBytes(100 * 1024 + 1);
        const THandOver h = HandOver(homeA.path(), homeB.path(), data, FreePort(), QString::fromLatin1(host));
        ASSERT_EQ(h.Key.size(), 47) << h.SenderLines.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(h.ReceiverExit, 0) << h.ReceiverLines.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(h.SenderExit, 0) << h.SenderLines.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(ReadFile(h.Inbox + QStringLiteral("/pack.qmf")), data);
    }
}

TEST(TransferThroughRelayTest, TheRelaysUsageNamesEveryOptionItTakes)
{
    const QString relay = BinaryDir() + QStringLiteral("/bin/qm-transfer-relay");
    ASSERT_TRUE(QFileInfo(relay).isExecutable());
    struct TRun {
        int code = -1;
        QString out, err;
    };
    auto run = [&](const QStringList& args) {
        QProcess p;
        p.start(relay, args);
        TRun r;
        if (p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit)
            r.code = p.exitCode();
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    };
    const TRun help = run({QStringLiteral("--help")});
    ASSERT_EQ(help.code, 0) << help.err.toStdString();
    EXPECT_TRUE(help.out.startsWith(QLatin1String("usage: qm-transfer-relay "))) << help.out.toStdString();
    EXPECT_TRUE(help.err.isEmpty());
    // It names the relay's limits too, as the relay has them.
    const TRelayOptions limits;
    for (const QString& named :
         {QStringLiteral("%1 for one installation").arg(limits.MaxOffersPerClient),
          QStringLiteral("%1 for one address, %2 in all").arg(limits.MaxOffersPerAddress).arg(limits.MaxOffers),
          QStringLiteral("at least %1 KiB a second").arg(limits.MinBytesPerSecond / 1024),
          QStringLiteral("%1 connections at once").arg(limits.MaxConnections)})
        EXPECT_TRUE(help.out.simplified().contains(named)) << named.toStdString();

    // Every option the usage names, with a value where it names one, is
    // taken: the --help after it is reached and ends the run well.
    QStringList named;
    const QRegularExpression option(QStringLiteral("(--[a-z-]+)( N| ADDRESS)?"));
    for (auto it = option.globalMatch(help.out); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (named.contains(m.captured(1)))
            continue;
        named << m.captured(1);
        QStringList args{m.captured(1)};
        if (m.captured(2) == QLatin1String(" N"))
            args << QStringLiteral("1");
        else if (m.captured(2) == QLatin1String(" ADDRESS"))
            args << QStringLiteral("127.0.0.1");
        const TRun r = run(args + QStringList{QStringLiteral("--help")});
        EXPECT_EQ(r.code, 0) << args.join(QLatin1Char(' ')).toStdString() << ": " << r.err.toStdString();
    }
    // Those are all it takes (the wrong-key options of earlier relays
    // among them, which do nothing).
    named.sort();
    EXPECT_EQ(named, (QStringList{QStringLiteral("--help"), QStringLiteral("--idle-seconds"),
                                  QStringLiteral("--key-lifetime-seconds"), QStringLiteral("--listen"),
                                  QStringLiteral("--port"), QStringLiteral("--quiet"),
                                  QStringLiteral("--wrong-key-seconds"), QStringLiteral("--wrong-keys")}));

    // Anything else, or an option without its value, ends with the usage
    // on the error output.
    for (const QStringList& args : {QStringList{QStringLiteral("--bogus")}, QStringList{QStringLiteral("-h")},
                                    QStringList{QStringLiteral("--port")}, QStringList{QStringLiteral("--port"), QStringLiteral("x")},
                                    QStringList{QStringLiteral("--wrong-keys"), QStringLiteral("0")}}) {
        const TRun r = run(args);
        EXPECT_EQ(r.code, 2) << args.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(r.err.startsWith(QLatin1String("usage: qm-transfer-relay "))) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
}
