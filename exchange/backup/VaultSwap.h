#pragma once
#include "core/files/LocalFault.h"

#include <QString>
#include <functional>

namespace qm {

class TSqliteConnection;

// Whether a database taken from a backup may become the vault, checked on a
// connection that opened it read-only with the defensive settings (and its
// quick check): a VERSION table whose VER lies in 1..110, exactly the schema
// of that version (VaultLayout.h: its tables, every column's definition, no
// constraint, index, trigger or view of its own; the vault is opened
// writable and trusted), a clean PRAGMA integrity_check, row numbers the
// program can count, and values of their columns' kinds
// (VaultLayout::ValueKinds). Empty when it may, else
// the reason; when the file could not be read for this computer's sake (a
// disk error) fault says so, and the file is not to be blamed.
QString CheckRestoredDatabase(TSqliteConnection& foreign, TLocalFault* fault = nullptr);

// Runs the vault's schema ladder on a scratch copy of the file in the folder
// and checks that the result has the schema of the current version: the
// file would open after the restart. Empty when it does, else the reason;
// fault is set when the check failed for this computer's sake (no room for
// the copy, a disk error).
QString CheckRestoredDatabaseUpgrades(const QString& file, const QString& scratchFolder,
                                      TLocalFault* fault = nullptr);

// Puts newFile in the vault's place; the caller has closed its connections
// to the vault, and the swap first waits for the program's own work beside
// them (the vault's check and the day's backup it reads the vault for) and
// stops the positions being stored aside (the vault's next load settles
// them). First a note of the restore is written beside the vault
// (VaultRecovery::WriteRestoreNote, naming backup, the file as the user
// chose it; newFile when empty), so that a start after a stop at any later
// point says which vault the user has. The vault's write-ahead log is
// folded into it; a copy of newFile is written beside the vault, put into
// the vault's journal mode (write-ahead log: the vault in place then opens
// without writing) and flushed to disk; the old vault is kept under a
// second name (a hard link, else a copy); the copy is renamed over the
// vault in one step, and the new vault is opened and checked. The vault's
// name never stands empty: a crash at any point leaves the old vault or
// the new one there, and the next start removes what is left beside it
// (VaultRecovery.h). Every change of the folder is flushed to the disk
// before the next step; a flush that fails is a failure. Any failure puts
// the old vault back and removes the note. Gives false with the reason in
// error; fault is set when the reason lies with this computer (a full
// disk). On success the note stays until the caller has told the user
// (VaultRecovery::RemoveRestoreNote).
bool SwapVault(const QString& newFile, QString* error, TLocalFault* fault = nullptr, const QString& backup = {});

// For tests: called before each step of SwapVault ("note", "stage",
// "stage-mode", "aside", "place", "check") and each flush of the folder ("sync-stage",
// "sync-aside", "sync-place", "sync-cleanup"); a false makes it fail.
// Empty: no faults.
using TVaultSwapFault = std::function<bool(const QString& step)>;
void SetVaultSwapFault(TVaultSwapFault fault);
// For tests: SwapVault stops dead at the point ("note", "stage", "aside",
// "place", "check", "cleanup") as if the program were killed there, leaving the
// files as they are. Empty: it never stops.
void SetVaultSwapKillPoint(const QString& point);

} // namespace qm
