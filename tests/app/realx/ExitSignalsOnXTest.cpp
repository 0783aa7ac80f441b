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
        // After the exit routine nothing reads the closed databases: no grid
        // is built from them, and no sound picture library is called damaged.
        FOutput += Program->readAllStandardError();
        FOutput += Program->readAllStandardOutput();
        const QByteArray logs = Logs();
        for (const QByteArray& text : {QByteArray("damaged"), QByteArray("not open")}) {
            EXPECT_FALSE(logs.contains(text)) << text.constData() << " in the log:\n" << logs.constData();
            EXPECT_FALSE(FOutput.contains(text)) << text.constData() << " said:\n" << FOutput.constData();
        }
        const QByteArray afterExit = logs.mid(logs.indexOf("TMainDM.BeforeExit"));
        EXPECT_FALSE(afterExit.contains("TGridBuilder")) << afterExit.constData();
    }
    // Every daily log, one after the other.
    QByteArray Logs() const
    {
        QByteArray all;
        for (const QFileInfo& f : QDir(LogDir()).entryInfoList(QDir::Files, QDir::Name)) {
            QFile file(f.absoluteFilePath());
            if (file.open(QIODevice::ReadOnly))
                all += file.readAll();
        }
        return all;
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

// SIGTERM and SIGINT at the first screen (the picture screen a new vault
// starts with), at the grid, and at the lock screen after an unlock (F12;
// its picture screen first, the challenge behind it): the program ends
// without building a grid from the closed databases and without any
// warning about the picture library; the next start is clean and builds
// its grid from the library.
TEST_F(ExitSignalsOnXTest, ASignalAtTheLockScreenOrTheGridWarnsOfNothingAndTheNextStartIsClean)
{
    enum TWhere { wFirstScreen, wGrid, wLockScreen };
    for (const auto& [signo, name] : {std::pair<int, QByteArray>{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}}) {
        for (const TWhere at : {wFirstScreen, wGrid, wLockScreen}) {
            const QString where = QString::fromLatin1(name)
                + (at == wFirstScreen ? QStringLiteral("-first") : at == wGrid ? QStringLiteral("-grid") : QStringLiteral("-lock"));
            SCOPED_TRACE(where.toStdString());
            SetRoot(where);
            FOutput.clear();
            if (at == wLockScreen) {
                TShownWindow main;
                StartUnlockedOnX(&main);
                if (HasFatalFailure())
                    return;
                // (the main window takes the keys once it has been clicked:
                // there is no window manager to give it the focus)
                X.Click(main.Rect.topLeft() + QPoint(main.Rect.width() / 2, 12));
                ASSERT_TRUE(KeyUntilWindow("F12", IsPictureScreen, QStringLiteral("the lock screen")));
                ASSERT_TRUE(ScreenShowsWindow(IsPictureScreen, where + QStringLiteral("-lock-screen")));
            } else {
                TShownWindow first;
                StartProgramOnX(false, &first);
                if (HasFatalFailure())
                    return;
                if (at == wGrid) {
                    ASSERT_TRUE(ClickUntilWindow(SlideArrow(first), IsGrid, QStringLiteral("the grid")));
                }
            }
            EndWith(signo, name);

            const qsizetype logged = Logs().size();
            FOutput.clear();
            Program = Start(ProgramEnvironment());
            TShownWindow again;
            ASSERT_TRUE(ScreenShowsWindow(IsFirstScreen, where + QStringLiteral("-next-start"), &again));
            ASSERT_TRUE(ClickUntilWindow(SlideArrow(again), IsGrid, QStringLiteral("the grid of the next start")));
            ASSERT_TRUE(ScreenShowsWindow(IsGrid, where + QStringLiteral("-next-grid")));
            const QByteArray next = Logs().mid(logged);
            for (const QByteArray& text : {QByteArray("damaged"), QByteArray("not open"), QByteArray("cannot open")})
                EXPECT_FALSE(next.contains(text)) << text.constData() << " in the log:\n" << next.constData();
            FOutput += Program->readAllStandardError();
            EXPECT_FALSE(FOutput.contains("Quillmere: ")) << "the next start said: " << FOutput.constData();
            Stop(*Program);
            X.Stop();
        }
    }
}
