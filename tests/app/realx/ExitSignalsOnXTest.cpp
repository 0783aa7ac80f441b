#include "RealXFixture.h"

#include <csignal>

using namespace qm;
using namespace qm::test;

namespace {

// The real program on a plain X server, asked to end by a signal as a
// desktop session's logout, `systemctl --user stop`, `kill` or Ctrl+C do:
// it ends through its own exit routine, from inside its nested modal
// windows too, and says so in its log.
class ExitSignalsOnXTest : public RealXFixture {
protected:
    // Sends the signal; the program ends by itself (within a generous
    // bound), with exit code 0, having logged the signal and its exit, and
    // has left the vault whole and closed.
    void EndWith(int signo, const QByteArray& name)
    {
        ASSERT_EQ(::kill(pid_t(Program->processId()), signo), 0);
        ASSERT_TRUE(Program->waitForFinished(30000)) << "the program did not end on " << name.constData();
        EXPECT_EQ(Program->exitStatus(), QProcess::NormalExit) << name.constData();
        EXPECT_EQ(Program->exitCode(), 0) << name.constData();
        EXPECT_EQ(LogEntries("ProgramExit: " + name + " received"), 1);
        // (the windows that close on the way out call the exit routine again)
        EXPECT_GE(LogEntries("TMainDM.BeforeExit finish"), 1);
        const QString wal = UserDb() + QStringLiteral("-wal");
        EXPECT_FALSE(QFile::exists(wal) && QFileInfo(wal).size() > 0) << "the vault was not closed";
        TSqliteConnection db;
        db.Open(UserDb(), TSqliteConnection::TOpenMode::ReadWrite);
        EXPECT_EQ(db.QueryValue(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    }
};

} // namespace

// Each signal, with the challenge's grid up over the splash window: two
// modal windows nested in the main loop.
TEST_F(ExitSignalsOnXTest, EachSignalEndsTheProgramFromInsideNestedModalWindows)
{
    for (const auto& [signo, name] :
         {std::pair<int, QByteArray>{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}}) {
        SCOPED_TRACE(name.constData());
        SetRoot(QString::fromLatin1(name));
        TShownWindow first;
        StartProgramOnX(false, &first);
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(ClickUntilWindow(SlideArrow(first), IsGrid, QStringLiteral("the grid")));
        EndWith(signo, name);
        X.Stop();
    }
}

// Behind the lock, with the exit question over the main window: the
// endpoint is switched off on the way out.
TEST_F(ExitSignalsOnXTest, SigtermEndsTheUnlockedProgramAndSwitchesTheEndpointOff)
{
    TShownWindow main;
    StartUnlockedOnX(&main);
    if (HasFatalFailure())
        return;
    // the endpoint was switched on (or found its port held by another program)
    ASSERT_TRUE(WaitForLog(*Program, "THttpEndpoint: ", 1));
    const auto back = main.Control(QStringLiteral("NavLeftLayout"));
    ASSERT_TRUE(back);
    ASSERT_TRUE(ClickUntilWindow(back->center(), IsExitQuestion, QStringLiteral("the exit question")));

    EndWith(SIGTERM, "SIGTERM");
    if (LogEntries("THttpEndpoint: listening on") > 0)
        EXPECT_EQ(LogEntries("THttpEndpoint: switched off"), 1);
    else
        EXPECT_GE(LogEntries("cannot be listened on"), 1);
}
