// Reads arbitrary input as another copy of the vault: as a sync part (the
// part's own layout, then the input run on it as SQL, or the bytes as a
// file) merged into a vault, and as a whole database synced from a backup
// (groups and destinations). A part or copy is merged, refused whole, or
// merged with rows refused; nothing crashes, and the vault stays sound.
#include "FuzzSupport.h"
#include "core/db/UserSchema.h"
#include "core/sync/SyncPartSchema.h"
#include "exchange/backup/VaultSwap.h"
#include "exchange/sync/SyncManager.h"
#include "exchange/sync/SyncPartCheck.h"
#include "exchange/sync/SyncPartMerge.h"

#include <QDir>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace qm;
    const QString vault = fuzz::Home() + QStringLiteral("/vault.s3db");
    const QString outgoing = fuzz::Home() + QStringLiteral("/out");
    const QString part = fuzz::Home() + QStringLiteral("/part.s3db");
    const bool asPart = size == 0 || data[0] % 2 == 0;
    static const QString partTemplate = fuzz::Template(QStringLiteral("part-template.s3db"), UpdateSyncDB);
    static const QString vaultTemplate = fuzz::Template(QStringLiteral("vault-template.s3db"), [](TSqliteConnection& db) {
        UserSchema::CreateCurrent(db);
        db.Exec(QStringLiteral("INSERT INTO RECORDS (NAME, UNICKID, LASTUPDATED, GROUPID, POS) VALUES ('Mine', 'A', "
                               "45000.5, 1, 1)"));
    });
    fuzz::MakeDatabase(part, data + (size > 0), size - (size > 0), asPart ? partTemplate : vaultTemplate);
    fuzz::RemoveDatabase(vault);
    QFile::copy(vaultTemplate, vault);
    QDir(outgoing).removeRecursively();
    QDir().mkpath(outgoing);

    TSqliteConnection user;
    user.Open(vault, TSqliteConnection::TOpenMode::ReadWrite);
    TSqliteConnection other;
    try {
        other.Open(part, TSqliteConnection::TOpenMode::ReadOnlyForeign);
    } catch (const std::exception&) {
        return 0;
    }
    try {
        if (asPart) {
            TSyncPartMerge(user, other, outgoing, [] { return 45001.5; }).Run();
        } else if (CheckRestoredDatabase(other).isEmpty()) {
            TSyncManager manager(user, other, [] { return 45001.5; });
            CheckSyncObjects(other);
            manager.SyncGroups();
            manager.SyncRecords();
        }
    } catch (const TSyncRefusal&) {
    } catch (const std::exception&) {
    }
    // Whatever came, the vault holds only what the vault may hold.
    if (user.QuickCheck() != QLatin1String("ok"))
        std::abort();
    if (user.QueryValue(QStringLiteral("SELECT COUNT(*) FROM RECORDS WHERE GROUPID NOT BETWEEN 0 AND 9 OR POS NOT "
                                       "BETWEEN 0 AND 1000 OR LASTUPDATED NOT BETWEEN -693593 AND 2958466"))
            .toInt()
        != 0)
        std::abort();
    return 0;
}
