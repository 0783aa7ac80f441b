// Clients that never finish their request, of this account and of another,
// and programs that try to take the endpoint's port: the owner is served
// at once, switching off and the program's exit do not wait for them, and
// the port stays ours on both loopback addresses.
#include "EndpointFixture.h"

#include "bridge/endpoint/LoopbackAddress.h"
#include "core/AppSettings.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace qm;
using namespace qm::test;

namespace {

// Connections that send the first byte of a head and then nothing.
std::vector<int> SlowClients(std::uint16_t port, int count, bool ipv6 = false)
{
    std::vector<int> fds;
    for (int i = 0; i < count; ++i) {
        const int fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const TLoopbackAddress address = LoopbackAddress(ipv6, port);
        const int rc = ::connect(fd, address.Get(), address.Length);
        EXPECT_EQ(rc, 0);
        ::send(fd, "P", 1, MSG_NOSIGNAL);
        fds.push_back(fd);
    }
    return fds;
}

// True when the endpoint closed the connection (waits for it generously).
bool ClosedByEndpoint(int fd)
{
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 20000) <= 0)
        return false;
    char b;
    return ::recv(fd, &b, 1, 0) <= 0;
}

// The prefix that runs a command as the user nobody; empty when this test
// cannot switch users.
QStringList AsNobody()
{
    const QString runuser = QStandardPaths::findExecutable(QStringLiteral("runuser"));
    if (::geteuid() != 0 || runuser.isEmpty() || !::getpwnam("nobody"))
        return {};
    return {runuser, QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--")};
}

// Runs a python3 script (as the prefix says) and gives its output.
QString Python(const QStringList& prefix, const QString& script, const QStringList& args)
{
    QProcess p;
    const QStringList command = prefix + QStringList{QStringLiteral("python3"), QStringLiteral("-c"), script} + args;
    p.start(command.first(), command.mid(1));
    if (!p.waitForFinished(60000))
        return QStringLiteral("no end");
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed() + QString::fromUtf8(p.readAllStandardError());
}

// Eight connections that each send one byte of a head, then wait for the
// endpoint to close them: prints how many it closed.
const QString kSlowScript = QStringLiteral(
    "import socket,sys\n"
    "port=int(sys.argv[1])\n"
    "cs=[socket.create_connection(('127.0.0.1',port),timeout=20) for _ in range(8)]\n"
    "closed=0\n"
    "for c in cs:\n"
    "  try:\n"
    "    c.send(b'P')\n"
    "  except OSError:\n"
    "    pass\n"
    "  try:\n"
    "    closed+= c.recv(1)==b''\n"
    "  except ConnectionResetError:\n"
    "    closed+=1\n"
    "  except socket.timeout:\n"
    "    pass\n"
    "print('closed',closed)\n");

// Tries to listen on the address and port; prints "bound" or the error.
const QString kSquatScript = QStringLiteral(
    "import socket,sys\n"
    "fam=socket.AF_INET6 if ':' in sys.argv[1] else socket.AF_INET\n"
    "s=socket.socket(fam,socket.SOCK_STREAM)\n"
    "s.setsockopt(socket.SOL_SOCKET,socket.SO_REUSEADDR,1)\n"
    "s.setsockopt(socket.SOL_SOCKET,socket.SO_REUSEPORT,1)\n"
    "try:\n"
    "  s.bind((sys.argv[1],int(sys.argv[2])))\n"
    "  s.listen(1)\n"
    "  print('bound')\n"
    "except OSError as e:\n"
    "  print('refused',e.errno)\n");

class SlowClientsTest : public TEndpointTest {
protected:
    void SetUp() override
    {
        TEndpointTest::SetUp();
        MakeMainWindow();
        // Read limits of a minute: whatever closes a slow client sooner is
        // not the read limit.
        AppSettings::SetValue(QLatin1String(THttpEndpoint::HeadTimeoutMsKey), 60000);
        AppSettings::SetValue(QLatin1String(THttpEndpoint::BodyTimeoutMsKey), 60000);
        Endpoint->SetActive(false);
        Endpoint->SetActive(true);
        ASSERT_TRUE(Endpoint->IsActive());
        Port = Endpoint->Port();
    }
    // The owner's request, answered within the second the extension may wait.
    void ExpectTheOwnerServedAtOnce()
    {
        QElapsedTimer t;
        t.start();
        const THttpReply r = Post(QStringLiteral(R"({"RequestType":"check-connection"})"));
        EXPECT_LT(t.elapsed(), 1000);
        EXPECT_EQ(r.Text, QStringLiteral("Quillmere Ready"));
    }
    // Hands the endpoint to the data module and runs its exit routine.
    qint64 ExitMs()
    {
        THttpEndpoint* endpoint = Endpoint.release();
        DM.SetHTTPServer(std::unique_ptr<IHttpEndpoint>(endpoint));
        QElapsedTimer t;
        t.start();
        DM.BeforeExit();
        const qint64 ms = t.elapsed();
        EXPECT_FALSE(endpoint->IsActive());
        return ms;
    }
};

} // namespace

