#include "EndpointFixture.h"

#include "bridge/endpoint/PortNotice.h"
#include "records/main/EndpointNotice.h"

#include <QLabel>
#include <QListView>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <pwd.h>
#include <unistd.h>

using namespace qm;
using namespace qm::test;

namespace {

class PortTakenTest : public TEndpointTest {
protected:
    void SetUp() override
    {
        TEndpointTest::SetUp();
        MakeMainWindow();
    }
    static QString Check() { return QStringLiteral(R"({"RequestType":"check-connection"})"); }
    static QString ThisProgram()
    {
        QFile comm(QStringLiteral("/proc/self/comm"));
        return comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll().trimmed()) : QString();
    }
    // What the notice says of a listener of this test process.
    static QString ThisProcessHolds(std::uint16_t port)
    {
        return QStringLiteral("The browser extension cannot reach Quillmere because another program holds port %1: "
                              "\u201c%2\u201d (process %3) of your own account.")
            .arg(port)
            .arg(ThisProgram())
            .arg(::getpid());
    }
};

// Another program listening on one of the two loopback addresses only.
struct THeldPort {
    const char* Where;
    QHostAddress Address;
};

const THeldPort kHeld[] = {
    {"127.0.0.1 only", QHostAddress(QHostAddress::LocalHost)},
    {"[::1] only", QHostAddress(QHostAddress::LocalHostIPv6)},
};

// Listens on one loopback address at a port the system picks that is free
// on the other one as well (a port picked for one address alone may be
// another process's on the other, and the endpoint, which takes both, would
// never get it): false when the address cannot be listened on.
bool HoldFreeOnBoth(QTcpServer& holder, const QHostAddress& address)
{
    const QHostAddress other(address == QHostAddress(QHostAddress::LocalHost) ? QHostAddress::LocalHostIPv6
                                                                                : QHostAddress::LocalHost);
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (!holder.listen(address, 0))
            return false;
        QTcpServer probe;
        if (probe.listen(other, holder.serverPort()) || !QTcpServer().listen(other, 0))
            return true; // free there too, or that address has no loopback at all
        holder.close();
    }
    return false;
}

} // namespace

// While another listener holds the port on either loopback address, the
// endpoint is off and its notice says who holds it; the retry timer takes
// the port as soon as it is free, the notice goes and requests are served.
TEST_F(PortTakenTest, TheNoticeNamesTheHolderAndTheEndpointListensOnceThePortIsFree)
{
    for (const THeldPort& held : kHeld) {
        SCOPED_TRACE(held.Where);
        QTcpServer other;
        if (!HoldFreeOnBoth(other, held.Address)) {
            ASSERT_EQ(held.Address, QHostAddress(QHostAddress::LocalHostIPv6));
            GTEST_SKIP() << "this machine has no IPv6 loopback";
        }
        const auto port = std::uint16_t(other.serverPort());
        THttpEndpoint endpoint(DM, port, &Index);
        int told = 0;
        endpoint.SetNoticeHandler([&] { ++told; });
        endpoint.SetActive(true);
        EXPECT_FALSE(endpoint.IsActive());
        EXPECT_EQ(endpoint.Notice(), ThisProcessHolds(port) + QStringLiteral(" Quillmere listens there as soon as "
                                                                             "the port is free."));
        EXPECT_EQ(told, 1);

        // still held: tried again, nothing new to tell
        Clock.Advance(THttpEndpoint::RetryMs * 3);
        EXPECT_FALSE(endpoint.IsActive());
        EXPECT_EQ(told, 1);

        other.close();
        Clock.Advance(THttpEndpoint::RetryMs - 1);
        EXPECT_FALSE(endpoint.IsActive());
        Clock.Advance(1);
        ASSERT_TRUE(endpoint.IsActive());
        EXPECT_EQ(endpoint.Port(), port);
        EXPECT_TRUE(endpoint.Notice().isEmpty());
        EXPECT_EQ(told, 2);
        Port = port;
        EXPECT_EQ(Post(Check()).Text, QStringLiteral("Quillmere Ready"));
        if (held.Address == QHostAddress(QHostAddress::LocalHostIPv6) || endpoint.ListensOnIPv6()) {
            httplib::Client six("::1", port);
            const auto r = six.Post("/", {{"Host", "[::1]:" + std::to_string(port)}},
                                    Check().toStdString(), "application/json");
            ASSERT_TRUE(r);
            EXPECT_EQ(r->body, "Quillmere Ready");
        }
        endpoint.SetActive(false);
        EXPECT_EQ(told, 2); // nothing to tell when switched off while listening
    }
}

