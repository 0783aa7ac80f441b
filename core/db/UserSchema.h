#pragma once
#include <QStringList>

namespace qm {
class TSqliteConnection;

// The layout of the user database at its current version, in the column
// order every file of that version has.
namespace UserSchema {

inline constexpr int CurrentVersion = 110;

// CREATE TABLE statements of every table of the current layout.
QStringList CurrentTableDefinitions();
// Table names of the current layout.
QStringList TableNames();

// Builds a user database of the current layout with the fixed default rows
// (groups, options, statistics, partners, default lock-screen picture) but
// without the default destination: a blank vault for tests and tools. The
// program builds and upgrades its own vault with TUserLadder
// (core/db/ladder/UserLadder.h), whose result has this layout too.
// Runs in one transaction; throws TSqlError and leaves the file untouched on
// failure.
void CreateCurrent(TSqliteConnection& db);

// Inserts the default rows into the freshly created tables.
void InsertDefaultRows(TSqliteConnection& db);

} // namespace UserSchema

namespace LibrarySchema {
inline constexpr int CurrentVersion = 2;
// Creates an empty picture library at the current version.
void CreateCurrent(TSqliteConnection& db);
} // namespace LibrarySchema

} // namespace qm
