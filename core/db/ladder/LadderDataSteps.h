#pragma once

namespace qm {
class TSqliteConnection;

// The ladder steps that change data rather than layout. Each runs inside
// the transaction of its step and lets every error reach the ladder, which
// rolls the step back: no row is skipped while the version advances.
namespace LadderDataSteps {

// Encrypts every stored script that is not empty (version 23).
void EncryptScripts(TSqliteConnection& db);
// Keeps a copy of every stored script in COMMANDTEXT2 (version 50). The copy
// is the encrypted text as stored: no clear copy of a script is kept.
void CopyScripts(TSqliteConnection& db);
// Marks every script copy as encrypted (version 52); a clear copy left by an
// older program is encrypted first.
void MarkScriptCopiesEncrypted(TSqliteConnection& db);
// Encrypts the nine text fields of every card; the number loses its blanks
// first (version 57).
void EncryptCards(TSqliteConnection& db);
// Sets ISDEFAULT 1 on every destination whose script's service block
// declares it a default one (version 72).
void CorrectDefaultScripts(TSqliteConnection& db);
// Gives every row of the table a new identity (versions 104, 106, 108).
// The table is one of USERIMAGE, SPLASHIMAGES, CARDS.
void GiveIdentities(TSqliteConnection& db, const char* table);
// Turns the change stamps, local times of this computer's time zone as
// older versions wrote them, into UTC (DayNumber.h), each as the moment it
// stood for here (version 111): LASTUPDATED of destinations, cards,
// lock-screen pictures, the personal information and groups, DATECREATED
// of destinations and pictures, and the export point LASTEXPORT. A 0 (no
// stamp) and a value that is not a number stay as they are.
void StampsToUtc(TSqliteConnection& db);

} // namespace LadderDataSteps
} // namespace qm
