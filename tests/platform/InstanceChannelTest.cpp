// A second start hands a file to the running instance through the local
// socket beside the single-instance lock.
#include "TempHome.h"
#include "platform/InstanceChannel.h"
#include "platform/InstanceGuard.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace qm;

namespace {

// Sends from another thread while this one serves the channel's events (a
// guard against a hang, not a timing).
bool SendWhileServing(const QString& socket, const QString& path, QString* error = nullptr, int waitForListenerMs = 0,
                      const std::function<void()>& onceSending = {})
{
    std::atomic<bool> done{false};
    bool ok = false;
    std::thread sender([&] {
        ok = TInstanceChannel::Send(socket, path, error, waitForListenerMs);
        done = true;
    });
    if (onceSending)
        onceSending();
    QElapsedTimer guard;
    guard.start();
    while (!done && guard.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    sender.join();
    QCoreApplication::processEvents();
    return ok;
}

// A raw client of the channel, to play a misbehaving second start.
class TRawChannelClient {
public:
    explicit TRawChannelClient(const QString& socket)
    {
        FFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const QByteArray p = QFile::encodeName(socket);
        std::memcpy(addr.sun_path, p.constData(), size_t(p.size()));
        Connected = ::connect(FFd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0;
    }
    ~TRawChannelClient() { Close(); }
    void Write(const QByteArray& bytes) { ::send(FFd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL); }
    void Close()
    {
        if (FFd >= 0)
            ::close(FFd);
        FFd = -1;
    }
    bool Connected = false;

private:
    int FFd = -1;
};

void Serve()
{
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

class InstanceChannelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Runtime.isValid());
        ::chmod(QFile::encodeName(Runtime.path()).constData(), 0700);
        Socket = Runtime.path() + QStringLiteral("/QuillmereNew.socket");
        Channel.OnPath = [this](const QString& path) { Received << path; };
    }
    QTemporaryDir Runtime;
    QString Socket;
    TInstanceChannel Channel;
    QStringList Received;
};

} // namespace

TEST_F(InstanceChannelTest, PathsArriveWholeAndAreAnswered)
{
    QString error;
    ASSERT_TRUE(Channel.Listen(Socket, &error)) << error.toStdString();
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(Socket).constData(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 077, 0u); // this account alone
    const QStringList paths = {
        QStringLiteral("/home/ann/Documents/Quillmere/QMPics/230316120000.qmf"),
        QStringLiteral("/home/ann/Downloads/Mail (2).qid"),
        QStringLiteral("/home/ann/Überweisung/ØBank ✓.qid"),
        QStringLiteral("/") + QString(TInstanceChannel::MaxMessageBytes - 2, QLatin1Char('a')),
    };
    for (const QString& p : paths)
        EXPECT_TRUE(SendWhileServing(Socket, p, &error)) << error.toStdString();
    EXPECT_EQ(Received, paths);
    EXPECT_EQ(Channel.Refused(), 0);
    // too long for a path: refused by the sender itself
    EXPECT_FALSE(SendWhileServing(Socket, QStringLiteral("/") + QString(TInstanceChannel::MaxMessageBytes, QLatin1Char('a')), &error));
    EXPECT_EQ(Received.size(), paths.size());
}

TEST_F(InstanceChannelTest, NobodyListeningIsSaidAndALeftoverSocketIsReplaced)
{
    QString error;
    EXPECT_FALSE(TInstanceChannel::Send(Socket, QStringLiteral("/x.qid"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("does not answer"))) << error.toStdString();
    {
        TInstanceChannel ended;
        ASSERT_TRUE(ended.Listen(Socket));
    }
    // an instance that was killed leaves its socket file: the next one takes the place
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const QByteArray p = QFile::encodeName(Socket);
        std::memcpy(addr.sun_path, p.constData(), size_t(p.size()));
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)), 0);
        ::close(fd); // the file stays, nobody listens
    }
    EXPECT_FALSE(TInstanceChannel::Send(Socket, QStringLiteral("/x.qid"), &error));
    ASSERT_TRUE(Channel.Listen(Socket, &error)) << error.toStdString();
    EXPECT_TRUE(SendWhileServing(Socket, QStringLiteral("/x.qid")));
    EXPECT_EQ(Received, QStringList{QStringLiteral("/x.qid")});
    // something that is no socket is left alone
    TInstanceChannel other;
    const QString file = Runtime.path() + QStringLiteral("/plain");
    QFile(file).open(QIODevice::WriteOnly);
    EXPECT_FALSE(other.Listen(file, &error));
    EXPECT_TRUE(QFile::exists(file));
}

// Clients that send too much, end before the path is whole, or come while
// the channel is busy with as many as it serves, are turned away; the
// channel goes on serving.
TEST_F(InstanceChannelTest, MisbehavingClientsAreTurnedAway)
{
    ASSERT_TRUE(Channel.Listen(Socket));
    {
        TRawChannelClient flood(Socket);
        ASSERT_TRUE(flood.Connected);
        flood.Write(QByteArray(TInstanceChannel::MaxMessageBytes + 600, 'a'));
        Serve();
    }
    {
        TRawChannelClient cut(Socket);
        cut.Write(QByteArray("/half/a/path"));
        cut.Close();
        Serve();
    }
    EXPECT_EQ(Channel.Refused(), 2);
    std::vector<std::unique_ptr<TRawChannelClient>> idle;
    for (int i = 0; i < TInstanceChannel::MaxClients; ++i)
        idle.push_back(std::make_unique<TRawChannelClient>(Socket));
    Serve();
    QString error;
    EXPECT_FALSE(SendWhileServing(Socket, QStringLiteral("/busy.qmf"), &error));
    EXPECT_EQ(Channel.Refused(), 3);
    idle.clear(); // they give up
    Serve();
    EXPECT_TRUE(SendWhileServing(Socket, QStringLiteral("/now.qmf"), &error)) << error.toStdString();
    EXPECT_EQ(Received, QStringList{QStringLiteral("/now.qmf")});
}

// The socket lies beside the lock file, in the same private folder.
TEST_F(InstanceChannelTest, TheGuardNamesTheChannelBesideItsLock)
{
    qputenv("XDG_RUNTIME_DIR", Runtime.path().toUtf8());
    TInstanceGuard guard(QStringLiteral("QuillmereNew"));
    EXPECT_TRUE(guard.ChannelPath().isEmpty());
    ASSERT_TRUE(guard.Acquire());
    EXPECT_EQ(guard.ChannelPath(), guard.LockFilePath() + QStringLiteral(".socket"));
    EXPECT_EQ(guard.ChannelPath(), Socket);
}

TEST_F(InstanceChannelTest, ASecondStartWaitsForAnInstanceThatIsStillStarting)
{
    // the running instance holds the lock but listens only once its start is
    // done: the second start, begun before that, still hands its file over
    QString error;
    EXPECT_TRUE(SendWhileServing(Socket, QStringLiteral("/early.qid"), &error, TInstanceChannel::StartingInstanceWaitMs,
                                 [&] { ASSERT_TRUE(Channel.Listen(Socket)); }))
        << error.toStdString();
    EXPECT_EQ(Received, QStringList{QStringLiteral("/early.qid")});
}
