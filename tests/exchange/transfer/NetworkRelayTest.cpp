// Files sent by key between computers of one network, each computer a
// network namespace of its own: the sender's and the receiver's, each with
// its own home folder, and the relay's, whose bridge joins them (a home
// network's switch). The relay's traffic is captured in its namespace the
// whole time. Making namespaces needs root (CI runs as root); elsewhere the
// test says why it is skipped.

#include "TempHome.h"
#include "TransferTestSupport.h"
#include "pictures/packs/FacePackWriter.h"
#include "platform/transfer/TransferCipher.h"
#include "platform/transfer/TransferKey.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <atomic>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <linux/if_packet.h>
#include <mutex>
#include <optional>
#include <net/ethernet.h>
#include <poll.h>
#include <sched.h>
#include <string_view>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <unordered_set>

using namespace qm;
using namespace qm::test;

namespace {

const QString kRelayAddress = QStringLiteral("10.77.0.1");
constexpr int kRelayPort = 19461;        // the relay of the transfers
constexpr int kShortLivedPort = 19462;   // a relay whose keys live one second
constexpr int kWrongKeys = 4;            // guesses from one computer (more than an earlier relay allowed it)

// Runs a command to its end; the exit code, or -1 when it did not run.
int Run(const QString& program, const QStringList& args, QString* output = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForStarted(10000))
        return -1;
    p.waitForFinished(30000);
    if (output)
        *output = QString::fromLocal8Bit(p.readAll()).trimmed();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Three namespaces: "a" and "b" (10.77.0.2 and .3) joined through veth
// pairs to the bridge "lan" of "r" (10.77.0.1).
class TNetworkLab {
public:
    ~TNetworkLab()
    {
        for (const QString& ns : FMade)
            Run(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("delete"), ns});
    }
    QString Ns(char which) const { return QStringLiteral("qmlab-%1-%2").arg(::getpid()).arg(QLatin1Char(which)); }

    // False, with the reason, when the namespaces cannot be made here.
    bool Make(QString* why)
    {
        if (::geteuid() != 0) {
            *why = QStringLiteral("making network namespaces needs root (ip netns add)");
            return false;
        }
        if (QStandardPaths::findExecutable(QStringLiteral("ip")).isEmpty()) {
            *why = QStringLiteral("iproute2's ip is not installed");
            return false;
        }
        QString out;
        for (const char n : {'a', 'b', 'r'}) {
            if (Run(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("add"), Ns(n)}, &out) != 0) {
                *why = QStringLiteral("ip netns add is not permitted here: ") + out;
                return false;
            }
            FMade << Ns(n);
        }
        const QString a = Ns('a'), b = Ns('b'), r = Ns('r');
        const QList<QStringList> steps = {
            {"-n", r, "link", "add", "lan", "type", "bridge"},
            {"-n", r, "link", "add", "ra", "type", "veth", "peer", "name", "eth0", "netns", a},
            {"-n", r, "link", "add", "rb", "type", "veth", "peer", "name", "eth0", "netns", b},
            {"-n", r, "link", "set", "ra", "master", "lan"},
            {"-n", r, "link", "set", "rb", "master", "lan"},
            {"-n", r, "addr", "add", kRelayAddress + "/24", "dev", "lan"},
            {"-n", a, "addr", "add", "10.77.0.2/24", "dev", "eth0"},
            {"-n", b, "addr", "add", "10.77.0.3/24", "dev", "eth0"},
            {"-n", r, "link", "set", "lan", "up"},
            {"-n", r, "link", "set", "ra", "up"},
            {"-n", r, "link", "set", "rb", "up"},
            {"-n", a, "link", "set", "eth0", "up"},
            {"-n", b, "link", "set", "eth0", "up"},
            {"-n", a, "link", "set", "lo", "up"},
            {"-n", b, "link", "set", "lo", "up"},
            {"-n", r, "link", "set", "lo", "up"},
        };
        for (const QStringList& step : steps) {
            if (Run(QStringLiteral("ip"), step, &out) != 0) {
                *why = QStringLiteral("ip %1 failed: %2").arg(step.join(QLatin1Char(' ')), out);
                return false;
            }
        }
        return true;
    }

