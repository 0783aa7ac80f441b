#pragma once
#include <QDate>
#include <QString>
#include <functional>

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
// verdict, nor the windows while the disk takes it: runs write on db at
// once when no check holds the writes to its file back and no write put off
// before it is still to run; else it is put off, and once the check has
// found the vault sound (never when it refused the writes) it runs on a
// thread of its own, on a connection of its own to the same file, after
// the writes put off before it, in their order (one that such a write asks
// for comes after them too). A write run at once throws to the caller; one
// put off is logged when it fails. What a write put off changes in
// the program's memory goes to the main thread (the write knows where it
// runs: OnMainThread()).
void WhenWritable(TSqliteConnection& db, std::function<void(TSqliteConnection&)> write);
// Waits until the writes put off whose check has given its verdict have
// run (the program's end; a write put off for a check still under way is
// not waited for).
void WaitForPutOff();
// For tests: called on the writes' own thread before each write put off;
// an empty one removes it.
void SetPutOffHook(std::function<void()> hook);
// Tells the user of a damage found, or of a check that could not run,
// once (main thread); the program then ends.
void ReportDamage();

} // namespace VaultCheck
} // namespace qm
