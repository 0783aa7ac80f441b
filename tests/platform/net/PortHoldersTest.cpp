#include "platform/net/PortHolders.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

using namespace qm;

namespace {

const char* const kHeading4 =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";
const char* const kHeading6 = "  sl  local_address                         remote_address                        st "
                              "tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";

// A /proc of our own making: the socket tables and a few processes with
// links to their sockets.
class FakeProc {
public:
    QString Root() const { return FDir.path(); }
    void Tables(const QByteArray& tcp, const QByteArray& tcp6) const
    {
        QDir().mkpath(Root() + QStringLiteral("/net"));
        Write(QStringLiteral("/net/tcp"), kHeading4 + tcp);
        Write(QStringLiteral("/net/tcp6"), kHeading6 + tcp6);
    }
    // A process with its name; sockets: the inodes its fd folder links to
    // (none: a folder this user may not read, as another account's).
    void Process(int pid, const QByteArray& comm, const QList<quint64>& sockets, bool fdReadable = true)
    {
        const QString dir = Root() + QLatin1Char('/') + QString::number(pid);
        QDir().mkpath(dir + QStringLiteral("/fd"));
        Write(QStringLiteral("/%1/comm").arg(pid), comm + '\n');
        int fd = 3;
        for (quint64 inode : sockets) {
            const QByteArray target = "socket:[" + QByteArray::number(inode) + ']';
            const QByteArray link = QFile::encodeName(dir + QStringLiteral("/fd/") + QString::number(fd++));
            EXPECT_EQ(::symlink(target.constData(), link.constData()), 0);
        }
        const QByteArray pipeLink = QFile::encodeName(dir + QStringLiteral("/fd/") + QString::number(fd));
        EXPECT_EQ(::symlink("pipe:[99]", pipeLink.constData()), 0);
        if (!fdReadable) {
            QFile::setPermissions(dir + QStringLiteral("/fd"), QFileDevice::Permissions());
            FLocked << dir + QStringLiteral("/fd");
        }
    }
    ~FakeProc()
    {
        for (const QString& dir : FLocked) // so that the folder can go
            QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

private:
    void Write(const QString& path, const QByteArray& bytes) const
    {
        QFile f(Root() + path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QTemporaryDir FDir;
    QStringList FLocked;
};

// One line of the IPv4 table: local end, state, uid, inode.
QByteArray Line4(const char* local, const char* state, int uid, quint64 inode)
{
    return QByteArray("   0: ") + local + " 00000000:0000 " + state + " 00000000:00000000 00:00000000 00000000 " +
           QByteArray::number(uid).rightJustified(5, ' ') + "        0 " + QByteArray::number(inode) +
           " 1 0000000000000000 100 0 0 10 0\n";
}
QByteArray Line6(const char* local, const char* state, int uid, quint64 inode)
{
    return QByteArray("   0: ") + local + " 00000000000000000000000000000000:0000 " + state +
           " 00000000:00000000 00:00000000 00000000 " + QByteArray::number(uid).rightJustified(5, ' ') + "        0 " +
           QByteArray::number(inode) + " 1 0000000000000000 100 0 0 10 0\n";
}

QString Account(uid_t uid)
{
    const passwd* p = ::getpwuid(uid);
    return p ? QString::fromLocal8Bit(p->pw_name) : QString();
}

} // namespace

// Port 19460 is 4C04 in the tables.
TEST(PortHoldersTest, ListeningSocketsOnThePortWithTheirProcessesAndAccounts)
{
    FakeProc proc;
    proc.Tables(Line4("0100007F:4C04", "0A", 0, 1001) +     // 127.0.0.1, listening: held
                    Line4("0100007F:4C04", "01", 0, 1002) + // an established connection: not a holder
                    Line4("0100007F:4C05", "0A", 0, 1003) + // another port
                    Line4("00000000:4C04", "0A", 65534, 1004), // any address, another account
                Line6("00000000000000000000000001000000:4C04", "0A", 424242, 1005)); // [::1], an account without name
    proc.Process(300, "python3", {1001});
    proc.Process(301, "nginx", {1003, 1004}, /*fdReadable=*/false); // another account's, unless we are root
    proc.Process(302, "idle", {});

    const QList<TPortHolder> holders = PortHolders(19460, proc.Root());
    ASSERT_EQ(holders.size(), 3);
    EXPECT_EQ(holders[0].Inode, 1001u);
    EXPECT_EQ(holders[0].Uid, 0u);
    EXPECT_EQ(holders[0].Account, Account(0));
    EXPECT_EQ(holders[0].Pid, std::optional<int>(300));
    EXPECT_EQ(holders[0].Program, QStringLiteral("python3"));

    EXPECT_EQ(holders[1].Inode, 1004u);
    EXPECT_EQ(holders[1].Uid, 65534u);
    EXPECT_EQ(holders[1].Account, Account(65534));
    if (::geteuid() != 0) { // root reads every fd folder
        EXPECT_EQ(holders[1].Pid, std::nullopt);
        EXPECT_TRUE(holders[1].Program.isEmpty());
    }

    EXPECT_EQ(holders[2].Inode, 1005u);
    EXPECT_EQ(holders[2].Uid, 424242u);
    EXPECT_TRUE(holders[2].Account.isEmpty());
    EXPECT_EQ(holders[2].Pid, std::nullopt); // no process links to it
    EXPECT_TRUE(holders[2].Program.isEmpty());

    // The sockets alone: the same inodes, no owners looked up.
    const QList<TPortHolder> sockets = PortHolderSockets(19460, proc.Root());
    ASSERT_EQ(sockets.size(), 3);
    EXPECT_EQ(sockets[2].Inode, 1005u);
    EXPECT_EQ(sockets[0].Pid, std::nullopt);

    ASSERT_EQ(PortHolders(19461, proc.Root()).size(), 1);
    EXPECT_EQ(PortHolders(19461, proc.Root())[0].Inode, 1003u);
    EXPECT_TRUE(PortHolders(19462, proc.Root()).isEmpty());
    EXPECT_TRUE(PortHolders(19460, proc.Root() + QStringLiteral("/missing")).isEmpty());
}

// The system's own tables: a listener of this test process is found with
// this process and this account.
TEST(PortHoldersTest, ThisProcessListeningIsFoundInTheSystemsTables)
{
    for (const QHostAddress& address : {QHostAddress(QHostAddress::LocalHost), QHostAddress(QHostAddress::LocalHostIPv6)}) {
        QTcpServer server;
        if (!server.listen(address, 0)) {
            EXPECT_EQ(address, QHostAddress(QHostAddress::LocalHostIPv6)) << "no IPv4 loopback";
            continue;
        }
        SCOPED_TRACE(address.toString().toStdString());
        const auto port = std::uint16_t(server.serverPort());
        const QList<TPortHolder> holders = PortHolders(port);
        ASSERT_EQ(holders.size(), 1);
        EXPECT_EQ(holders[0].Uid, ::geteuid());
        EXPECT_EQ(holders[0].Account, Account(::geteuid()));
        EXPECT_EQ(holders[0].Pid, std::optional<int>(::getpid()));
        QFile comm(QStringLiteral("/proc/self/comm"));
        ASSERT_TRUE(comm.open(QIODevice::ReadOnly));
        EXPECT_EQ(holders[0].Program, QString::fromLocal8Bit(comm.readAll().trimmed()));
        server.close();
        EXPECT_TRUE(PortHolders(port).isEmpty());
    }
}
