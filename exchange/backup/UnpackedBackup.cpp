#include "exchange/backup/UnpackedBackup.h"

#include "core/AppSettings.h"
#include "core/zip/Zip.h"

#include <QDir>

namespace qm {

TUnpackedBackup::TUnpackedBackup(const QString& fileName, const QString& purpose,
                                 const std::function<void(int)>& onProgress)
    : FDir(QDir::tempPath() + QStringLiteral("/quillmere-%1-XXXXXX").arg(purpose))
    , FPath(FDir.path() + QLatin1Char('/') + purpose + QStringLiteral(".s3db"))
{
    if (!FDir.isValid())
        return;
    TZip zip = TZip::CreateUnzipper();
    zip.CanLogging = false;
    if (onProgress)
        zip.OnItemProgress = [&onProgress](quint8 percent) { onProgress(percent); };
    FOk = zip.Open(fileName, AppSettings::DatabaseBackupPassword()) && !zip.FileList().isEmpty()
        && zip.ExtractFile(0, FPath);
    zip.Close();
}

} // namespace qm
