/*
 * Renames a file inside its own folder and never replaces an existing one. renameat2 with
 * RENAME_NOREPLACE does the check and the rename in one step. A missing path or a folder returns
 * false and is not logged; every other refusal is logged.
 */
#include "exchange/files/RenameFile.h"
#include "core/LogFile.h"

#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <fcntl.h>

namespace qm {

bool RenameFile(const QString& filePath, const QString& newFileName)
{
    const QFileInfo info(filePath);
    if (filePath.isEmpty() || !info.exists() || info.isDir())
        return false;
    // A name with a slash, or "." or "..", would leave the folder or name a folder; such a name
    // skips the rename and is logged.
    const bool bare = !newFileName.isEmpty() && !newFileName.contains(QLatin1Char('/'))
        && newFileName != QLatin1String(".") && newFileName != QLatin1String("..");
    const QString target = info.absolutePath() + QLatin1Char('/') + newFileName;
    // Never over another file: the rename fails when the name is taken.
    if (bare
        && ::renameat2(AT_FDCWD, QFile::encodeName(info.absoluteFilePath()).constData(), AT_FDCWD,
                       QFile::encodeName(target).constData(), RENAME_NOREPLACE)
            == 0)
        return true;
    LogFileAdd(QStringLiteral("Cannot rename file ") + filePath);
    return false;
}

} // namespace qm
