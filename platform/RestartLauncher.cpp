/*
 * Keeps the launcher in a process-wide slot that begins as the shell launcher. The shell launcher
 * starts a detached /bin/sh whose script reads the folder and program as $1 and $2, with "sh"
 * given as $0.
 */
#include "platform/RestartLauncher.h"

#include <QProcess>

namespace qm {
namespace {
std::unique_ptr<IRestartLauncher>& RestartLauncherSlot()
{
    static std::unique_ptr<IRestartLauncher> launcher = std::make_unique<TShellRestartLauncher>();
    return launcher;
}
} // namespace

QString TShellRestartLauncher::Script() { return QStringLiteral("sleep 3; cd \"$1\" && exec \"$2\""); }

bool TShellRestartLauncher::LaunchAfterExit(const QString& folder, const QString& program)
{
    // Nothing is started for an empty folder or program.
    if (folder.isEmpty() || program.isEmpty())
        return false;
    return QProcess::startDetached(QStringLiteral("/bin/sh"),
                                   {QStringLiteral("-c"), Script(), QStringLiteral("sh"), folder, program}, folder);
}

IRestartLauncher& RestartLauncher() { return *RestartLauncherSlot(); }

void SetRestartLauncher(std::unique_ptr<IRestartLauncher> launcher)
{
    // Passing nullptr puts a fresh shell launcher back, so RestartLauncher never dereferences an
    // empty slot.
    RestartLauncherSlot() = launcher ? std::move(launcher) : std::make_unique<TShellRestartLauncher>();
}

} // namespace qm
