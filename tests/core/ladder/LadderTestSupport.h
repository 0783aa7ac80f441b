#pragma once
#include "QtText.h"
#include "SqlRows.h"
#include "TempHome.h"
#include "core/db/SqliteConnection.h"

#include <QMap>
#include <QStringList>

namespace qm::test {

// A table's layout as SQLite reports it: one line per column with its
// position, name, declared type, NOT NULL, default and key.
inline QStringList TableLayout(TSqliteConnection& db, const QString& table)
{
    QStringList lines;
    auto st = db.Prepare(QStringLiteral("SELECT cid, name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(:T)"));
    st.Bind(QStringLiteral("T"), table);
    while (st.Next())
        lines << QStringLiteral("%1 %2 %3 notnull=%4 default=%5 pk=%6")
                     .arg(st.Int(0))
                     .arg(st.Text(1), st.Text(2))
                     .arg(st.Int(3))
                     .arg(st.IsNull(4) ? QStringLiteral("<none>") : st.Text(4))
                     .arg(st.Int(5));
    return lines;
}

// Every table of the file (but SQLite's own) with its layout.
inline QMap<QString, QStringList> Layout(TSqliteConnection& db)
{
    QMap<QString, QStringList> tables;
    QStringList names;
    {
        auto st = db.Prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"));
        while (st.Next())
            names << st.Text(0);
    }
    for (const QString& name : names)
        tables.insert(name, TableLayout(db, name));
    return tables;
}

} // namespace qm::test
