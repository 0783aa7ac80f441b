#pragma once
#include "core/files/LocalFault.h"

#include <QString>
#include <QTemporaryDir>
#include <functional>

namespace qm {

// The database of a database backup (a zip with the database-backup
// password), unpacked for reading: the archive's first entry is extracted
// under a name of ours ("<purpose>.s3db") into a private folder of ours
// (VaultRecovery::UnpackRoot, beside the vault); the entry's own name is
// ignored, so nothing lands anywhere else. The folder goes with the object,
// on every road, and a folder left by a crash goes at the next start.
//
// The entry extracted (the first file entry; folder entries do not count)
// must be encrypted under the password, as every backup is.
// Unpacking is bounded by what a vault can be, before anything is written:
// the entry's declared size must lie within AppSettings::
// BackupExtractionLimit, a large entry may not be packed tighter than
// MaxPackingRatio to one (no real vault is), and the folder must have room
// for the database three times over (the unpacked file, the upgrade check's
// scratch copy and the copy staged beside the vault).
class TUnpackedBackup {
public:
    static constexpr qint64 RatioFreeBytes = qint64(64) << 20; // below this, any packing
    static constexpr qint64 MaxPackingRatio = 100;
    static constexpr int SpaceCopies = 3;

    // purpose names the folder and the file ("restore", "sync"); onProgress
    // follows the extraction in percent.
    TUnpackedBackup(const QString& fileName, const QString& purpose, const std::function<void(int)>& onProgress = {});
    TUnpackedBackup(const TUnpackedBackup&) = delete;
    TUnpackedBackup& operator=(const TUnpackedBackup&) = delete;

    // False when the file is no such archive, holds no entry, the entry is
    // beyond the bounds above, or it cannot be extracted (a wrong password,
    // damage). Refusal() then says why, for the log.
    bool Ok() const { return FOk; }
    QString Refusal() const { return FRefusal; }
    // Set when the backup could not be unpacked for this computer's sake
    // (no room beside the vault, no folder to unpack into): the archive is
    // not to be blamed.
    const TLocalFault& Fault() const { return FFault; }
    QString Path() const { return FPath; }         // the database
    QString Folder() const { return FDir.path(); } // the private folder
    // Removes the folder now; false when it cannot be removed.
    bool Remove() { return FDir.remove(); }

private:
    static QString MakeRoot();
    QTemporaryDir FDir;
    QString FPath;
    QString FRefusal;
    TLocalFault FFault;
    bool FOk = false;
};

} // namespace qm
