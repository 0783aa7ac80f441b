/*
 * Runs a helper program in a child process, with a test home as HOME and a given temporary folder.
 * It waits up to a minute and reports how the helper ended and what it wrote to standard output.
 */
#include "HelperRun.h"

#include <QProcess>
#include <QProcessEnvironment>

namespace qm::test {

THelperRun RunHelper(const TTempHome& home, const QString& temp, const QString& helper, const QStringList& prefix,
                     const QStringList& extra)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), temp);
    env.insert(QStringLiteral("HOME"), home.Root());
    // Removed so the helper gets no runtime folder from the parent's environment.
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    p.setProcessEnvironment(env);
    const QStringList command = prefix
        + QStringList{BinaryDir() + QStringLiteral("/test-helpers/") + helper, home.Documents(), home.ExeDir()}
        + extra;
    p.start(command.first(), command.mid(1));
    THelperRun run;
    if (!p.waitForFinished(60000)) {
        // A killed run is reported as a crash.
        p.kill();
        p.waitForFinished();
    }
    run.Crashed = p.exitStatus() == QProcess::CrashExit;
    run.Exit = p.exitCode();
    run.Out = QString::fromUtf8(p.readAllStandardOutput());
    return run;
}

} // namespace qm::test
