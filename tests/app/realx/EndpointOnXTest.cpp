#include "RealXFixture.h"

#include "platform/net/PortHolders.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTcpServer>
#include <httplib.h>

using namespace qm;
using namespace qm::test;

namespace {

// The browser extension's side of the real program on a plain X server:
// the notice of a held port on the main window, and the question about a
// new Firefox extension.
class EndpointOnXTest : public RealXFixture {
protected:
    static constexpr std::uint16_t kPort = 19460;
    static bool WithNotice(const TShownWindow& w)
    {
        return IsMainWindow(w) && w.HasText(QStringLiteral("The browser extension cannot reach Quillmere"));
    }
    static bool WithoutNotice(const TShownWindow& w)
    {
        return IsMainWindow(w) && !w.HasText(QStringLiteral("The browser extension cannot reach Quillmere"));
    }
    static bool IsFirefoxQuestion(const TShownWindow& w)
    {
        return w.Class == QLatin1String("qm::TDialogForm") &&
               w.HasText(QStringLiteral("A Firefox extension asks to read your sign-ins."));
    }
    // A request of a Firefox extension, as the browser sends it: its status
    // (0: no answer).
    static int FirefoxRequest(const QString& id)
    {
        httplib::Client client("127.0.0.1", kPort);
        client.set_connection_timeout(60);
        client.set_read_timeout(60);
        const auto r = client.Post("/", {{"Origin", "moz-extension://" + id.toStdString()}},
                                   R"({"RequestType":"check-connection"})", "application/json");
        return r ? r->status : 0;
    }
};

} // namespace

TEST_F(EndpointOnXTest, AHeldPortIsShownUntilFreeAndANewFirefoxExtensionIsAskedAbout)
{
    // The program's port held by this test while it is free; held by
    // another program already, the notice is due all the same.
    QTcpServer holder;
    const bool held = holder.listen(QHostAddress::LocalHost, kPort);
    TShownWindow main;
    StartUnlockedOnX(&main);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(ScreenShowsWindow(WithNotice, QStringLiteral("endpoint-1-port-held"), &main));
    if (!held)
        GTEST_SKIP() << "port " << kPort << " is held by another program; the rest needs it";
    EXPECT_TRUE(main.HasText(QStringLiteral("(process %1) of your own account").arg(QCoreApplication::applicationPid())));

    // freed, the port is taken at the next try and the notice goes
    holder.close();
    if (!WaitForLog(*Program, "THttpEndpoint: listening on 127.0.0.1:19460", 1)) {
        if (!PortHolders(kPort).isEmpty())
            GTEST_SKIP() << "another program took port " << kPort << " meanwhile";
        FAIL() << "the program did not take the free port";
    }
    ASSERT_TRUE(ScreenShowsWindow(WithoutNotice, QStringLiteral("endpoint-2-port-free"), &main));

    // an unknown Firefox extension is refused, and the user is asked
    const QString id = QStringLiteral("4c7e2b1a-9d3f-4e5a-8b6c-0123456789ab");
    EXPECT_EQ(FirefoxRequest(id), 302);
    TShownWindow question;
    ASSERT_TRUE(ScreenShowsWindow(IsFirefoxQuestion, QStringLiteral("endpoint-3-firefox-question"), &question));
    EXPECT_TRUE(question.HasText(QStringLiteral("moz-extension://") + id));
    const auto yes = question.Control(QStringLiteral("YesBtn"));
    const auto confirm = question.Control(QStringLiteral("SaveBtn"));
    ASSERT_TRUE(yes && confirm);
    const QImage yesBefore = X.Screen(*yes);
    ASSERT_TRUE(ClickUntil(yes->center(), [&] { return X.Screen(*yes) != yesBefore; }, QStringLiteral("Yes chosen")));
    const auto answered = [this] {
        for (const TShownWindow& w : Report())
            if (IsFirefoxQuestion(w))
                return false;
        return true;
    };
    ASSERT_TRUE(ClickUntil(confirm->center(), answered, QStringLiteral("the question answered")));
    EXPECT_EQ(FirefoxRequest(id), 200);
    QSettings settings(SettingsFile(), QSettings::IniFormat);
    EXPECT_EQ(settings.value(QStringLiteral("Firefox/ExtensionIds")).toString(), id);

    ASSERT_EQ(::kill(pid_t(Program->processId()), SIGTERM), 0);
    ASSERT_TRUE(Program->waitForFinished(30000));
    EXPECT_EQ(LogEntries("THttpEndpoint: switched off"), 1);
}
