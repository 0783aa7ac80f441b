#pragma once
#include <QString>
#include <QTemporaryDir>
#include <functional>

namespace qm {

// The database of a database backup (a zip with the database-backup
// password), unpacked for reading: the archive's first entry is extracted
// under a name of ours ("<purpose>.s3db") into a private temporary folder of
// ours; the entry's own name is ignored, so nothing lands anywhere else.
// The folder goes with the object, on every road.
class TUnpackedBackup {
public:
    // purpose names the folder and the file ("restore", "sync"); onProgress
    // follows the extraction in percent.
    TUnpackedBackup(const QString& fileName, const QString& purpose, const std::function<void(int)>& onProgress = {});
    TUnpackedBackup(const TUnpackedBackup&) = delete;
    TUnpackedBackup& operator=(const TUnpackedBackup&) = delete;

    // False when the file is no such archive, holds no entry, or the entry
    // cannot be extracted (a wrong password, damage, the extraction limits).
    bool Ok() const { return FOk; }
    QString Path() const { return FPath; }         // the database
    QString Folder() const { return FDir.path(); } // the private folder
    // Removes the folder now; false when it cannot be removed.
    bool Remove() { return FDir.remove(); }

private:
    QTemporaryDir FDir;
    QString FPath;
    bool FOk = false;
};

} // namespace qm
