#pragma once
#include <QMap>
#include <QString>
#include <QStringList>

namespace qm {
class TSqliteConnection;

// The schema a vault has at each version of the user ladder, as the ladder
// builds it from nothing. Another copy of the vault (a backup to restore, a
// backup to sync with) must have exactly the schema of the version it
// states: its tables, each column with its type, default, NOT NULL and key
// as the program defines it, no constraint of its own, and no index,
// trigger or view beyond the program's (the indexes on the change times,
// UserSchema::ChangeIndexDefinitions, may be there or not). A column that a
// later step adds only when it is missing may already be there, as the
// current version defines it.
namespace VaultLayout {

// Upper-case table name -> upper-case column names, in column order.
using TLayout = QMap<QString, QStringList>;

// The layout at the version (1..current); empty for a version outside.
TLayout AtVersion(int version);

// Empty when the database's VERSION.VER lies in 1..current and its schema
// is the one of that version, else the reason. Throws TSqlError when the
// file cannot be read.
QString Check(TSqliteConnection& db);

// Empty when every value of the file is of its column's kind as the
// program reads it, else the reason ("RECORDS row 2, column UNICKID:
// binary data where a text belongs"): a TEXT column holds texts (a BLOB or
// a number there compares as another value in SQL than the text the
// program reads), a whole-number column whole numbers, a number column
// numbers (NULL, and an empty text as the program's readers take it as 0,
// are allowed in both); BLOB columns hold anything. Throws TSqlError when
// the file cannot be read.
QString ValueKinds(TSqliteConnection& db);

// "ok" from PRAGMA integrity_check (every page, every index, every
// constraint), else its first complaint. Reads the whole file; throws
// TSqlError when it cannot.
QString IntegrityCheck(TSqliteConnection& db);

} // namespace VaultLayout
} // namespace qm
