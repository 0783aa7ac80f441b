#include "platform/ExitSignals.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <vector>

using namespace qm;

namespace {

std::vector<int> gOther;
extern "C" void OtherHandler(int signo) { gOther.push_back(signo); }

} // namespace

// Each signal that asks the program to end is handed on once, on this
// thread, when an event loop is about to wait; not while a routine at work
// lets events through with processEvents(), and not inside the handler.
TEST(ExitSignalsTest, EachSignalIsHandedOnWhenAnEventLoopWaitsNotInsideAWorkingRoutine)
{
    std::vector<int> handed;
    QEventLoop loop;
    TExitSignals exitSignals([&](int signo) {
        handed.push_back(signo);
        loop.quit();
    });
    for (int signo : TExitSignals::Signals) {
        SCOPED_TRACE(TExitSignals::Name(signo).toStdString());
        handed.clear();
        ASSERT_EQ(std::raise(signo), 0); // the process goes on
        EXPECT_TRUE(handed.empty());
        // a routine at work lets the events through: the signal is read, not handed on
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(exitSignals.Pending(), 1);
        EXPECT_TRUE(handed.empty());
        // the loop that waits for the next event hands it on
        QTimer bound;
        bound.setSingleShot(true);
        QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
        bound.start(60000);
        loop.exec();
        EXPECT_EQ(handed, std::vector<int>{signo});
        EXPECT_EQ(exitSignals.Pending(), 0);
    }
    EXPECT_EQ(TExitSignals::Name(SIGTERM), QStringLiteral("SIGTERM"));
    EXPECT_EQ(TExitSignals::Name(SIGUSR1), QStringLiteral("signal %1").arg(SIGUSR1));
}

TEST(ExitSignalsTest, TheHandlersBeforeComeBackAfterwards)
{
    struct sigaction other {};
    other.sa_handler = &OtherHandler;
    sigemptyset(&other.sa_mask);
    for (int signo : TExitSignals::Signals)
        ASSERT_EQ(::sigaction(signo, &other, nullptr), 0);
    {
        int handed = 0;
        QEventLoop loop;
        TExitSignals exitSignals([&](int) {
            ++handed;
            loop.quit();
        });
        for (int signo : TExitSignals::Signals) {
            struct sigaction now {};
            ::sigaction(signo, nullptr, &now);
            EXPECT_NE(now.sa_handler, &OtherHandler);
        }
        // a second one in the same process takes nothing over
        TExitSignals second([&](int) { handed += 100; });
        std::raise(SIGHUP);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit); // a bound only
        loop.exec();
        EXPECT_EQ(handed, 1);
    }
    for (int signo : TExitSignals::Signals) {
        struct sigaction now {};
        ::sigaction(signo, nullptr, &now);
        EXPECT_EQ(now.sa_handler, &OtherHandler);
    }
    std::raise(SIGTERM);
    EXPECT_EQ(gOther, std::vector<int>{SIGTERM});
    for (int signo : TExitSignals::Signals)
        ::signal(signo, SIG_DFL);
}
