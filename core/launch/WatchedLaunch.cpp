/*
 * Starts a program through a QProcess owned by a parentless watch object and reports its start
 * once. The report comes from the error handler when the program cannot start, from the finished
 * handler when it ends, or from the UI timer when the watch runs out first. Report stops the timer
 * and lets only the first of these reach the callback. A failure after the report is only logged.
 * The object deletes itself once its program has ended or never started.
 */
#include "core/launch/WatchedLaunch.h"

#include "core/LogFile.h"
#include "core/ui/UiClock.h"

#include <QFileInfo>
#include <QObject>
#include <QProcess>
#include <memory>

namespace qm {
namespace {

// Raised by each watch object's constructor and lowered by its destructor, so it counts objects
// not yet deleted, whether or not their watch is over.
int gRunning = 0;

// One watched run. It has no parent: it lives until the program it started
// ends, and when this program ends first it is left alone, so the started
// program is not killed with it (a QProcess stops its program when it is
// destroyed).
class TWatchedRun : public QObject {
public:
    TWatchedRun(const QString& program, const QStringList& arguments, int watchMs,
                std::function<void(const TLaunchEnd&)> onEnd)
        : FName(QFileInfo(program).fileName())
        , FOnEnd(std::move(onEnd))
        , FWatch(UiClock().CreateTimer())
    {
        ++gRunning;
        // A child of the watch object, so the QProcess is destroyed with it; that happens only
        // after the program has ended or failed to start.
        FProcess = new QProcess(this);
        FProcess->setProgram(program);
        FProcess->setArguments(arguments);
        FProcess->setStandardInputFile(QProcess::nullDevice());
        FProcess->setStandardOutputFile(QProcess::nullDevice());
        FProcess->setStandardErrorFile(QProcess::nullDevice());
        QObject::connect(FProcess, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            // Only a failure to start ends the run here; a crash is followed by finished, which
            // reports it as leCrashed.
            if (error != QProcess::FailedToStart)
                return;
            TLaunchEnd end;
            end.Kind = TLaunchEnd::leNotStarted;
            end.Reason = FProcess->errorString();
            Report(end);
            // deleteLater, not delete: the object is still inside one of its own signal handlers.
            deleteLater();
        });
        QObject::connect(FProcess, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
            TLaunchEnd end;
            end.Kind = status == QProcess::CrashExit ? TLaunchEnd::leCrashed : TLaunchEnd::leEnded;
            end.ExitCode = exitCode;
            // The watch already reported leRunning, so a later failing end can only be logged.
            if (FReported && end.Failed())
                LogFileAdd(QStringLiteral("StartWatched: %1 ended with status %2 after the watch").arg(FName).arg(exitCode));
            Report(end);
            deleteLater();
        });
        FWatch->SetHandler([this] {
            FWatch->Stop();
            // A default TLaunchEnd is leRunning with status 0, which Failed() counts as success.
            Report(TLaunchEnd{});
        });
        FWatch->Start(watchMs);
        FProcess->start();
    }

    ~TWatchedRun() override { --gRunning; }

private:
    void Report(const TLaunchEnd& end)
    {
        FWatch->Stop();
        // Whichever of failure, end or timeout comes first is reported; the others only stop the
        // timer.
        if (FReported)
            return;
        FReported = true;
        if (FOnEnd)
            FOnEnd(end);
    }

    QString FName;
    std::function<void(const TLaunchEnd&)> FOnEnd;
    std::unique_ptr<IUiTimer> FWatch;
    QProcess* FProcess = nullptr;
    bool FReported = false;
};

} // namespace

int WatchedLaunchesRunning() { return gRunning; }

void StartWatched(const QString& program, const QStringList& arguments, int watchMs,
                  std::function<void(const TLaunchEnd&)> onEnd)
{
    // No owner keeps the object: it frees itself by deleteLater, and a program that never ends
    // keeps it alive until this program exits.
    new TWatchedRun(program, arguments, watchMs, std::move(onEnd));
}

} // namespace qm
