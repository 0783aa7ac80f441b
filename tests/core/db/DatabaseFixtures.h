#pragma once
#include "TempHome.h"
#include "core/MainDM.h"
#include "core/db/SqliteConnection.h"

#include <QString>

namespace qm::test {

// A sound database at path, closed: a VERSION row and a table T of `rows`
// texts of 200 characters (300 of them make a file of many pages).
inline QString WriteSoundDatabase(const QString& path, int version, int rows)
{
    TSqliteConnection db;
    db.Open(path);
    db.Exec(QStringLiteral("CREATE TABLE VERSION (VER INTEGER)"));
    db.Exec(QStringLiteral("INSERT INTO VERSION VALUES (:V)"), {{QStringLiteral("V"), version}});
    db.Exec(QStringLiteral("CREATE TABLE T (X TEXT)"));
    db.Begin();
    for (int i = 0; i < rows; ++i)
        db.Exec(QStringLiteral("INSERT INTO T VALUES (:X)"), {{QStringLiteral("X"), QString(200, QChar(u'a' + i % 26))}});
    db.Commit();
    return path;
}

// The vault a first start leaves beside a picture library: made and closed
// by the data module as the program does, after `change` (SQL, if any) ran
// on it. False when that start failed.
inline bool MakeVaultByAFirstStart(const TTempHome& home, const QString& change = QString())
{
    home.WriteLibrary();
    TMainDM first;
    if (!first.DataModuleCreate())
        return false;
    if (!change.isEmpty())
        first.UserDB().Exec(change);
    first.BeforeExit();
    return true;
}

} // namespace qm::test