private:
    QStringList FMade;
};

// Every frame of a namespace, read from a packet socket opened inside it
// on a thread of its own (a thread may enter another network namespace).
class TCapture {
public:
    bool Start(const QString& ns, QString* why)
    {
        const int nsFd = ::open(QFile::encodeName(QStringLiteral("/run/netns/") + ns).constData(), O_RDONLY | O_CLOEXEC);
        if (nsFd < 0) {
            *why = QStringLiteral("the namespace's file cannot be opened");
            return false;
        }
        std::promise<QString> opened;
        auto ready = opened.get_future();
        FThread = std::thread([this, nsFd, &opened] {
            QString error;
            if (::setns(nsFd, CLONE_NEWNET) != 0)
                error = QStringLiteral("setns failed");
            ::close(nsFd);
            const int s = error.isEmpty() ? ::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(ETH_P_ALL)) : -1;
            if (error.isEmpty() && s < 0)
                error = QStringLiteral("no packet socket");
            if (s >= 0) {
                const int buffer = 64 << 20;
                ::setsockopt(s, SOL_SOCKET, SO_RCVBUFFORCE, &buffer, sizeof(buffer));
            }
            opened.set_value(error);
            if (s < 0)
                return;
            std::vector<char> frame(1 << 18);
            for (;;) {
                pollfd p{s, POLLIN, 0};
                const bool stopping = FStop;
                if (::poll(&p, 1, stopping ? 0 : 50) <= 0) {
                    if (stopping)
                        break; // nothing more queued
                    continue;
                }
                const ssize_t n = ::recv(s, frame.data(), frame.size(), MSG_TRUNC);
                if (n <= 0)
                    continue;
                std::lock_guard<std::mutex> lock(FMutex);
                if (size_t(n) > frame.size())
                    ++FCut;
                FBytes.append(frame.data(), std::min(size_t(n), frame.size()));
                ++FFrames;
            }
            tpacket_stats stats{};
            socklen_t length = sizeof(stats);
            if (::getsockopt(s, SOL_PACKET, PACKET_STATISTICS, &stats, &length) == 0)
                FDropped = stats.tp_drops;
            ::close(s);
        });
        *why = ready.get();
        return why->isEmpty();
    }
    void Stop()
    {
        FStop = true;
        if (FThread.joinable())
            FThread.join();
    }
    ~TCapture() { Stop(); }

    std::string Bytes() const { return FBytes; }
    int Frames() const { return FFrames; }
    int Cut() const { return FCut; }
    unsigned Dropped() const { return FDropped; }

private:
    std::thread FThread;
    std::atomic<bool> FStop{false};
    std::mutex FMutex;
    std::string FBytes;
    int FFrames = 0;
    int FCut = 0;
    unsigned FDropped = 0;
};

// One computer's user: a home folder with the settings that name the relay.
struct TUser {
    TUser(const QString& root, int relayPort)
        : Home(root)
        , Inbox(root + QStringLiteral("/Documents/Quillmere/QMPics"))
        , Env(TransferUserHome(root, QStringLiteral("RelayHost=%1\nRelayPort=%2\n").arg(kRelayAddress).arg(relayPort)))
    {
        QDir().mkpath(Inbox);
    }
    QProcessEnvironment Environment() const { return Env; }
    QStringList Received() const { return QDir(Inbox).entryList(QDir::Files | QDir::Hidden); }
    QString Home, Inbox;
    QProcessEnvironment Env;
};