// Switched off while it waits for the port, it stops trying and has
// nothing to tell.
TEST_F(PortTakenTest, SwitchingOffStopsTheRetries)
{
    QTcpServer other;
    ASSERT_TRUE(HoldFreeOnBoth(other, QHostAddress(QHostAddress::LocalHost)));
    const auto port = std::uint16_t(other.serverPort());
    THttpEndpoint endpoint(DM, port, &Index);
    int told = 0;
    endpoint.SetNoticeHandler([&] { ++told; });
    endpoint.SetActive(true);
    ASSERT_FALSE(endpoint.Notice().isEmpty());
    endpoint.SetActive(false);
    EXPECT_TRUE(endpoint.Notice().isEmpty());
    EXPECT_EQ(told, 2);
    other.close();
    Clock.Advance(THttpEndpoint::RetryMs * 2);
    EXPECT_FALSE(endpoint.IsActive());
    // and on again it takes the free port at once
    endpoint.SetActive(true);
    EXPECT_TRUE(endpoint.IsActive());
    EXPECT_EQ(told, 2);
}

// The main window shows the notice below its title while the port is
// held, and hides it once the endpoint listens.
TEST_F(PortTakenTest, TheMainWindowShowsTheNoticeUntilThePortIsFree)
{
    delete RecordsForm;
    QTcpServer other;
    ASSERT_TRUE(HoldFreeOnBoth(other, QHostAddress(QHostAddress::LocalHost)));
    const auto port = std::uint16_t(other.serverPort());
    for (int i = 1; i <= 4; ++i)
        Add({QStringLiteral("Site %1").arg(i), 0, i});
    DM.SetHTTPServer(std::make_unique<THttpEndpoint>(DM, port, &Index));
    auto* form = OpenForm<TRecordsForm>();
    TEndpointNotice* notice = form->EndpointNotice();
    ASSERT_NE(notice, nullptr);
    EXPECT_FALSE(DM.HTTPServer()->IsActive());
    EXPECT_TRUE(notice->isVisible());
    EXPECT_TRUE(notice->TextLabel()->text().startsWith(ThisProcessHolds(port)));
    // below the title line, above the list, across the page
    QWidget* page = notice->parentWidget();
    EXPECT_LT(notice->geometry().bottom(), form->PathsGrid()->mapTo(page, QPoint(0, 0)).y());
    EXPECT_GT(notice->geometry().top(), form->GroupNameLabel()->mapTo(page, QPoint(0, 0)).y());
    EXPECT_GT(notice->width(), form->PathsGrid()->width() - 2);
    EXPECT_FALSE(test::SaveScreenshot(form, QStringLiteral("RecordsForm-PortTaken")).isEmpty());

    other.close();
    Clock.Advance(THttpEndpoint::RetryMs);
    Flush();
    EXPECT_TRUE(DM.HTTPServer()->IsActive());
    EXPECT_FALSE(notice->isVisible());
    EXPECT_FALSE(test::SaveScreenshot(form, QStringLiteral("RecordsForm-PortFree")).isEmpty());
    DM.HTTPServer()->SetActive(false);
}