TEST_F(SlowClientsTest, SlowClientsOfThisAccountHoldUpNeitherTheOwnerNorTheExit)
{
    std::vector<int> slow = SlowClients(Port, 8);
    if (Endpoint->ListensOnIPv6()) {
        const std::vector<int> more = SlowClients(Port, 8, true);
        slow.insert(slow.end(), more.begin(), more.end());
    }
    ExpectTheOwnerServedAtOnce();
    ExpectTheOwnerServedAtOnce();
    EXPECT_LT(ExitMs(), 3000);
    for (int fd : slow) {
        EXPECT_TRUE(ClosedByEndpoint(fd));
        ::close(fd);
    }
}

TEST_F(SlowClientsTest, SlowClientsOfAnotherAccountAreClosedAtOnce)
{
    const QStringList nobody = AsNobody();
    if (nobody.isEmpty())
        GTEST_SKIP() << "running a client as another user needs root, runuser and the user nobody";
    QProcess others;
    const QStringList command =
        nobody + QStringList{QStringLiteral("python3"), QStringLiteral("-c"), kSlowScript, QString::number(Port)};
    others.start(command.first(), command.mid(1));
    ASSERT_TRUE(others.waitForStarted(20000));
    ExpectTheOwnerServedAtOnce();
    ASSERT_TRUE(others.waitForFinished(60000));
    // Each was closed before the client's own 20 s wait ran out.
    EXPECT_EQ(QString::fromUtf8(others.readAllStandardOutput()).trimmed() + QString::fromUtf8(others.readAllStandardError()),
              QStringLiteral("closed 8"));
    ExpectTheOwnerServedAtOnce();
    EXPECT_LT(ExitMs(), 3000);
}

TEST_F(SlowClientsTest, NoOtherProgramCanListenOnTheEndpointsPort)
{
    const QString port = QString::number(Port);
    // Another program of this account, asking to share the port.
    EXPECT_TRUE(Python({}, kSquatScript, {QStringLiteral("127.0.0.1"), port}).startsWith(QLatin1String("refused")));
    if (Endpoint->ListensOnIPv6()) {
        EXPECT_TRUE(Python({}, kSquatScript, {QStringLiteral("::1"), port}).startsWith(QLatin1String("refused")));
    }
    const QStringList nobody = AsNobody();
    if (nobody.isEmpty())
        GTEST_SKIP() << "running a program as another user needs root, runuser and the user nobody";
    // Another account: [::1] is ours as well, so "localhost" reaches only us.
    EXPECT_TRUE(Python(nobody, kSquatScript, {QStringLiteral("127.0.0.1"), port}).startsWith(QLatin1String("refused")));
    if (Endpoint->ListensOnIPv6()) {
        EXPECT_TRUE(Python(nobody, kSquatScript, {QStringLiteral("::1"), port}).startsWith(QLatin1String("refused")));
    }
    ExpectTheOwnerServedAtOnce();
}
