#pragma once
#include <QList>
#include <QString>

namespace qm {

// What keeps the account the program runs as from reaching its files and
// folders, told so that the user can mend it: each file or folder that
// cannot be reached is named with what cannot be done to it, its owner and
// mode, the account the program runs as, and the command that mends it
// (chown where another account owns it, chmod where its mode keeps the
// owner out, or the disk made writable). Every fault found is told at
// once, not one per start.
namespace AccessFaults {

struct TFault {
    QString Path;
    QString What;          // "your vault", "the folder", ...
    QString Holds;         // for a folder: "which holds " and what lies in it, for the user
    bool IsFolder = false;
    bool DataTree = false; // a folder or file of the program's own data folder (mended to 0700 / 0600)
    QString Cannot;        // "open", "read", "write to", "make a folder in", "safely use"
    int Error = 0;         // errno of the refusal; 0 when the entry is of the wrong kind or Why says it
    QString Why;           // for what other accounts could do (ToOwn): why it is not safe
    bool Known = false;    // owner and mode below were read
    uint Owner = 0;
    uint Mode = 0;
};

// The folder and every folder above it, as far as this account can go:
// every folder above must let it pass, and the folder itself be readable
// and writable. With mayMake a folder that is missing is to be made: the
// nearest folder above it must let this account make folders in it; without,
// a missing folder is no fault of access (the caller says it is missing).
// Stops at the first folder that keeps it out (what lies below cannot be
// seen). what: how the folder is called ("the folder"), holds: what it
// holds, named for the folder and every folder above it ("your vault and
// the picture library"; empty: nothing is said).
QList<TFault> ToFolder(const QString& folder, const QString& what, const QString& holds, bool mayMake = false);

// A file the program reads and writes: none when it is missing or may be
// read and written; else why not (not a file, not readable, not writable).
QList<TFault> ToFile(const QString& path, const QString& what);

// A file or folder that must be this account's alone (the vault with its
// log and shared-memory file, the settings file, the folders that hold
// them), looked at once the start has taken away what group and others
// were given of this account's own: named when another account owns it, or
// when group or others may still read or change it (a folder: put files in
// it or take them away). A link counts as what it leads to. None when it is
// missing.
QList<TFault> ToOwn(const QString& path, const QString& what, const QString& holds = {});

// The account the program runs as (its effective user's name).
QString Account();

// "it belongs to bob and its mode is 0600" (empty when not known).
QString OwnerAndMode(const TFault& fault);

// The command that mends one fault, e.g. sudo chown alice "/path", or
// chmod 600 "/path", or the words for a disk mounted read-only.
QString Fix(const TFault& fault);

// One sentence per fault: "cannot read your vault /path (Permission
// denied): it belongs to bob and its mode is 0600. To mend it: ...".
QString Sentence(const TFault& fault);

// The faults told after a sentence that names what could not be done
// ("... could not make the backup: it cannot ..."): each as "it " and its
// Sentence, then the account who runs as; empty when there are none.
QString Clauses(const QList<TFault>& faults, const QString& who);

// The whole message: the faults listed, the account named, what was not
// changed (nothingChanged, e.g. "Nothing has been changed and nothing is
// damaged.") and what to do then (after, e.g. "start Quillmere again").
// who: "Quillmere" or the tool's name.
QString Message(const QList<TFault>& faults, const QString& who, const QString& nothingChanged, const QString& after);

} // namespace AccessFaults
} // namespace qm
