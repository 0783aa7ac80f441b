#pragma once
#include <QString>

namespace qm {

// How a database file rebuilt from its write-ahead log (written aside and
// proved by the start, StartFiles.h) takes the place of the file, so that a
// stop at any step (a kill, a crash, a power cut) leaves files the next
// start can finish from, and the user is told once, naming the folder that
// keeps the files as they were:
//  1. a note "<database>.rebuild-note" names the kept folder
//     ("kept-<date>-<time>", KeptFiles.h) before it is made, and is put on
//     the disk;
//  2. the folder is made and the database's files (the file, its log and
//     its shared-memory file) are kept in it;
//  3. the rebuilt file takes the database's name in one step;
//  4. the log and the shared-memory file go (they are in the kept folder);
//  5. the note goes once the user has been told (Settle).
// A start that finds the note beside a file still empty or missing does the
// work again into the same kept folder; one that finds it beside a file in
// place finishes steps 4 and 5.
namespace LogRebuild {

// "<database>.rebuilt": the database being written from its log.
QString RebuiltPath(const QString& database);
// "<database>.rebuild-note"
QString NotePath(const QString& database);

struct TNote {
    bool Present = false;    // a note lies beside the database
    QString Kept;            // the kept folder it names; empty when the note is not whole
    bool WasMissing = false; // the file was missing (else empty) when the rebuild began
};
TNote ReadNote(const QString& database);

// Steps 1 to 4 for the rebuilt file, proved sound; a kept folder of an
// earlier start that was stopped (earlier.Kept) is used again, with what it
// holds already. The kept folder in *kept. An empty text, or what failed:
// before step 3 the files then stay as they were (what was kept of them
// too), and the rebuilt file is gone.
QString Place(const QString& database, const QString& rebuilt, bool wasMissing, const TNote& earlier, QString* kept);

// Step 4 for a file that an earlier start put in place: its log and
// shared-memory file go where the kept folder holds them (anything else
// stays). Gives the kept folder, empty when it is no longer there.
QString Finish(const QString& database, const TNote& note);

// Step 5: the note goes.
void Settle(const QString& database);

} // namespace LogRebuild
} // namespace qm
