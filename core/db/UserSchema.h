#pragma once
#include <QStringList>

namespace qm {
class TSqliteConnection;

// The layout of the user database at its current version, in the column
// order every file of that version has.
namespace UserSchema {

inline constexpr int CurrentVersion = 111;
// The first version whose change stamps are UTC (DayNumber.h); the ladder's
// step to it turns the local times of an older vault into UTC.
inline constexpr int StampsInUtcSince = 111;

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

// The indexes on the change times that a sync part is selected by
// (TSyncPartWriter): without them every save would read every destination,
// picture and card. They belong to no version's layout: a file with or
// without them is the same version to this program and to older ones, which
// keep them up to date as SQLite does for any index. CreateChangeIndexes
// adds the ones that are missing ("CREATE INDEX IF NOT EXISTS") and is run
// whenever the vault is opened; it throws TSqlError on failure.
QStringList ChangeIndexDefinitions();
void CreateChangeIndexes(TSqliteConnection& db);

} // namespace UserSchema

namespace LibrarySchema {
inline constexpr int CurrentVersion = 2;
// Creates an empty picture library at the current version.
void CreateCurrent(TSqliteConnection& db);
} // namespace LibrarySchema

} // namespace qm
