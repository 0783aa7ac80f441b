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
// it (read through a read-only connection that writes nothing beside the
// file): its quick check of every page, and the version row. Without a log
// the file is the whole database, and HeaderFault is asked first. With one,
// SQLite alone judges the pair: a main file shorter than its header says is
// sound when the log holds the rest (a checkpoint stopped part-way).
struct TProbe {
    QString Fault;     // empty when the file is sound
    TLocalFault Local; // set when the file could not be read for this computer's sake (Fault says so too)
    int Version = 0;   // VERSION.VER; 0 without that table or its row
};
TProbe Probe(const QString& path);

} // namespace DatabaseFileCheck
} // namespace qm
