#pragma once
#include <QList>

namespace qm {
class TSqliteConnection;

// What a run of the user ladder found and did.
struct TLadderResult {
    bool IsNewDatabase = false; // the file had no VERSION row
    int FromVersion = 0;        // VERSION.VER before the run (0: none)
    int Version = 0;            // VERSION.VER after the run
};

// The schema ladder of the user database: numbered steps that build a new
// file from nothing, with its default content, and bring a file of any
// older version to the current layout (UserSchema::CurrentTableDefinitions).
//
// Every step runs in one transaction together with the update of
// VERSION.VER, so a step either takes effect whole or not at all: a failed
// step rolls back and leaves the file at the version of the last completed
// step, and the ladder stops with TLadderError. A new file is built in one
// transaction from its first step to its last, so an interrupted build
// leaves no half-made vault behind (the next start builds it again).
//
// A file written by a newer program (VER above the current version) is
// refused with TLadderError and left untouched.
class TUserLadder {
public:
    static constexpr int CurrentVersion = 111;

    explicit TUserLadder(TSqliteConnection& db);

    TLadderResult Run();

    // Whether Run also encrypts the clear script copies that older programs
    // left (it reads every destination for them); on by default. The start
    // leaves them to the vault's check, beside the lock screen.
    void SetEncryptClearCopies(bool encrypt) { FEncryptClearCopies = encrypt; }

    // The step numbers, in the order they run (versions that no step
    // writes are missing).
    static QList<int> StepNumbers();

private:
    void RunStep(int number, bool isNew);

    TSqliteConnection& FDb;
    bool FEncryptClearCopies = true;
};

} // namespace qm
