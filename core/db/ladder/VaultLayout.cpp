#include "core/db/ladder/VaultLayout.h"

#include "core/DayNumber.h"
#include "core/db/SqlError.h"
#include "core/db/SqliteConnection.h"
#include "core/db/UserSchema.h"
#include "core/db/ladder/SqlDefinition.h"
#include "core/db/ladder/UserLadderSteps.h"

#include <QMutex>
#include <QVector>
#include <exception>

namespace qm::VaultLayout {
namespace {

const QString kSequence = QStringLiteral("SQLITE_SEQUENCE");

// What SQLite itself reads from a column's definition.
struct TColumnInfo {
    QString Type;
    int NotNull = 0;
    QVariant Default;
    int Key = 0;
    int Hidden = 0;
    // The nullness of the defaults is compared on its own as well, so a column with no default
    // cannot pass for one whose default compares equal to it as a value.
    bool operator==(const TColumnInfo& o) const
    {
        return Type == o.Type && NotNull == o.NotNull && Default == o.Default && Default.isNull() == o.Default.isNull()
            && Key == o.Key && Hidden == o.Hidden;
    }
};

struct TTableShape {
    SqlDefinition::TTable Definition;
    QMap<QString, TColumnInfo> Columns; // upper-case name -> what SQLite reads
};

// The whole schema of a file: its tables with their definitions, the
// statement of sqlite_sequence, and every other object of sqlite_master.
struct TSchema {
    TLayout Layout;
    QMap<QString, TTableShape> Tables; // without sqlite_sequence
    QString Sequence;                  // normalised; empty when the file has none
    struct TObject {
        QString Type, Name, Table, Sql;
    };
    QList<TObject> Others; // indexes, triggers, views, tables of SQLite's own
};

TTableShape ShapeOf(TSqliteConnection& db, const QString& table, const QString& sql)
{
    TTableShape shape;
    shape.Definition = SqlDefinition::ParseTable(sql);
    auto info = db.Prepare(QStringLiteral("SELECT name, type, \"notnull\", dflt_value, pk, hidden FROM pragma_table_xinfo(:T)"));
    info.BindText(QStringLiteral("T"), table);
    while (info.Next())
        shape.Columns.insert(info.Text(0).toUpper(),
                             {info.Text(1).trimmed().toUpper(), int(info.Int(2)), info.Value(3), int(info.Int(4)),
                              int(info.Int(5))});
    return shape;
}

TSchema SchemaOf(TSqliteConnection& db)
{
    TSchema schema;
    // Rowid order keeps the tables and Others in the order SQLite stored them.
    auto objects = db.Prepare(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY rowid"));
    QList<TSchema::TObject> tables;
    while (objects.Next()) {
        const TSchema::TObject object{objects.Text(0), objects.Text(1), objects.Text(2), objects.Text(3)};
        const QString name = object.Name.toUpper();
        if (object.Type == QLatin1String("table") && name == kSequence)
            schema.Sequence = SqlDefinition::Normalised(object.Sql);
        else if (object.Type == QLatin1String("table") && !name.startsWith(QLatin1String("SQLITE_")))
            tables << object;
        else
            schema.Others << object;
    }
    for (const TSchema::TObject& t : tables) {
        const QString name = t.Name.toUpper();
        QStringList columns;
        for (const QString& c : db.ColumnNames(t.Name))
            columns << c.toUpper();
        schema.Layout.insert(name, columns);
        schema.Tables.insert(name, ShapeOf(db, t.Name, t.Sql));
    }
    return schema;
}

struct TReference {
    QVector<TSchema> Versions;         // index v: the schema at version v (0 unused)
    QMap<QString, QString> ChangeIndexes; // upper-case name -> normalised statement
};

// The ladder run from nothing in memory, its schema taken after each step.
TReference BuildReference()
{
    TReference reference;
    reference.Versions.resize(UserSchema::CurrentVersion + 1);
    TSqliteConnection db;
    db.Open(QStringLiteral(":memory:"));
    db.Exec(QStringLiteral("CREATE TABLE VERSION (VER INTEGER)"));
    db.Exec(QStringLiteral("INSERT INTO VERSION (VER) VALUES (1)"));
    TLadderStepContext context{db, true, NowAsDayNumber()};
    TSchema current = SchemaOf(db);
    int version = 1;
    // Versions[v] ends up as the schema after every step numbered v or lower. With steps 5 and 8
    // and current version 9, slots 1..4 get the initial schema, slots 5..7 the schema after step
    // 5, and slots 8..9 the schema after step 8.
    for (const TLadderStep& step : UserLadderSteps()) {
        for (; version < step.Number && version <= UserSchema::CurrentVersion; ++version)
            reference.Versions[version] = current;
        // Only the schema counts here: a step that also fills in content
        // (a default picture read from the program's folder) has made its
        // tables and columns before any of that can fail.
        try {
            step.Run(context);
        } catch (const std::exception&) {
        }
        current = SchemaOf(db);
    }
    for (; version <= UserSchema::CurrentVersion; ++version)
        reference.Versions[version] = current;
    // The change indexes are made only after every version is recorded, so no recorded schema
    // holds them. Only their normalised statements are kept, and CompareSchema accepts them at any
    // version.
    UserSchema::CreateChangeIndexes(db);
    for (const TSchema::TObject& o : SchemaOf(db).Others)
        if (o.Type == QLatin1String("index"))
            reference.ChangeIndexes.insert(o.Name.toUpper(), SqlDefinition::Normalised(o.Sql));
    return reference;
}

const TReference& Reference()
{
    // The reference is built on first use under the lock, and a still-empty vector means it is not
    // built yet. If BuildReference throws, the vector stays empty and the next call tries again,
    // because the locker releases the lock during unwinding.
    static QMutex lock;
    static TReference reference;
    QMutexLocker guard(&lock);
    if (reference.Versions.isEmpty())
        reference = BuildReference();
    return reference;
}

// Empty when the table of the file is made as the program makes it at the
// version (columns that a later step adds only when they are missing may be
// there already, as the current version has them), else the reason.
QString CompareTable(const QString& table, const TTableShape& present, const TTableShape& expected,
                     const TTableShape& current, int version)
{
    // present is the file's table, expected is the same table at the file's version, and current
    // is the table at the current version, which vouches for columns that a later step may add
    // early.
    const SqlDefinition::TTable& have = present.Definition;
    const SqlDefinition::TTable& want = expected.Definition;
    // Head and Tail are the parsed statement outside its column list and must match exactly. A
    // statement that fails to parse is refused at once.
    if (!have.Valid || have.Head != want.Head || have.Tail != want.Tail)
        return QStringLiteral("the table %1 is not made as a vault's").arg(table);
    const QStringList haveNames = have.ColumnNames();
    const QStringList wantNames = want.ColumnNames();
    for (const QString& column : wantNames)
        if (!haveNames.contains(column))
            return QStringLiteral("the table %1 has no column %2").arg(table, column);
    QStringList ownOrder;
    // Each column of the file is judged against the version's definition when the version has it,
    // else against the current one; a column that neither has is refused. Example: at a version
    // with A,B and a current A,B,C, a file with A,C,B passes, with C matched against current and
    // the own order A,B. A file with B,A fails the order check.
    for (const QString& column : haveNames) {
        const bool own = wantNames.contains(column);
        if (!own && !current.Definition.ColumnNames().contains(column))
            return QStringLiteral("the table %1 has a column %2 that no vault has").arg(table, column);
        const TTableShape& model = own ? expected : current;
        if (have.Column(column) != model.Definition.Column(column))
            return QStringLiteral("the column %1.%2 is defined as \"%3\", not as in a vault of version %4")
                .arg(table, column, have.Column(column))
                .arg(version);
        if (!(present.Columns.value(column) == model.Columns.value(column)))
            return QStringLiteral("the column %1.%2 differs from a vault's in its type, default, NOT NULL or key")
                .arg(table, column);
        if (own)
            ownOrder << column;
    }
    // Early columns may sit anywhere, but the version's own columns must keep their order.
    if (ownOrder != wantNames)
        return QStringLiteral("the columns of the table %1 are not in a vault's order").arg(table);
    // Constraints are compared as texts, first by membership and then by count, so their order
    // does not matter.
    for (const QString& constraint : have.Constraints)
        if (!want.Constraints.contains(constraint))
            return QStringLiteral("the table %1 has the constraint \"%2\" that no vault has").arg(table, constraint);
    if (have.Constraints.size() != want.Constraints.size())
        return QStringLiteral("the table %1 lacks a constraint of a vault").arg(table);
    // SQLite's column count must equal the parsed one; otherwise the parse and SQLite disagree on
    // what the statement defines.
    if (present.Columns.size() != have.Columns.size())
        return QStringLiteral("the table %1 is not made as a vault's").arg(table);
    return {};
}

QString CompareSchema(const TSchema& present, int version)
{
    const TReference& reference = Reference();
    const TSchema& expected = reference.Versions.at(version);
    const TSchema& current = reference.Versions.at(UserSchema::CurrentVersion);
    // Extra tables are refused first. Then each of the version's tables must be present and match,
    // and the first reason found is returned.
    for (auto it = present.Tables.cbegin(); it != present.Tables.cend(); ++it)
        if (!expected.Tables.contains(it.key()))
            return QStringLiteral("the table %1 is not one of a vault of version %2").arg(it.key()).arg(version);
    for (auto it = expected.Tables.cbegin(); it != expected.Tables.cend(); ++it) {
        if (!present.Tables.contains(it.key()))
            return QStringLiteral("the table %1 of version %2 is missing").arg(it.key()).arg(version);
        const QString reason =
            CompareTable(it.key(), present.Tables.value(it.key()), it.value(), current.Tables.value(it.key()), version);
        if (!reason.isEmpty())
            return reason;
    }
    if (present.Sequence != expected.Sequence)
        return QStringLiteral("its table sqlite_sequence is not a vault's");
    // Of the file's other objects only the program's change indexes may remain, and only with the
    // same name and normalised statement. Triggers, views and anything else, SQLite's own extra
    // tables included, are refused.
    for (const TSchema::TObject& o : present.Others) {
        if (o.Type == QLatin1String("trigger") || o.Type == QLatin1String("view"))
            return QStringLiteral("it holds triggers or views");
        if (o.Type == QLatin1String("index")) {
            // The indexes on the change times, made as the program makes them.
            const QString name = o.Name.toUpper();
            if (!reference.ChangeIndexes.contains(name) || o.Sql.isEmpty()
                || SqlDefinition::Normalised(o.Sql) != reference.ChangeIndexes.value(name))
                return QStringLiteral("the index %1 is not one of a vault's").arg(o.Name);
            continue;
        }
        return QStringLiteral("the %1 %2 is not one of a vault's").arg(o.Type, o.Name);
    }
    return {};
}

} // namespace

TLayout AtVersion(int version)
{
    if (version < 1 || version > UserSchema::CurrentVersion)
        return {};
    return Reference().Versions.at(version).Layout;
}

QString Check(TSqliteConnection& db)
{
    if (!db.TableExists(QStringLiteral("VERSION")))
        return QStringLiteral("it has no VERSION table");
    auto st = db.Prepare(QStringLiteral("SELECT VER, typeof(VER) FROM VERSION"));
    if (!st.Next())
        return QStringLiteral("its VERSION table has no row");
    // typeof() gives the storage class, so a VER stored as the text '5' or the real 5.0 is refused
    // even though it would read as 5.
    if (st.Text(1) != QLatin1String("integer"))
        return QStringLiteral("its version is not a whole number");
    const qint64 version = st.Int(0);
    // The value is taken before stepping again, since a second row makes the version ambiguous.
    if (st.Next())
        return QStringLiteral("its VERSION table has more than one row");
    if (version < 1 || version > UserSchema::CurrentVersion)
        return QStringLiteral("its version %1 is not one this program reads").arg(version);
    return CompareSchema(SchemaOf(db), int(version));
}

namespace {

enum TValueKind { vkAny, vkText, vkWhole, vkNumber };

// The kind of a declared type, by SQLite's rules of affinity.
TValueKind KindOf(const QString& declared)
{
    // The order follows SQLite's affinity rules. INT wins over everything, so "BIGINT" and even
    // "FLOATING POINT" are whole. Next come CHAR, CLOB or TEXT, as in "VARCHAR(20)", then empty or
    // BLOB. The rest, such as "DOUBLE" or "DECIMAL", are numbers.
    const QString type = declared.toUpper();
    if (type.contains(QLatin1String("INT")))
        return vkWhole;
    for (const char* text : {"CHAR", "CLOB", "TEXT"})
        if (type.contains(QLatin1String(text)))
            return vkText;
    if (type.isEmpty() || type.contains(QLatin1String("BLOB")))
        return vkAny;
    return vkNumber; // REAL, FLOAT, DOUBLE, NUMERIC and the rest
}

QString Quoted(const QString& name)
{
    // Double quotes inside a name are doubled, so a"b becomes "a""b".
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

// The condition under which a value of the column is of another kind.
QString Misfit(TValueKind kind, const QString& column)
{
    const QString c = Quoted(column);
    switch (kind) {
    case vkText: return QStringLiteral("typeof(%1) IN ('blob', 'integer', 'real')").arg(c);
    // A real without a fraction, such as 3.0, equals its ROUND and passes, while 3.5 does not.
    // NULL matches none of these conditions, and an empty text is let through.
    case vkWhole:
        return QStringLiteral("typeof(%1) = 'blob' OR (typeof(%1) = 'text' AND %1 <> '') "
                              "OR (typeof(%1) = 'real' AND %1 <> ROUND(%1))")
            .arg(c);
    case vkNumber: return QStringLiteral("typeof(%1) = 'blob' OR (typeof(%1) = 'text' AND %1 <> '')").arg(c);
    case vkAny: break;
    }
    return {};
}

QString MisfitText(TValueKind kind, const QString& storage)
{
    if (storage == QLatin1String("blob"))
        return kind == vkText ? QStringLiteral("binary data where a text belongs")
                              : kind == vkWhole ? QStringLiteral("binary data where a whole number belongs")
                                                : QStringLiteral("binary data where a number belongs");
    if (kind == vkText)
        return QStringLiteral("a number where a text belongs");
    if (storage == QLatin1String("text"))
        return kind == vkWhole ? QStringLiteral("a text where a whole number belongs")
                               : QStringLiteral("a text where a number belongs");
    return QStringLiteral("a number with a fraction where a whole number belongs");
}

} // namespace

QString ValueKinds(TSqliteConnection& db)
{
    QStringList tables;
    {
        // ESCAPE makes the underscore literal, since a bare _ in LIKE matches any character and
        // would also skip a table named like sqliteX. The block ends this statement before the
        // tables are queried.
        auto st = db.Prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                            "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY rowid"));
        while (st.Next())
            tables << st.Text(0);
    }
    for (const QString& table : tables) {
        struct TColumn {
            QString Name;
            TValueKind Kind;
        };
        QList<TColumn> columns;
        {
            auto info = db.Prepare(QStringLiteral("SELECT name, type FROM pragma_table_info(:T) ORDER BY cid"));
            info.BindText(QStringLiteral("T"), table);
            while (info.Next())
                if (const TValueKind kind = KindOf(info.Text(1)); kind != vkAny)
                    columns.append({info.Text(0), kind});
        }
        if (columns.isEmpty())
            continue;
        // One pass over the table: the first row with a value of another
        // kind, and for each column that value's storage class.
        QStringList found, misfits;
        // Each column yields a CASE that is NULL when its value fits and gives the storage class
        // when it does not. The WHERE is the OR of all the conditions, so LIMIT 1 stops at the
        // first row met with any misfit.
        for (const TColumn& column : columns) {
            const QString misfit = Misfit(column.Kind, column.Name);
            found << QStringLiteral("CASE WHEN %1 THEN typeof(%2) END").arg(misfit, Quoted(column.Name));
            misfits << QLatin1Char('(') + misfit + QLatin1Char(')');
        }
        auto st = db.Prepare(QStringLiteral("SELECT rowid, %1 FROM %2 WHERE %3 LIMIT 1")
                                 .arg(found.join(QStringLiteral(", ")), Quoted(table),
                                      misfits.join(QStringLiteral(" OR "))));
        if (!st.Next())
            continue;
        // Result column 0 is the rowid, so column i sits at i + 1. The first non-NULL one, in
        // column order, is the column reported.
        for (int i = 0; i < columns.size(); ++i) {
            if (st.IsNull(i + 1))
                continue;
            return QStringLiteral("%1 row %2, column %3: %4")
                .arg(table.toUpper())
                .arg(st.Int(0))
                .arg(columns.at(i).Name.toUpper(), MisfitText(columns.at(i).Kind, st.Text(i + 1)));
        }
    }
    return {};
}

QString IntegrityCheck(TSqliteConnection& db)
{
    // The argument 1 limits the check to one complaint, and the first column of its first row is
    // "ok" or that complaint.
    return db.QueryValue(QStringLiteral("PRAGMA integrity_check(1)")).toString();
}

} // namespace qm::VaultLayout
