#pragma once
#include "core/db/SqliteConnection.h"

#include <QStringList>

namespace qm::test {

// The rows of a query as lines of values separated by '|' (NULL for a null).
inline QStringList Rows(TSqliteConnection& db, const QString& sql)
{
    QStringList rows;
    auto st = db.Prepare(sql);
    while (st.Next()) {
        QStringList values;
        for (int i = 0; i < st.ColumnCount(); ++i)
            values << (st.IsNull(i) ? QStringLiteral("NULL") : st.Text(i));
        rows << values.join(QLatin1Char('|'));
    }
    return rows;
}

} // namespace qm::test
