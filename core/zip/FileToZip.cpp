/*
 * Builds a zipper TZip, opens zipPath under the password, adds the one file, passes each item
 * percent on to onProgress and reports whether Close wrote the archive.
 */
#include "core/zip/FileToZip.h"
#include "core/zip/Zip.h"

namespace qm {

bool FileToZip(const QString& filePath, const QString& zipPath, const QString& password,
               const std::function<void(int)>& onProgress, const QString& entryName)
{
    TZip zip = TZip::CreateZipper();
    if (onProgress)
        zip.OnItemProgress = [&onProgress](quint8 percent) { onProgress(percent); };
    if (!zip.Open(zipPath, password))
        return false;
    zip.AddFile(filePath, entryName);
    return zip.Close();
}

} // namespace qm
