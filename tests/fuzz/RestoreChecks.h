#pragma once
// The checks a restore makes of an unpacked backup before it swaps it in,
// in the restore's order (the file opened as a foreign database and its
// layout and values looked at, then its way up to the current version tried
// aside), for the backup target and the tool that writes its seeds.
#include "core/db/SqliteConnection.h"
#include "exchange/backup/UnpackedBackup.h"
#include "exchange/backup/VaultSwap.h"

#include <QString>
#include <exception>

namespace qm::fuzz {

// Why a restore would refuse the unpacked backup; empty when it takes it.
inline QString RestoreCheckRefusal(const TUnpackedBackup& work)
{
    QString reason;
    try {
        TSqliteConnection foreign;
        foreign.Open(work.Path(), TSqliteConnection::TOpenMode::ReadOnlyForeign);
        reason = CheckRestoredDatabase(foreign);
    } catch (const std::exception& e) {
        reason = QString::fromUtf8(e.what());
    }
    if (reason.isEmpty())
        reason = CheckRestoredDatabaseUpgrades(work.Path(), work.Folder());
    return reason;
}

} // namespace qm::fuzz
