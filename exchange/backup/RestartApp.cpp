/*
 * Has the platform launcher start this program again from its own cleaned folder after this run
 * ends, and logs the folder when that cannot be arranged.
 */
#include "exchange/backup/RestartApp.h"
#include "core/AppPaths.h"
#include "core/LogFile.h"
#include "platform/RestartLauncher.h"

#include <QCoreApplication>
#include <QDir>

namespace qm {

bool RestartApp()
{
    const QString folder = QDir::cleanPath(AppPaths::ExePath());
    const QString program = QCoreApplication::applicationFilePath();
    if (RestartLauncher().LaunchAfterExit(folder, program))
        return true;
    LogFileAdd(QStringLiteral("RestartApp: the program could not be started again from ") + folder);
    return false;
}

} // namespace qm
