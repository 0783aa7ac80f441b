// Quillmere: a password and identity manager whose vault opens with a
// face-picture challenge.

#include "app/CommandLine.h"
#include "app/InstallServices.h"
#include "app/StartWarmUp.h"
#include "app/WindowReport.h"
#include "challenge/ProgramStart.h"
#include "core/ErrorReporter.h"
#include "core/LogFile.h"
#include "core/ProgramExit.h"
#include "core/VaultCheck.h"
#include "platform/ExitSignals.h"
#include "platform/InstanceGuard.h"
#include "platform/SessionBusAddress.h"

#include <QApplication>
#include <QScopeGuard>
#include <QTimer>
#include <exception>
#include <memory>

namespace {

int RunProgram(QApplication& app, qm::TInstanceGuard& guard, const QString& handedFile, const QByteArray& busAddress,
               qm::TStartWarmUp& warmUp)
{
    QApplication::setApplicationName(QStringLiteral("Quillmere"));
    QApplication::setOrganizationName(QStringLiteral("Quillmere"));
    QApplication::setApplicationVersion(QStringLiteral(QM_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);

    qm::InstallServices();
    if (!busAddress.isEmpty())
        qm::LogFileAdd(QStringLiteral("No session bus and no dbus-launch: the bus is looked for at %1 only")
                           .arg(QString::fromUtf8(busAddress)));
    if (!qm::TWindowReport::InstallFromEnvironment())
        return 1;
    // SIGTERM, SIGINT and SIGHUP end the program as its own exit does:
    // endpoint off, databases committed and closed, then the loops end.
    const qm::TExitSignals exitSignals([](int signo) {
        if (qm::IsProgramExiting())
            return;
        qm::LogFileAdd(QStringLiteral("ProgramExit: %1 received").arg(qm::TExitSignals::Name(signo)));
        qm::ProgramExit();
    });
    // The check of every page of the vault, and the day's backup after it,
    // wait until the first windows are shown: they take nothing from the
    // start's own work (writes to the vault wait for its verdict).
    qm::VaultCheck::HoldUntilShown();
    // A start that ends early lets it go too: a writer waiting for it
    // without hurrying it (the partner pictures' rotation) is joined at the
    // end.
    const auto letCheckGo = qScopeGuard([] { qm::VaultCheck::WindowsShown(); });
    if (!qm::StartProgram())
        return 1;
    // The first windows are shown: the lock screen's fonts are set up while
    // the partner's start picture is shown in front of it, and the check
    // begins once the loop has put them on the screen.
    warmUp.WindowsShown();
    QTimer::singleShot(0, &app, [] { qm::VaultCheck::WindowsShown(); });
    qm::TFileHandOver handOver;
    handOver.Listen(guard);
    handOver.Take(handedFile);
    // An exit asked for before the main loop runs (the loop would forget it).
    if (qm::IsProgramExiting())
        return 0;
    return app.exec();
}

} // namespace

int main(int argc, char* argv[])
{
    // Before any thread runs: it may set the session bus's address, so that
    // Qt's first look for the bus forks no launcher that cannot be found.
    const QByteArray busAddress = qm::SessionBusAddress::AvoidFailingAutolaunch();
    // One instance per user. A second start hands the file of its command
    // line (if any) to the running instance and ends, before the window
    // system is touched. A lock that cannot be trusted is refused out loud:
    // it must never pass for a running instance.
    const QString handedFile = qm::HandedFileArgument(argc, argv);
    qm::TInstanceGuard guard(QStringLiteral("QuillmereNew"));
    QString refusal;
    try {
        if (!guard.Acquire())
            return qm::HandToRunningInstance(guard, handedFile, argc, argv);
    } catch (const std::exception& e) {
        refusal = QString::fromLocal8Bit(e.what());
    }
    if (!refusal.isEmpty()) {
        QApplication app(argc, argv);
        qm::ShowErrorMessage(refusal);
        return 1;
    }

    // No Qt::AA_ShareOpenGLContexts: it starts GL with the application. The
    // web module makes the shared context when it is first loaded.
    auto warmUp = std::make_unique<qm::TStartWarmUp>();
    QApplication app(argc, argv);
    const int result = RunProgram(app, guard, handedFile, busAddress, *warmUp);
    warmUp.reset(); // its threads end before the application object does
    return result;
}
