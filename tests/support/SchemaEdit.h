#pragma once
#include "core/db/SqliteConnection.h"

#include <QString>
#include <gtest/gtest.h>

namespace qm::test {

// Rewrites a table's statement in sqlite_master, as a hand with the stock
// tool could (the rows stay as they are); SQLite reads the schema afresh.
inline void EditSchema(TSqliteConnection& db, const char* table, const char* from, const char* to)
{
    const qint64 version = db.QueryValue(QStringLiteral("PRAGMA schema_version")).toLongLong();
    db.Exec(QStringLiteral("PRAGMA writable_schema = ON"));
    const int changed = db.Exec(QStringLiteral("UPDATE sqlite_master SET sql = replace(sql, :FROM, :TO) WHERE name = :NAME"),
                                {{QStringLiteral("FROM"), QLatin1String(from)},
                                 {QStringLiteral("TO"), QLatin1String(to)},
                                 {QStringLiteral("NAME"), QLatin1String(table)}});
    db.Exec(QStringLiteral("PRAGMA schema_version = %1").arg(version + 1));
    db.Exec(QStringLiteral("PRAGMA writable_schema = OFF"));
    EXPECT_EQ(changed, 1) << table;
}

} // namespace qm::test
