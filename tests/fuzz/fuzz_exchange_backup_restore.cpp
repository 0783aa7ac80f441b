// Reads arbitrary input as a database backup and restores it into a vault:
// the bytes as the backup archive itself (first byte odd), or a database
// (the input run as SQL on a vault of the current layout, or the bytes as a
// file) zipped with the backup password. The backup is unpacked within its
// bounds, checked, and only a vault that passes every check is swapped in.
// Whatever comes, the vault afterwards opens, is sound, and is either the
// old one or a vault of the program's own layout.
#include "FuzzSupport.h"
#include "RestoreChecks.h"
#include "core/db/UserSchema.h"
#include "core/db/ladder/VaultLayout.h"
#include "core/zip/Zip.h"
#include "exchange/backup/UnpackedBackup.h"
#include "exchange/backup/VaultSwap.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace qm;
    const QString home = fuzz::Home();
    // Small bounds keep each run cheap.
    AppSettings::SetValue(QLatin1String(AppSettings::BackupExtractionLimitKey), 4 << 20);
    const QString vault = AppPaths::UserDatabasePath();
    QDir().mkpath(AppPaths::DatabaseDir());
    static const QString vaultTemplate = fuzz::Template(QStringLiteral("vault-template.s3db"), [](TSqliteConnection& db) {
        fuzz::VaultWithOne(db, QStringLiteral("old vault"));
    });
    fuzz::RemoveDatabase(vault);
    QFile::copy(vaultTemplate, vault);

    QString archive = home + QStringLiteral("/backup.s3db");
    QFile::remove(archive);
    if (size > 0 && data[0] % 2 == 1) {
        archive = fuzz::WriteFile(QStringLiteral("backup.s3db"),
                                  QByteArray(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1)));
    } else {
        const QString database = home + QStringLiteral("/restored.s3db");
        fuzz::MakeDatabase(database, data + (size > 0), size - (size > 0), vaultTemplate);
        TZip zip = TZip::CreateZipper();
        zip.CanLogging = false;
        if (zip.Open(archive, AppSettings::DatabaseBackupPassword()))
            zip.AddFile(database, QStringLiteral("240101.s3db")), zip.Close();
    }

    bool swapped = false;
    {
        TUnpackedBackup work(archive, QStringLiteral("restore"));
        if (work.Ok() && fuzz::RestoreCheckRefusal(work).isEmpty())
            swapped = SwapVault(work.Path(), nullptr);
    }
    TSqliteConnection db;
    db.Open(vault, TSqliteConnection::TOpenMode::ReadOnlyForeign); // throws (and the fuzzer reports) when it is not sound
    if (swapped ? !VaultLayout::Check(db).isEmpty()
                : db.QueryValue(QStringLiteral("SELECT NAME FROM RECORDS")).toString() != QLatin1String("old vault"))
        std::abort();
    return 0;
}
