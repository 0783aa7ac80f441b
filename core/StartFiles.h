#pragma once
#include "core/files/LocalFault.h"

#include <QString>

namespace qm {

// The start's look at the files of the vault and of the picture library
// before anything opens them for writing. Nothing that lies beside them is
// thrown away:
//  - a file that is empty or missing beside a write-ahead log with
//    something in it is never handed to SQLite (which would take the pair
//    for a new database and delete the log). Where the log holds the whole
//    database (every page, up to a completed transaction), the file is
//    rebuilt from the log: built aside, synced, proved sound by SQLite's
//    integrity check and to be a database of its kind (a vault, or the
//    picture library), and only then put in place, the files as they were
//    kept in a folder "kept-<date>-<time>" beside them (LogRebuild.h: a
//    rebuild stopped at any step is finished by the next start, and told).
//    Otherwise the start stops and says what it found and where;
//  - a new vault is made only where nothing of an old one lies;
//  - a file, log, shared-memory file or folder that this account may not
//    read or write is named as such (owner and mode, or the disk mounted
//    read-only), never as damage; "damaged" is only what SQLite finds
//    unsound.
namespace StartFiles {

struct TVerdict {
    bool Refused = false; // the start must stop; Message says why (nothing was changed)
    bool New = false;     // no vault and nothing of one: a new vault is made
    QString Message;      // the refusal
    TLocalFault Local;    // set when the refusal lies with this computer (a full disk, a disk error)
    QString Notice;       // what the start did that the user is to know (a file rebuilt from its log)
    QString RebuildNoteOf; // the database whose rebuild's note goes once Notice has been shown (NoticeShown)
    int Version = 0;      // VERSION.VER of the database (0: none, or not read)
    bool Checked = false; // SQLite's check of every page has run and found the file sound
};

// The folders on the way to the database folder, the folder itself, every
// file of the library and the vault, and the settings file (which holds the
// lock-out after wrong picks) with its folder, as far as this account's
// rights go; and whether the vault, the settings file and the folders that
// hold them are this account's alone (AccessFaults::ToOwn): an empty text,
// or the refusal, which names every one that keeps it out or is not safe,
// with its owner, its mode and the command that mends it (AccessFaults.h).
QString AccessFault();

// Once the verdict's notice has been shown: a rebuild from the log is told,
// and its note goes (a start stopped before that tells it again).
void NoticeShown(const TVerdict& verdict);

// The picture library: missing, empty beside its log, rebuilt, damaged,
// sound. Its header is looked at; SQLite checks it only when the header
// does not say it is whole (a checkpoint stopped part-way).
TVerdict CheckLibrary();

// The vault. When fullCheck, SQLite's quick check of every page runs on it
// too; otherwise only its header, and the pages SQLite reads to give its
// version.
TVerdict CheckVault(bool fullCheck);

// What the user is told of a vault found damaged once the start went on
// (the check of every page runs beside the lock screen).
QString DamagedVaultMessage(const QString& fault);
// What the user is told when that check could not run, twice, for this
// computer's sake (a disk that fails to read, a lock another program
// holds, no room): which files, what failed, that it is no damage of the
// vault, and what to do.
QString UncheckedVaultMessage(const TLocalFault& fault);

// The folder in which the files as they were are kept before a file
// rebuilt from its log takes their place ("<database folder>/kept-...").
QString KeptFolderPrefix();

} // namespace StartFiles
} // namespace qm