// A program run inside a namespace, its output read line by line.
class TInNamespace {
public:
    TInNamespace(const QString& ns, const QProcessEnvironment& env, const QString& program, const QStringList& args)
    {
        FProcess.setProcessEnvironment(env);
        FProcess.start(QStringLiteral("ip"), QStringList{QStringLiteral("netns"), QStringLiteral("exec"), ns, program} + args);
    }
    ~TInNamespace()
    {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.terminate();
            if (!FProcess.waitForFinished(5000))
                FProcess.kill();
            FProcess.waitForFinished(5000);
        }
    }
    // Waits (bounded) for a line that starts with the prefix; its rest.
    std::optional<QString> WaitFor(const QString& prefix)
    {
        for (;;) {
            while (FProcess.canReadLine()) {
                const QString line = QString::fromUtf8(FProcess.readLine()).trimmed();
                FLines << line;
                if (line.startsWith(prefix))
                    return line.mid(prefix.size());
            }
            if (FProcess.state() == QProcess::NotRunning || !FProcess.waitForReadyRead(30000))
                return std::nullopt;
        }
    }
    // Waits (bounded) for the end; the exit code.
    int Finish()
    {
        FProcess.waitForFinished(60000);
        for (const QString& line : QString::fromUtf8(FProcess.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            FLines << line.trimmed();
        return FProcess.exitStatus() == QProcess::NormalExit ? FProcess.exitCode() : -1;
    }
    QStringList Lines() const { return FLines; }
    QString Errors() { return QString::fromUtf8(FProcess.readAllStandardError()); }

private:
    QProcess FProcess;
    QStringList FLines;
};

QString Bin(const char* name) { return BinaryDir() + QStringLiteral("/bin/") + QLatin1String(name); }

// A face pack of pictures that do not compress: its bytes can only cross
// the network as they are, or sealed.
QString MakeFacePack(const QString& path)
{
    TFacePackWriter writer(TPackKind::pkFaces, QDateTime(QDate(2024, 1, 1), QTime(12, 0)), path);
    EXPECT_TRUE(writer.Open());
    for (int i = 0; i < 24; ++i) {
        QImage face(71, 71, QImage::Format_RGB32);
        for (int y = 0; y < face.height(); ++y)
            for (int x = 0; x < face.width(); ++x)
                face.setPixel(x, y, QRandomGenerator::global()->generate() | 0xFF000000u);
        EXPECT_TRUE(writer.Add(i + 1, QStringLiteral("WME"), face));
    }
    EXPECT_TRUE(writer.Close());
    return writer.Path();
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The bytes a sender uploads for the file under the key.
QByteArray SealedUnderKey(const QString& key, const QByteArray& file)
{
    TTransferCipher cipher(TransferKey::Parse(key));
    QByteArray out;
    const quint64 size = quint64(file.size());
    const quint64 chunks = TTransferCipher::ChunkCount(size);
    std::vector<char> sealed(TTransferCipher::SealedChunkBytes);
    for (quint64 i = 0; i < chunks; ++i) {
        const size_t n = TTransferCipher::PlainChunkBytes(size, i);
        EXPECT_TRUE(cipher.SealChunk(i, i + 1 == chunks, file.constData() + i * TTransferCipher::ChunkBytes, n,
                                     sealed.data()));
        out.append(sealed.data(), qsizetype(n + TTransferCipher::TagBytes));
    }
    return out;
}

// Whether any run of 16 bytes of the file stands in the capture.
bool HoldsAPieceOf(const std::string& capture, const QByteArray& file)
{
    constexpr size_t kRun = 16;
    std::unordered_set<std::string_view> pieces;
    const std::string_view whole(file.constData(), size_t(file.size()));
    for (size_t i = 0; i + kRun <= whole.size(); ++i)
        pieces.insert(whole.substr(i, kRun));
    const std::string_view seen(capture);
    for (size_t i = 0; i + kRun <= seen.size(); ++i)
        if (pieces.count(seen.substr(i, kRun)))
            return true;
    return false;
}

} // namespace

TEST(NetworkRelayTest, AFacePackCrossesTheNetworkSealedAndWrongExpiredOrUsedKeysGetNothing)
{
    ASSERT_TRUE(QFileInfo(Bin("qm-transfer-peer")).isExecutable());
    ASSERT_TRUE(QFileInfo(Bin("qm-transfer-relay")).isExecutable());
    TNetworkLab lab;
    QString why;
    if (!lab.Make(&why))
        GTEST_SKIP() << why.toStdString();
    TCapture capture;
    ASSERT_TRUE(capture.Start(lab.Ns('r'), &why)) << why.toStdString();

    QTemporaryDir root;
    const TUser relayUser(root.path() + QStringLiteral("/relay"), kRelayPort);
    const TUser sender(root.path() + QStringLiteral("/a"), kRelayPort);
    const TUser receiver(root.path() + QStringLiteral("/b"), kRelayPort);
    const TUser shortSender(root.path() + QStringLiteral("/a2"), kShortLivedPort);
    const TUser shortReceiver(root.path() + QStringLiteral("/b2"), kShortLivedPort);

    // The relay listens on its address of the network, as the README says
    // (with the wrong-key options of an earlier relay's service, which it
    // still takes).
    TInNamespace relay(lab.Ns('r'), relayUser.Environment(), Bin("qm-transfer-relay"),
                       {QStringLiteral("--listen"), kRelayAddress, QStringLiteral("--port"), QString::number(kRelayPort),
                        QStringLiteral("--idle-seconds"), QStringLiteral("0"), QStringLiteral("--wrong-keys"),
                        QString::number(kWrongKeys), QStringLiteral("--wrong-key-seconds"), QStringLiteral("3600")});
    ASSERT_TRUE(relay.WaitFor(QStringLiteral("qm-transfer-relay: serving on"))) << relay.Errors().toStdString();
    TInNamespace shortLived(lab.Ns('r'), relayUser.Environment(), Bin("qm-transfer-relay"),
                            {QStringLiteral("--listen"), kRelayAddress, QStringLiteral("--port"),
                             QString::number(kShortLivedPort), QStringLiteral("--idle-seconds"), QStringLiteral("0"),
                             QStringLiteral("--key-lifetime-seconds"), QStringLiteral("1")});
    ASSERT_TRUE(shortLived.WaitFor(QStringLiteral("qm-transfer-relay: serving on")));

    auto receive = [&](const TUser& user, char ns, const QString& key, QStringList* lines = nullptr) {
        TInNamespace peer(lab.Ns(ns), user.Environment(), Bin("qm-transfer-peer"),
                          {QStringLiteral("receive"), key, user.Inbox});
        const int code = peer.Finish();
        if (lines)
            *lines = peer.Lines();
        return code;
    };

    // A face pack from the sender's computer arrives whole on the receiver's.
    const QString pack = MakeFacePack(sender.Home + QStringLiteral("/Documents/Quillmere/QMPics/faces 240101.qmf"));
    const QByteArray packBytes = ReadAll(pack);
    ASSERT_GT(packBytes.size(), 200 * 1024);
    TInNamespace send(lab.Ns('a'), sender.Environment(), Bin("qm-transfer-peer"), {QStringLiteral("send"), pack});
    const std::optional<QString> key = send.WaitFor(QStringLiteral("KEY "));
    ASSERT_TRUE(key) << send.Lines().join(QLatin1Char('|')).toStdString() << send.Errors().toStdString();
    ASSERT_FALSE(TransferKey::Parse(*key).isEmpty()) << key->toStdString();
    QStringList lines;
    EXPECT_EQ(receive(receiver, 'b', *key, &lines), 0) << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(send.Finish(), 0) << send.Lines().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(receiver.Received(), QStringList{QStringLiteral("faces 240101.qmf")});
    EXPECT_EQ(ReadAll(receiver.Inbox + QStringLiteral("/faces 240101.qmf")), packBytes);

    // Used, never offered, expired: the key gets nothing.
    const struct {
        const char* name;
        QString key;
    } nothing[] = {
        {"used", *key},
        {"never offered", TransferKey::Grouped(TransferKey::New())},
    };
    for (const auto& c : nothing) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(receive(receiver, 'b', c.key, &lines), 3);
        EXPECT_TRUE(lines.contains(QStringLiteral("STATE 6"))) << lines.join(QLatin1Char('|')).toStdString();
    }
    {
        // The relay lets an unclaimed key expire, however long its sender waits.
        TInNamespace waiting(lab.Ns('a'), shortSender.Environment(), Bin("qm-transfer-peer"), {QStringLiteral("send"), pack});
        const std::optional<QString> expiring = waiting.WaitFor(QStringLiteral("KEY "));
        ASSERT_TRUE(expiring);
        EXPECT_TRUE(waiting.WaitFor(QStringLiteral("STATE 5"))) << waiting.Lines().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(waiting.Finish(), 3);
        EXPECT_EQ(receive(shortReceiver, 'b', *expiring, &lines), 3);
        EXPECT_TRUE(lines.contains(QStringLiteral("STATE 6"))) << lines.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(shortReceiver.Received().isEmpty());
    }
    EXPECT_EQ(receiver.Received(), QStringList{QStringLiteral("faces 240101.qmf")});

    // Guesses from the receiver's computer are each a wrong key, no more:
    // the right key from that computer still gets its file.
    for (int i = 2; i < 2 + kWrongKeys; ++i) // two wrong keys came from there above
        EXPECT_EQ(receive(receiver, 'b', TransferKey::New(), &lines), 3) << i;
    EXPECT_TRUE(lines.contains(QStringLiteral("STATE 6")));
    const QString small = sender.Home + QStringLiteral("/Documents/note.qmf");
    {
        QFile f(small);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("a small file from the sender's computer");
    }
    TInNamespace sendSmall(lab.Ns('a'), sender.Environment(), Bin("qm-transfer-peer"), {QStringLiteral("send"), small});
    const std::optional<QString> smallKey = sendSmall.WaitFor(QStringLiteral("KEY "));
    ASSERT_TRUE(smallKey);
    EXPECT_EQ(receive(receiver, 'b', *smallKey, &lines), 0) << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(sendSmall.Finish(), 0);
    EXPECT_EQ(ReadAll(receiver.Inbox + QStringLiteral("/note.qmf")), ReadAll(small));

    // What crossed the relay's network: the sealed bytes went through it, and
    // not one run of 16 bytes of the pack, nor its name, nor a key.
    capture.Stop();
    const std::string seen = capture.Bytes();
    EXPECT_EQ(capture.Dropped(), 0u);
    EXPECT_EQ(capture.Cut(), 0);
    EXPECT_GT(seen.size(), size_t(packBytes.size()));
    EXPECT_NE(seen.find("PUT /offers/"), std::string::npos);
    // (what the relay may see did cross, where the capture found it: the
    // offer's id and the pack sealed under the key)
    EXPECT_NE(seen.find(TTransferCipher(TransferKey::Parse(*key)).RelayId()), std::string::npos);
    EXPECT_TRUE(HoldsAPieceOf(seen, SealedUnderKey(*key, packBytes)));
    EXPECT_FALSE(HoldsAPieceOf(seen, packBytes));
    EXPECT_FALSE(HoldsAPieceOf(seen, ReadAll(small)));
    for (const QString& secret : {QStringLiteral("faces 240101"), *key, TransferKey::Parse(*key), *smallKey,
                                  TransferKey::Parse(*smallKey), QStringLiteral("note.qmf")})
        EXPECT_EQ(seen.find(secret.toStdString()), std::string::npos) << secret.toStdString();
}
