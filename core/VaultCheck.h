#pragma once
#include <QDate>
#include <QString>
#include <functional>

class QObject;

namespace qm {

class TSqliteConnection;

// SQLite's check of every page of the vault, on a connection and a thread
// of its own beside the lock screen (at the program's start, once the first
// windows are shown): the start reads only the header and
// the pages it needs before the lock screen, and this check is never
// skipped. Until its verdict every write to the vault waits (its write
// gate, core/db/WriteGate.h):
//  - sound: the day's backup, when due, is begun (it holds the vault as it
//    stood before anything of this run was written), then writes go on;
//  - damaged: every write is refused, no backup is made, and the user is
//    told on the main thread (the program then ends, as a start that found
//    the damage would have);
//  - not checked, twice, for this computer's sake (a disk that fails to
//    read, a lock another program holds, no room): the same, but the user
//    is told it is this computer's fault, what failed and what to do,
//    never that the vault is damaged.
namespace VaultCheck {

// The program's start: a check begun from now on reads nothing until the
// first windows are shown (WindowsShown), so that it takes nothing from the
// start's own work; a write that waits for its verdict, from any thread,
// and Wait, let it run at once (a writer waits before it takes the vault's
// write lock, but it waits: the main thread's own write would otherwise
// wait until the windows show). Without this a check runs as it is begun.
void HoldUntilShown();
// The first windows are shown: a check held runs now.
void WindowsShown();
// Begins it; the vault's write gate is held already. backupDay: the day
// whose backup is taken when missing (invalid: none).
void Begin(const QString& vault, const QDate& backupDay);
// Waits for its end (and for the backup's copy); true when the vault was
// found sound, or no check was begun.
bool Wait();
// A write that nothing waits for on the way to the first challenge (a
// flag, a count), which must not hold that way up until the check's
// verdict: runs write on the main thread at once when no check holds the
// writes to the vault at path back; else it is put off, and runs from the
// main thread's event loop once the check has found the vault sound (never
// when it refused the writes), after the writes put off before it, in their
// order, and only while context lives (none: always). A write run at once
// throws to the caller; one put off is logged when it fails. Main thread
// only.
void WhenWritable(const QString& path, QObject* context, std::function<void()> write);
// The same for a write on the connection db to the vault: run at once on
// db; put off, on the data module's connection when it is still open on
// the same file (else not run; the program is ending).
void WhenWritable(TSqliteConnection& db, std::function<void(TSqliteConnection&)> write);
// Tells the user of a damage found, or of a check that could not run,
// once (main thread); the program then ends.
void ReportDamage();

} // namespace VaultCheck
} // namespace qm
