#pragma once
#include <QString>
#include <functional>

namespace qm {

class TSqliteConnection;

// Whether a database taken from a backup may become the vault, checked on a
// connection that opened it read-only with the defensive settings (and its
// quick check): a VERSION table whose VER lies in 1..110, and no trigger or
// view (the vault is opened writable and trusted). Empty when it may, else
// the reason.
QString CheckRestoredDatabase(TSqliteConnection& foreign);

// Runs the vault's schema ladder on a scratch copy of the file in the folder
// and checks that every table of the current layout is there afterwards:
// the file would open after the restart. Empty when it does, else the reason.
QString CheckRestoredDatabaseUpgrades(const QString& file, const QString& scratchFolder);

// Puts newFile in the vault's place; the caller has closed every connection
// to the vault. The vault and its -wal and -shm files are renamed aside, a
// copy of newFile written beside them (flushed to disk) is renamed in, and
// the new vault is opened and checked. Any failure puts the old vault back
// as it was. The set-aside vault is deleted only once the new one opened.
// Gives false with the reason in error.
bool SwapVault(const QString& newFile, QString* error);

// For tests: called before each step of SwapVault ("stage", "aside",
// "place", "check"); a false makes that step fail. Empty: no faults.
using TVaultSwapFault = std::function<bool(const QString& step)>;
void SetVaultSwapFault(TVaultSwapFault fault);

} // namespace qm
