/*
 * Wraps the personal-information store for the editor window. Load and Save move FInfo to and from
 * the store; Forget clears it. Each of these that replaces FInfo or completes a write also retakes
 * FStoredState. WasChanges compares the current state text with that snapshot, so it is false
 * right after any of them.
 */
#include "records/personal/PersonalInfoModel.h"
#include "core/DayNumber.h"
#include "core/LogFile.h"
#include "core/sync/SyncPartWriter.h"

namespace qm {

// Empty sync or clock callbacks are replaced by CreateSyncDB and NowAsStamp, so Save can call
// FSync and FClock without checking them.
TPersonalInfoModel::TPersonalInfoModel(TSqliteConnection& db, TSyncWriter sync, TClock clock)
    : FStore(db), FSync(sync ? std::move(sync) : TSyncWriter(&CreateSyncDB)),
      FClock(clock ? std::move(clock) : TClock(&NowAsStamp))
{
    // Snapshot of the still-empty values, so WasChanges stays false until something is typed or
    // loaded.
    FStoredState = GetState();
}

bool TPersonalInfoModel::Load(QString* error)
{
    bool ok = true;
    try {
        FInfo = FStore.Load();
    } catch (const std::exception& e) {
        const QString message = QString::fromUtf8(e.what());
        LogFileAdd(QStringLiteral("TPersonalInfoModel.Load error: ") + message);
        if (error)
            *error = QStringLiteral("The personal information could not be read: ") + message;
        FInfo = {};
        ok = false;
    }
    // After a failed read FInfo is empty, so this unlocks editing as it would for a vault with
    // nothing stored.
    FEditorsEnabled = DataEmpty();
    FStoredState = GetState();
    return ok;
}

bool TPersonalInfoModel::Save(QString* error)
{
    try {
        FStore.Save(FInfo, FClock());
    } catch (const std::exception& e) {
        const QString message = QString::fromUtf8(e.what()); // SQLite's text: the values are bound, never in it
        LogFileAdd(QStringLiteral("TPersonalInfoModel.Save error: ") + message);
        if (error)
            *error = QStringLiteral("The personal information could not be saved: ") + message;
        return false;
    }
    // The snapshot moves only after a successful write; on failure the earlier return keeps it, so
    // the changes still count as unsaved.
    FStoredState = GetState();
    FSync();
    return true;
}

void TPersonalInfoModel::Forget()
{
    FInfo = {};
    FStoredState = GetState();
    FEditorsEnabled = true;
}

} // namespace qm
