#pragma once
#include <QString>

namespace qm {

// SQLite's write-ahead log ("<database>-wal") read by its own format, without
// SQLite: a log beside a database file that is empty or missing must never
// be handed to SQLite, which takes such a pair for a new database and
// deletes the log. The log is read as SQLite would replay it: its frames in
// order while their salts match the header and their running checksum
// holds, up to the last frame that ends a transaction (a commit frame, which
// also gives the database's size in pages); frames after it are not part of
// the database.
//
// Nothing read from the log sizes what the reader holds or does: a page
// number or a database size is only compared and counted, never used as a
// count of things to make. What it holds is a few bytes for each frame
// that is in the file (and one page), and its work is one read of the file
// and a sort of its frames, whatever the numbers in them.
namespace WriteAheadLog {

struct TContents {
    QString Error;                // set when the log could not be read (the system's words)
    bool HasHeader = false;       // the log starts with a valid header
    int PageSize = 0;             // of the header
    qint64 ValidFrames = 0;       // frames whose checksums hold
    qint64 CommitFrame = 0;       // 1-based number of the last commit frame; 0 = none
    quint32 DatabasePages = 0;    // the database's size in pages at that commit
    quint32 PagesHeld = 0;        // how many of pages 1..DatabasePages have a frame up to that commit
    quint32 FirstPageMissing = 0; // the first page without a frame (0 when none is missing)

    // Every page of the database, up to its last commit, is in the log: the
    // log alone is the whole database.
    bool IsWhole() const { return Error.isEmpty() && DatabasePages > 0 && PagesHeld == DatabasePages; }
    // Whether the log holds any committed transaction at all.
    bool HoldsCommits() const { return CommitFrame > 0; }
};

// Reads the log (every frame, for the checksums).
TContents Read(const QString& logPath);

// Writes the database that the log holds (each page as its last frame up to
// the last commit left it) into target, a new file of mode 0600, on the disk
// when it returns. Returns an empty text, or why it could not (the file is
// then gone). Only for a log that IsWhole(): the file it writes is never
// longer than the log.
QString Rebuild(const QString& logPath, const QString& target);

} // namespace WriteAheadLog
} // namespace qm
