#pragma once
#include <QString>
#include <functional>

namespace qm {

// Zips one file into an archive at zipPath under the password (stored,
// traditional encryption when the password is not empty). The entry is
// named after the file's bare name unless entryName is given. zipPath may
// name the very file being zipped: the archive is built beside it and
// renamed onto it. onProgress, when set, receives the percent done.
// Failures are logged by TZip; gives whether the archive was written.
bool FileToZip(const QString& filePath, const QString& zipPath, const QString& password,
               const std::function<void(int)>& onProgress = {}, const QString& entryName = QString());

} // namespace qm
