#include "core/db/ladder/VaultLayout.h"

#include "core/DayNumber.h"
#include "core/db/SqlError.h"
#include "core/db/SqliteConnection.h"
#include "core/db/UserSchema.h"
#include "core/db/ladder/UserLadderSteps.h"

#include <QMutex>
#include <QSet>
#include <QVector>
#include <exception>

namespace qm::VaultLayout {
namespace {

TLayout LayoutOf(TSqliteConnection& db)
{
    TLayout layout;
    auto tables = db.Prepare(QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name"));
    QStringList names;
    while (tables.Next())
        names << tables.Text(0);
    for (const QString& table : names) {
        QStringList columns;
        for (const QString& c : db.ColumnNames(table))
            columns << c.toUpper();
        layout.insert(table.toUpper(), columns);
    }
    return layout;
}

// Index v: the layout at version v (0 unused).
QVector<TLayout> BuildLayouts()
{
    QVector<TLayout> layouts(UserSchema::CurrentVersion + 1);
    TSqliteConnection db;
    db.Open(QStringLiteral(":memory:"));
    db.Exec(QStringLiteral("CREATE TABLE VERSION (VER INTEGER)"));
    db.Exec(QStringLiteral("INSERT INTO VERSION (VER) VALUES (1)"));
    TLadderStepContext context{db, true, NowAsDayNumber()};
    TLayout current = LayoutOf(db);
    int version = 1;
    for (const TLadderStep& step : UserLadderSteps()) {
        for (; version < step.Number && version <= UserSchema::CurrentVersion; ++version)
            layouts[version] = current;
        // Only the layout counts here: a step that also fills in content
        // (a default picture read from the program's folder) has made its
        // tables and columns before any of that can fail.
        try {
            step.Run(context);
        } catch (const std::exception&) {
        }
        current = LayoutOf(db);
    }
    for (; version <= UserSchema::CurrentVersion; ++version)
        layouts[version] = current;
    return layouts;
}

const QVector<TLayout>& Layouts()
{
    static QMutex lock;
    static QVector<TLayout> layouts;
    QMutexLocker guard(&lock);
    if (layouts.isEmpty())
        layouts = BuildLayouts();
    return layouts;
}

} // namespace

TLayout AtVersion(int version)
{
    if (version < 1 || version > UserSchema::CurrentVersion)
        return {};
    return Layouts().at(version);
}

QString Check(TSqliteConnection& db)
{
    try {
        if (!db.TableExists(QStringLiteral("VERSION")))
            return QStringLiteral("it has no VERSION table");
        auto st = db.Prepare(QStringLiteral("SELECT VER, typeof(VER) FROM VERSION"));
        if (!st.Next())
            return QStringLiteral("its VERSION table has no row");
        if (st.Text(1) != QLatin1String("integer"))
            return QStringLiteral("its version is not a whole number");
        const qint64 version = st.Int(0);
        if (st.Next())
            return QStringLiteral("its VERSION table has more than one row");
        if (version < 1 || version > UserSchema::CurrentVersion)
            return QStringLiteral("its version %1 is not one this program reads").arg(version);
        const TLayout expected = AtVersion(int(version));
        const TLayout present = LayoutOf(db);
        const TLayout current = AtVersion(UserSchema::CurrentVersion);
        for (auto it = present.cbegin(); it != present.cend(); ++it)
            if (!expected.contains(it.key()))
                return QStringLiteral("the table %1 is not one of a vault of version %2").arg(it.key()).arg(version);
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            if (!present.contains(it.key()))
                return QStringLiteral("the table %1 of version %2 is missing").arg(it.key()).arg(version);
            const QStringList& have = present.value(it.key());
            for (const QString& column : it.value())
                if (!have.contains(column))
                    return QStringLiteral("the table %1 has no column %2").arg(it.key(), column);
            // A column beyond the version's own is allowed only where the
            // table has it at the current version (the ladder adds those
            // only when they are missing).
            const QStringList& later = current.value(it.key());
            for (const QString& column : have)
                if (!it.value().contains(column) && !later.contains(column))
                    return QStringLiteral("the table %1 has a column %2 that no vault has").arg(it.key(), column);
        }
    } catch (const TSqlError& e) {
        return e.Message();
    }
    return {};
}

QString IntegrityCheck(TSqliteConnection& db)
{
    try {
        return db.QueryValue(QStringLiteral("PRAGMA integrity_check(1)")).toString();
    } catch (const TSqlError& e) {
        return e.Message();
    }
}

} // namespace qm::VaultLayout
