#pragma once
#include <QString>
#include <functional>

namespace qm {

class TSqliteConnection;

// Whether a database taken from a backup may become the vault, checked on a
// connection that opened it read-only with the defensive settings (and its
// quick check): a VERSION table whose VER lies in 1..110, exactly the tables
// of that version with their columns (VaultLayout.h), a clean PRAGMA
// integrity_check, and no trigger or view (the vault is opened writable and
// trusted). Empty when it may, else the reason.
QString CheckRestoredDatabase(TSqliteConnection& foreign);

// Runs the vault's schema ladder on a scratch copy of the file in the folder
// and checks that every table of the current layout is there afterwards:
// the file would open after the restart. Empty when it does, else the reason.
QString CheckRestoredDatabaseUpgrades(const QString& file, const QString& scratchFolder);

// Puts newFile in the vault's place; the caller has closed every connection
// to the vault. The vault's write-ahead log is folded into it first; a copy
// of newFile is written beside the vault (flushed to disk); the old vault
// is kept under a second name (a hard link, else a copy); the copy is
// renamed over the vault in one step, and the new vault is opened and
// checked. The vault's name never stands empty: a crash at any point leaves
// the old vault or the new one there, and the next start removes what is
// left beside it (VaultRecovery.h). Any failure puts the old vault back.
// Gives false with the reason in error.
bool SwapVault(const QString& newFile, QString* error);

// For tests: called before each step of SwapVault ("stage", "aside",
// "place", "check"); a false makes that step fail. Empty: no faults.
using TVaultSwapFault = std::function<bool(const QString& step)>;
void SetVaultSwapFault(TVaultSwapFault fault);
// For tests: SwapVault stops dead at the point ("stage", "aside", "place",
// "check", "cleanup") as if the program were killed there, leaving the
// files as they are. Empty: it never stops.
void SetVaultSwapKillPoint(const QString& point);

} // namespace qm
