/*
 * Builds the data folder list, root first, and makes each folder through CreateDir, going on past
 * any failure.
 */
#include "core/files/DataFolders.h"
#include "core/AppPaths.h"
#include "core/files/FileRoutines.h"

namespace qm {

QStringList DataFolders::DefaultFolders()
{
    QStringList folders{AppPaths::DataFolder()};
    // SyncParts is not among the folders made here.
    for (const char* name : {Sync, SyncPartsImport, Splash, Text, Pics, Path, Key, System, Logs, Backups})
        folders << AppPaths::DataSubFolder(QLatin1String(name));
    return folders;
}

QString QMDir() { return AppPaths::DocumentsDir(); }

bool CreateDefaultDirs()
{
    bool ok = true;
    // CreateDir comes first so that one failure never skips the folders after it.
    for (const QString& dir : DataFolders::DefaultFolders())
        ok = CreateDir(dir) && ok;
    return ok;
}

} // namespace qm