// A listener of another account: its name and account are told where the
// system tells them (root may look into every process).
TEST_F(PortTakenTest, AListenerOfAnotherAccountIsNamedWithItsAccount)
{
    const QString runuser = QStandardPaths::findExecutable(QStringLiteral("runuser"));
    if (::geteuid() != 0 || runuser.isEmpty() || !::getpwnam("nobody"))
        GTEST_SKIP() << "running a listener as another user needs root, runuser and the user nobody";
    QProcess listener;
    listener.start(runuser, {QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--"),
                             QStringLiteral("python3"), QStringLiteral("-c"),
                             QStringLiteral("import os,socket,sys\n"
                                            "s=socket.socket()\n"
                                            "s.bind(('127.0.0.1',0))\n"
                                            "s.listen()\n"
                                            "print(s.getsockname()[1], os.getpid(), flush=True)\n"
                                            "sys.stdin.read()\n")});
    ASSERT_TRUE(listener.waitForStarted(10000));
    while (!listener.canReadLine() && listener.waitForReadyRead(60000)) {
    }
    const QStringList said = QString::fromLatin1(listener.readLine()).simplified().split(QLatin1Char(' '));
    ASSERT_EQ(said.size(), 2) << listener.readAllStandardError().constData();
    const auto port = std::uint16_t(said[0].toUInt());

    THttpEndpoint endpoint(DM, port, &Index);
    endpoint.SetActive(true);
    EXPECT_FALSE(endpoint.IsActive());
    EXPECT_TRUE(endpoint.Notice().contains(
        QStringLiteral("another program holds port %1: \u201cpython3\u201d (process %2) of the account \u201cnobody\u201d.")
            .arg(port)
            .arg(said[1])))
        << endpoint.Notice().toStdString();

    listener.closeWriteChannel(); // it ends, and the port is free
    ASSERT_TRUE(listener.waitForFinished(60000));
    Clock.Advance(THttpEndpoint::RetryMs);
    EXPECT_TRUE(endpoint.IsActive());
    EXPECT_TRUE(endpoint.Notice().isEmpty());
}

TEST(PortNoticeTest, WhatTheUserReadsOfEachHolder)
{
    const std::uint32_t own = 1000;
    const auto holder = [](std::uint32_t uid, const QString& account, std::optional<int> pid, const QString& program) {
        TPortHolder h;
        h.Uid = uid;
        h.Account = account;
        h.Pid = pid;
        h.Program = program;
        return h;
    };
    const QString start = QStringLiteral("The browser extension cannot reach Quillmere because another program holds "
                                         "port 19460: ");
    const QString end = QStringLiteral(". Quillmere listens there as soon as the port is free.");
    const struct {
        const char* Case;
        QList<TPortHolder> Holders;
        QString Text;
    } cases[] = {
        {"own", {holder(own, QStringLiteral("ann"), 42, QStringLiteral("python3"))},
         start + QStringLiteral("\u201cpython3\u201d (process 42) of your own account") + end},
        {"another account, seen", {holder(65534, QStringLiteral("nobody"), 7, QStringLiteral("nginx"))},
         start + QStringLiteral("\u201cnginx\u201d (process 7) of the account \u201cnobody\u201d") + end},
        {"another account, not seen", {holder(65534, QStringLiteral("nobody"), std::nullopt, {})},
         start + QStringLiteral("a program of the account \u201cnobody\u201d (the system does not tell your account "
                                "which one)") + end},
        {"an account without a name", {holder(424242, {}, std::nullopt, {})},
         start + QStringLiteral("a program of the account with user id 424242 (the system does not tell your "
                                "account which one)") + end},
        {"one program on both addresses, and another",
         {holder(own, QStringLiteral("ann"), 42, QStringLiteral("python3")),
          holder(own, QStringLiteral("ann"), 42, QStringLiteral("python3")),
          holder(65534, QStringLiteral("nobody"), 7, QStringLiteral("nginx"))},
         start + QStringLiteral("\u201cpython3\u201d (process 42) of your own account; \u201cnginx\u201d (process 7) of "
                                "the account \u201cnobody\u201d") + end},
        {"nobody found", {},
         QStringLiteral("The browser extension cannot reach Quillmere: port 19460 cannot be listened on (Address "
                        "already in use). Another program may hold it; the system does not tell which. Quillmere "
                        "tries again every few seconds.")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PortTakenNotice(19460, c.Holders, own, QStringLiteral("Address already in use")), c.Text) << c.Case;
}
