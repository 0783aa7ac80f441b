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
    static bool IsFirstScreen(const TShownWindow& w)
    {
        return (w.Class == QLatin1String("qm::TAfterUnlockForm") && !w.HasText(QStringLiteral("Thank You"))) ||
               w.Class == QLatin1String("qm::TIOSSplashForm");
    }
    static bool IsGrid(const TShownWindow& w) { return w.Class == QLatin1String("qm::TIqueForm"); }
    static bool IsThankYou(const TShownWindow& w)
    {
        return w.Class == QLatin1String("qm::TAfterUnlockForm") && w.HasText(QStringLiteral("Thank You"));
    }
    static bool IsMainWindow(const TShownWindow& w) { return w.Class == QLatin1String("qm::TRecordsForm"); }
    static bool IsExitQuestion(const TShownWindow& w)
    {
        return w.HasText(QStringLiteral("Are you sure you want to exit?"));
    }
    static QPoint SlideArrow(const TShownWindow& w)
    {
        for (const char* name : {"AfterUnlockLayout", "Layout1", "AfterUnLockBtn"})
            if (const auto r = w.Control(QString::fromLatin1(name)))
                return r->center();
        ADD_FAILURE() << "no slide arrow on " << w.Class.toStdString();
        return {};
    }

    // The program up on a plain X server, its first screen shown.
    void StartProgram(TShownWindow* first)
    {
        StartServer(false);
        if (HasFatalFailure())
            return;
        ASSERT_EQ(RunLibraryTool({QStringLiteral("--if-missing"), QStringLiteral("--count"), QStringLiteral("60")}), 0);
        Program = Start(XEnvironment());
        ASSERT_TRUE(WaitForVault(*Program)) << Program->readAllStandardError().constData();
        const auto shown = WaitForWindow(IsFirstScreen, QStringLiteral("the first screen"));
        ASSERT_TRUE(shown);
        *first = *shown;
    }

    // Sends the signal; the program ends by itself (within a generous
    // bound), with exit code 0, having logged the signal and its exit.
    void EndWith(int signo, const QByteArray& name)
    {
        ASSERT_EQ(::kill(pid_t(Program->processId()), signo), 0);
        ASSERT_TRUE(Program->waitForFinished(30000)) << "the program did not end on " << name.constData();
        EXPECT_EQ(Program->exitStatus(), QProcess::NormalExit) << name.constData();
        EXPECT_EQ(Program->exitCode(), 0) << name.constData();
        EXPECT_EQ(LogEntries("ProgramExit: " + name + " received"), 1);
        EXPECT_EQ(LogEntries("TMainDM.BeforeExit finish"), 1);
        // the vault is whole and was closed: no write-ahead log is left over
        TSqliteConnection db;
        db.Open(UserDb(), TSqliteConnection::TOpenMode::ReadWrite);
        EXPECT_EQ(db.QueryValue(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        EXPECT_FALSE(QFile::exists(UserDb() + QStringLiteral("-wal")) &&
                     QFileInfo(UserDb() + QStringLiteral("-wal")).size() > 0);
    }
};

} // namespace

// Each signal, with the challenge's grid up over the splash window: two
// modal windows nested in the main loop.
TEST_F(ExitSignalsOnXTest, EachSignalEndsTheProgramFromInsideNestedModalWindows)
{
    for (const auto& [signo, name] : {std::pair<int, QByteArray>{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}}) {
        SCOPED_TRACE(name.constData());
        SetRoot(QString::fromLatin1(name));
        TShownWindow first;
        StartProgram(&first);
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
    TShownWindow first;
    StartProgram(&first);
    if (HasFatalFailure())
        return;
    SeedOwnFaces(12);
    ASSERT_TRUE(ClickUntilWindow(SlideArrow(first), IsGrid, QStringLiteral("the grid")));
    const auto grid = WaitForWindow(IsGrid, QStringLiteral("the grid"));
    ASSERT_TRUE(grid);
    const QList<QRect> own = OwnFacesOnScreen(*grid);
    ASSERT_EQ(own.size(), 1) << "one own face on the 3x3 grid";
    ASSERT_TRUE(ClickUntilWindow(own.first().center(), IsThankYou, QStringLiteral("the thank-you screen")));
    const auto thanks = WaitForWindow(IsThankYou, QStringLiteral("the thank-you screen"));
    ASSERT_TRUE(thanks);
    ASSERT_TRUE(ClickUntilWindow(SlideArrow(*thanks), IsMainWindow, QStringLiteral("the main window")));
    const auto main = WaitForWindow(IsMainWindow, QStringLiteral("the main window"));
    ASSERT_TRUE(main);
    // the endpoint was switched on (or found its port held by another program meanwhile)
    ASSERT_TRUE(WaitForLog(*Program, "THttpEndpoint: ", 1));
    const auto back = main->Control(QStringLiteral("NavLeftLayout"));
    ASSERT_TRUE(back);
    ASSERT_TRUE(ClickUntilWindow(back->center(), IsExitQuestion, QStringLiteral("the exit question")));

    EndWith(SIGTERM, "SIGTERM");
    if (LogEntries("THttpEndpoint: listening on") > 0)
        EXPECT_EQ(LogEntries("THttpEndpoint: switched off"), 1);
    else
        EXPECT_GE(LogEntries("cannot be listened on"), 1);
    EXPECT_EQ(LogEntries("TRecordsForm.ShowTimerTimer finish"), 1);
}
