#pragma once
#include <QString>

namespace qm {

class TPathRecord;
class TSqliteConnection;

// One destination as the editor stores it in RECORDS. The script is given
// in clear and stored encrypted only (COMMANDTEXT, and COMMANDTEXT2 with
// CT2ENCRYPTED = 1).
struct TDestinationRow {
    QString Name;
    QString Comment;
    QString Script;
    int GroupId = 0;
    int Pos = 0;
    QString UnickID;
    bool IsManual = true;
    bool IsDefault = false;
};

// Inserts a new row with DATECREATED and LASTUPDATED = now; returns its ID,
// taken from the insert itself. Throws TSqlError.
int InsertDestination(TSqliteConnection& db, const TDestinationRow& row, double now);
// Updates the row's name, note, script, group, position, default flag and
// LASTUPDATED. Returns false when no row has that ID (any more). Throws
// TSqlError.
bool UpdateDestination(TSqliteConnection& db, int id, const TDestinationRow& row, double now);
// Deletes the row. Throws TSqlError.
void DeleteDestination(TSqliteConnection& db, int id);

// Whether a destination other than ownId (-1: none is skipped) holds the
// row identity. Throws TSqlError.
bool IsIdentityHeld(TSqliteConnection& db, const QString& unickID, int ownId = -1);
// The destination that holds the row identity (the first stored, when an
// older vault holds it twice), its script in clear; false when none does.
// Throws TSqlError, or the cipher's error for a script that does not
// decrypt.
bool FindDestinationByIdentity(TSqliteConnection& db, const QString& unickID, TPathRecord& out);

// The name check of a save.
enum TNameVerdict { nvFree, nvEmpty, nvTaken };
struct TNameCheck {
    TNameVerdict Verdict = nvFree;
    QString Suggestion; // nvTaken: the name with the first free number at its end
};

// The name without characters of code 0 to 32 at its ends.
QString TrimName(const QString& name);
// Whether another destination (not ownId; -1: none is skipped) has exactly
// this name, ASCII letters matched without regard to case. Throws TSqlError.
bool IsDestinationNameTaken(TSqliteConnection& db, const QString& name, int ownId);
// Checks a typed name: empty after trimming; unchanged since loading or
// saving (startName, exact) is free without a look; taken by another
// destination gives a suggestion: a name ending in a digit d becomes the
// name without it followed by d + 1, any other name gets 1; the number goes
// up while that name is taken too. Throws TSqlError.
TNameCheck CheckDestinationName(TSqliteConnection& db, const QString& typed, const QString& startName, int ownId);

} // namespace qm
