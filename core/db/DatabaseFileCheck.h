#pragma once
#include "core/files/LocalFault.h"

#include <QString>

namespace qm {

// Looks at a database file before anything opens it for writing, so that a
// damaged or foreign file is never "repaired" into a new empty one.
namespace DatabaseFileCheck {

// What the file's own bytes say, without SQLite: empty when the file is a
// regular file that starts with a database header and is as long as that
// header declares; else the reason ("the file is empty", "the file is not
// a database", "the file is truncated: ...").
QString HeaderFault(const QString& path);

// What SQLite makes of the file, together with the write-ahead log beside
// it (read through a read-only connection on the files as they lie; SQLite
// may make the shared-memory file, nothing else is written): its quick check
// of every page, and the version row. Without a log the file is the whole
// database, and HeaderFault is asked first. With one, SQLite alone judges
// the pair: a main file shorter than its header says is sound when the log
// holds the rest (a checkpoint stopped part-way). Never for a file that is
// empty or missing beside a log with something in it (see
// TSqliteConnection::Open): that is a fault of its own.
struct TProbe {
    QString Fault;        // empty when the file is sound
    TLocalFault Local;    // set when the file could not be read for this computer's sake (Fault says so too)
    int Version = 0;      // VERSION.VER; 0 without that table or its row
    bool Checked = false; // the quick check of every page ran
};
// With tidy, a log (empty) and a shared-memory file that the probe made are
// removed again, and the file's header is read first; only where no other
// connection can have the file open. Without, nothing but SQLite reads the
// file: a descriptor of it closed would drop the locks of this process's
// connections on it.
TProbe Probe(const QString& path, bool tidy = true);

// The start's look, which reads only what it must: the header, and the
// pages SQLite reads to give the version (page one, the schema, VERSION).
// A file whose header does not say it is whole while a log lies beside it
// (a checkpoint stopped part-way) is probed whole, as Probe does.
TProbe ProbeStart(const QString& path);

} // namespace DatabaseFileCheck
} // namespace qm
