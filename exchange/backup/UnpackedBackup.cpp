/*
 * Makes a private folder under the recovery root and screens the archive's first entry before
 * anything is written: it must be encrypted, declare a size within the limit, a believable packing
 * ratio and room for three copies. Only then is the entry extracted under the fixed name. Every
 * refusal fills FRefusal for the log; a disk that lacks room or a folder that cannot be made also
 * sets FFault, so the archive is not blamed.
 */
#include "exchange/backup/UnpackedBackup.h"

#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/db/VaultRecovery.h"
#include "core/files/DiskSpace.h"
#include "core/zip/Zip.h"


namespace qm {

// Runs from the member initializer, so the root exists before QTemporaryDir makes its own
// subfolder in it.
QString TUnpackedBackup::MakeRoot()
{
    const QString root = VaultRecovery::UnpackRoot();
    AppPaths::MakePrivateFolder(root);
    return root;
}

// FDir is initialised before FPath, which reads FDir.path(); the header's member order keeps it
// so.
TUnpackedBackup::TUnpackedBackup(const QString& fileName, const QString& purpose,
                                 const std::function<void(int)>& onProgress)
    : FDir(MakeRoot() + QStringLiteral("/%1-XXXXXX").arg(purpose))
    , FPath(FDir.path() + QLatin1Char('/') + purpose + QStringLiteral(".s3db"))
{
    // The user knows the folder of the vault, not the private one beside it.
    const QString vaultFolder = AppPaths::DatabaseDir();
    if (!FDir.isValid()) {
        FRefusal = QStringLiteral("no private folder to unpack into: ") + FDir.errorString();
        // With under a megabyte free beside the vault, the missing folder is told as a full disk;
        // otherwise with QTemporaryDir's own error.
        FFault = DiskSpace::LacksRoom(vaultFolder, DiskSpace::MegaByte)
            ? TLocalFault{DiskSpace::FullMessage(vaultFolder), true}
            : TLocalFault{QStringLiteral("The backup could not be unpacked: ") + FDir.errorString(), false};
        return;
    }
    TZip zip = TZip::CreateUnzipper();
    zip.CanLogging = false;
    if (onProgress)
        zip.OnItemProgress = [&onProgress](quint8 percent) { onProgress(percent); };
    if (!zip.Open(fileName, AppSettings::DatabaseBackupPassword()) || zip.FileList().isEmpty()) {
        FRefusal = QStringLiteral("it is not a backup archive, or it is empty");
        return;
    }
    qint64 size = 0;
    qint64 packed = 0;
    const qint64 limit = AppSettings::BackupExtractionLimit();
    // The entry that is checked is the one extracted: the first file entry.
    if (!zip.IsEntryEncrypted(0)) {
        // A backup is always written under the password; an archive without
        // it is no backup of ours.
        FRefusal = QStringLiteral("its entry is not protected by the backup password");
    } else if (!zip.EntrySizes(0, size, packed)) {
        FRefusal = QStringLiteral("its entry declares no size");
    } else if (size > limit) {
        // Example: a 200 MiB entry (above the 64 MiB threshold) is refused when it packs into less
        // than 2,097,152 bytes; entries up to 64 MiB pass at any ratio.
        FRefusal = QStringLiteral("its entry declares %1 bytes, more than the %2 a backup may hold").arg(size).arg(limit);
    } else if (size > RatioFreeBytes && size / MaxPackingRatio > packed) {
        FRefusal = QStringLiteral("its entry declares %1 bytes packed into %2, tighter than any database packs")
                       .arg(size)
                       .arg(packed);
    } else {
        const qint64 free = DiskSpace::FreeBytes(FDir.path());
        // A negative result means the free space is unknown, and no refusal follows. Example: 300
        // MB free, 120 MB entry: 100 < 120, refused.
        if (free >= 0 && free / SpaceCopies < size) {
            FRefusal = QStringLiteral("%1 bytes are free beside the vault, too few for a database of %2 bytes")
                           .arg(free)
                           .arg(size);
            FFault = {DiskSpace::FullMessage(vaultFolder, size * SpaceCopies), true};
        }
    }
    if (FRefusal.isEmpty()) {
        FOk = zip.ExtractFile(0, FPath);
        // A failed extraction is blamed on the disk only when the folder lacks room for one copy.
        if (!FOk && DiskSpace::LacksRoom(FDir.path(), size)) {
            FRefusal = QStringLiteral("its entry of %1 bytes found no room beside the vault").arg(size);
            FFault = {DiskSpace::FullMessage(vaultFolder, size * SpaceCopies), true};
        } else if (!FOk) {
            FRefusal = QStringLiteral("its entry cannot be extracted (another password, or damage)");
        }
    }
    zip.Close();
}

} // namespace qm
