#pragma once
#include <QList>
#include <QString>
#include <QStringList>

namespace qm {

// The schema statements SQLite keeps in sqlite_master, in a form that two
// files compare by: what they say, not how they are spelt. Key words and
// bare names are upper-cased, names in quotes ("x", [x], `x`) are written
// "X", string literals stay as they are, white space and comments go.
// Anything a statement says beyond the program's own (a CHECK, a COLLATE, a
// DEFAULT, a UNIQUE, a foreign key, WITHOUT ROWID) stays in it and makes it
// differ.
namespace SqlDefinition {

// The statement's words; false in ok when it does not read as SQL (an
// unterminated string, name or comment).
QStringList Tokens(const QString& sql, bool* ok = nullptr);

// The words joined by one blank; empty for a text that does not read.
QString Normalised(const QString& sql);

// A CREATE TABLE statement taken apart.
struct TTable {
    bool Valid = false;
    QStringList Head;              // up to the "(": CREATE TABLE <name>
    QList<QStringList> Columns;    // each column definition, its name first
    QStringList Constraints;       // table constraints, each normalised
    QStringList Tail;              // after the ")": WITHOUT ROWID, STRICT
    // The column's definition (normalised), or empty.
    QString Column(const QString& name) const;
    QStringList ColumnNames() const;
};
TTable ParseTable(const QString& sql);

} // namespace SqlDefinition
} // namespace qm
