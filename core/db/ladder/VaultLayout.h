#pragma once
#include <QMap>
#include <QString>
#include <QStringList>

namespace qm {
class TSqliteConnection;

// The tables and columns a vault has at each version of the user ladder, as
// the ladder builds them from nothing. Another copy of the vault (a backup
// to restore, a backup to sync with) must have exactly the tables of the
// version it states, each with the columns of that version; a column that a
// later step adds only when it is missing may already be there.
namespace VaultLayout {

// Upper-case table name -> upper-case column names, in column order.
using TLayout = QMap<QString, QStringList>;

// The layout at the version (1..current); empty for a version outside.
TLayout AtVersion(int version);

// Empty when the database's VERSION.VER lies in 1..current and its tables
// and columns are those of that version, else the reason.
QString Check(TSqliteConnection& db);

// "ok" from PRAGMA integrity_check (every page, every index, every
// constraint), else its first complaint. Reads the whole file.
QString IntegrityCheck(TSqliteConnection& db);

} // namespace VaultLayout
} // namespace qm
