/*
 * Runs SQL scripts and one-value queries against an SQLite connection, with outside values bound
 * as named parameters. ExecSQL cuts a script into complete statements with sqlite3_complete and
 * skips any that prepare to nothing. For each remaining statement it asks SQLite which parameters
 * the statement names, binds just those from params, and runs them all in one transaction, unless
 * the caller already has one open. GetFromDB assembles a SELECT, binds every entry of params,
 * steps once and hands the statement to a reader; the Int, Str and StrList forms are such readers,
 * and they turn errors into empty results. The forms without a connection use the user connection
 * of TMainDM, and failing statements reach the log with their literals masked.
 */
#include "core/db/DatabaseHelpers.h"
#include "core/DayNumber.h"
#include "core/Identity.h"
#include "core/LogFile.h"
#include "core/MainDM.h"
#include "core/db/SqlError.h"

#include <QIODevice>
#include <optional>
#include <sqlite3.h>

namespace qm {
namespace {

// Splits a script into its statements the way SQLite reads them (quotes,
// comments and trigger bodies included).
QList<QByteArray> SplitStatements(const QByteArray& script)
{
    QList<QByteArray> statements;
    qsizetype start = 0;
    // A ';' ends a statement only when the text up to it is complete: in "CREATE TRIGGER t AFTER
    // INSERT ON a BEGIN UPDATE b SET c=1; END;" the first ';' leaves the trigger body open, so the
    // cut falls after END, and a ';' inside a quote never cuts.
    for (qsizetype i = 0; i < script.size(); ++i) {
        if (script.at(i) != ';')
            continue;
        const QByteArray candidate = script.mid(start, i - start + 1);
        if (sqlite3_complete(candidate.constData())) {
            statements << candidate;
            start = i + 1;
        }
    }
    // A last statement without its ';' is still run; trailing whitespace alone is dropped.
    const QByteArray rest = script.mid(start);
    if (!rest.trimmed().isEmpty())
        statements << rest;
    return statements;
}

// Exact name first, then the first key equal to it regardless of case, in map order; found
// separates an absent key from a key holding an invalid QVariant.
QVariant FindParam(const QVariantMap& params, const QString& name, bool& found)
{
    found = true;
    if (const auto it = params.constFind(name); it != params.cend())
        return it.value();
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value();
    found = false;
    return QVariant();
}

// The names (without their ':') of the parameters one statement uses.
QStringList ParameterNames(sqlite3* db, const QByteArray& statement, QString& error)
{
    QStringList names;
    sqlite3_stmt* raw = nullptr;
    // Prepared here only to learn the names; a prepare failure becomes the statement's error, so
    // it is counted and logged without running.
    if (sqlite3_prepare_v2(db, statement.constData(), int(statement.size()), &raw, nullptr) != SQLITE_OK) {
        error = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(raw);
        return names;
    }
    // raw is null for text with no statement in it, which gives no names.
    const int count = raw ? sqlite3_bind_parameter_count(raw) : 0;
    for (int i = 1; i <= count; ++i) {
        const char* name = sqlite3_bind_parameter_name(raw, i);
        // A positional '?' has no name and cannot be filled from the map, so the statement fails.
        if (!name) {
            error = QStringLiteral("a parameter without a name");
            break;
        }
        // SQLite gives names with their prefix character, which is dropped so they match the keys
        // of params.
        names << QString::fromUtf8(name + 1);
    }
    sqlite3_finalize(raw);
    return names;
}

// True only when preparing succeeds yet yields no statement (whitespace or comments); a prepare
// error gives false, so ParameterNames reports that error.
bool IsOnlyComment(sqlite3* db, const QByteArray& statement)
{
    sqlite3_stmt* raw = nullptr;
    const int rc = sqlite3_prepare_v2(db, statement.constData(), int(statement.size()), &raw, nullptr);
    const bool empty = rc == SQLITE_OK && !raw;
    sqlite3_finalize(raw);
    return empty;
}

// Unlike ExecSQL, binds every map entry whether or not the query names it.
void BindAll(TSqliteStatement& st, const QVariantMap& params)
{
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        st.Bind(it.key(), it.value());
}

// Trimmed the same way GetFromDB writes field into the SELECT; an unknown column throws, and the
// throw is caught and logged by GetFromDB.
int ColumnOf(TSqliteStatement& st, const QString& field)
{
    int i = st.ColumnIndex(field.trimmed());
    if (i < 0)
        throw TSqlError(QStringLiteral("Field '%1' not found").arg(field), SQLITE_RANGE);
    return i;
}

} // namespace

// Each single-quoted literal becomes '?', so "a='it''s' AND b=1" gives "a='?' AND b=1" and X'00ff'
// gives X'?'; an unclosed quote masks the rest of the text.
QString MaskSqlLiterals(const QString& sql)
{
    QString out;
    out.reserve(sql.size());
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (c != QLatin1Char('\'')) {
            out += c;
            continue;
        }
        // A quoted literal; '' inside it is an escaped quote.
        qsizetype j = i + 1;
        for (;;) {
            if (j >= sql.size())
                break;
            if (sql.at(j) == QLatin1Char('\'')) {
                if (j + 1 < sql.size() && sql.at(j + 1) == QLatin1Char('\'')) {
                    j += 2;
                    continue;
                }
                break;
            }
            ++j;
        }
        out += QStringLiteral("'?'");
        // j stands on the closing quote, and the loop's ++i moves past it.
        i = j;
    }
    return out;
}

int ExecSQL(const QString& sql, TSqliteConnection& db, const QVariantMap& params, TScriptErrors errors)
{
    if (!db.IsOpen())
        throw TSqlError(QStringLiteral("database is not open"), SQLITE_MISUSE);
    // Inside a caller's transaction ExecSQL never begins, commits or rolls back, so after a strict
    // failure the rollback is left to the caller.
    const bool ownTransaction = !db.InTransaction();
    if (ownTransaction)
        db.Begin();
    int failures = 0;
    try {
        for (const QByteArray& statement : SplitStatements(sql.toUtf8())) {
            if (IsOnlyComment(db.Handle(), statement))
                continue;
            QString error;
            std::optional<TSqlError> failure; // SQLite's own, as it came (a full disk stays one)
            const QStringList names = ParameterNames(db.Handle(), statement, error);
            if (error.isEmpty()) {
                try {
                    TSqliteStatement st(db.Handle(), QString::fromUtf8(statement));
                    for (const QString& name : names) {
                        bool found = false;
                        const QVariant value = FindParam(params, name, found);
                        // A named parameter with no value fails the statement before it runs.
                        if (!found) {
                            error = QStringLiteral("no value for parameter :%1").arg(name);
                            break;
                        }
                        st.Bind(name, value);
                    }
                    if (error.isEmpty())
                        st.Execute();
                } catch (const TSqlError& e) {
                    error = e.Message();
                    failure = e;
                }
            }
            if (error.isEmpty())
                continue;
            ++failures;
            LogFileAdd(QStringLiteral("ExecSQL: ") + error + QStringLiteral(" in statement: ")
                       + MaskSqlLiterals(QString::fromUtf8(statement).trimmed()).left(500));
            // In lenient mode the loop goes on; only the count remembers the failure.
            if (errors == TScriptErrors::seStrict)
                throw failure ? *failure : TSqlError(error, SQLITE_ERROR);
        }
        // A script may have ended the transaction itself.
        if (ownTransaction && db.InTransaction())
            db.Commit();
    } catch (...) {
        // Reached by a strict failure or by a failing Commit; rolls back only a transaction this
        // call began.
        if (ownTransaction)
            db.Rollback();
        throw;
    }
    // 0 when every statement ran.
    return failures;
}

int ExecSQL(const QString& sql, const QVariantMap& params, TScriptErrors errors)
{
    return ExecSQL(sql, TMainDM::RequireUserDB(), params, errors);
}

QVariant GetFromDB(TSqliteConnection& db, const QString& field, const QString& table, const QString& where,
                   const TQueryReader& what, const QVariantMap& params)
{
    try {
        // field and table are pasted into the text as written; only the parameters of where are
        // bound.
        QString sql = QStringLiteral("SELECT ") + field.trimmed() + QStringLiteral(" FROM ") + table.trimmed();
        if (!where.trimmed().isEmpty())
            sql += QStringLiteral(" WHERE ") + where.trimmed();
        TSqliteStatement st = db.Prepare(sql);
        BindAll(st, params);
        const bool hasRow = st.Next();
        // Without a reader the query still runs, and the result is invalid.
        return what ? what(st, hasRow) : QVariant();
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("GetFromDB: Error:  ") + QString::fromUtf8(e.what()));
    } catch (...) {
        LogFileAdd(QStringLiteral("GetFromDB: Error:  unknown error"));
    }
    return QVariant();
}

QVariant GetFromDB(const QString& field, const QString& table, const QString& where, const TQueryReader& what,
                   const QVariantMap& params)
{
    // Without a data module nothing is queried.
    TMainDM* dm = TMainDM::Instance();
    if (!dm)
        return QVariant();
    return GetFromDB(dm->UserDB(), field, table, where, what, params);
}

namespace {

QVariant ReadInt(TSqliteStatement& st, bool hasRow, const QString& field)
{
    if (!hasRow)
        return QVariant();
    const int col = ColumnOf(st, field);
    // A NULL field gives 0, the same as no row once the result is turned into an int.
    return st.IsNull(col) ? QVariant(0) : QVariant(int(st.Int(col)));
}

QVariant ReadStr(TSqliteStatement& st, bool hasRow, const QString& field)
{
    if (!hasRow)
        return QVariant();
    return QVariant(st.Text(ColumnOf(st, field)));
}

QVariant ReadStrList(TSqliteStatement& st, bool hasRow, const QString& field)
{
    QStringList list;
    if (hasRow) {
        const int col = ColumnOf(st, field);
        // do-while because the statement already stands on the first row; each later row is
        // appended until Next gives false.
        do
            list << st.Text(col);
        while (st.Next());
    }
    return QVariant(list);
}

} // namespace

int GetIntFromDB(TSqliteConnection& db, const QString& field, const QString& table, const QString& where,
                 const QVariantMap& params)
{
    // The lambda holds field by reference, which is safe because GetFromDB calls it before
    // returning.
    return GetFromDB(db, field, table, where, [&](TSqliteStatement& st, bool row) { return ReadInt(st, row, field); },
                     params)
        .toInt();
}

int GetIntFromDB(const QString& field, const QString& table, const QString& where, const QVariantMap& params)
{
    TMainDM* dm = TMainDM::Instance();
    return dm ? GetIntFromDB(dm->UserDB(), field, table, where, params) : 0;
}

QString GetStrFromDB(TSqliteConnection& db, const QString& field, const QString& table, const QString& where,
                     const QVariantMap& params)
{
    return GetFromDB(db, field, table, where, [&](TSqliteStatement& st, bool row) { return ReadStr(st, row, field); },
                     params)
        .toString();
}

QString GetStrFromDB(const QString& field, const QString& table, const QString& where, const QVariantMap& params)
{
    TMainDM* dm = TMainDM::Instance();
    return dm ? GetStrFromDB(dm->UserDB(), field, table, where, params) : QString();
}

QStringList GetStrListFromDB(TSqliteConnection& db, const QString& field, const QString& table, const QString& where,
                             const QVariantMap& params)
{
    return GetFromDB(db, field, table, where,
                     [&](TSqliteStatement& st, bool row) { return ReadStrList(st, row, field); }, params)
        .toStringList();
}

QStringList GetStrListFromDB(const QString& field, const QString& table, const QString& where,
                             const QVariantMap& params)
{
    TMainDM* dm = TMainDM::Instance();
    return dm ? GetStrListFromDB(dm->UserDB(), field, table, where, params) : QStringList();
}

bool IsTableExists(const QString& tableName, TSqliteConnection& db)
{
    // type='table' leaves out views and indexes; the name is bound, never written into the text.
    TSqliteStatement st =
        db.Prepare(QStringLiteral("select name from sqlite_master where type='table' AND name = :NAME"));
    st.BindText(QStringLiteral("NAME"), tableName);
    return st.Next();
}

void AddRecordToSplashImageTableDB(TSqliteConnection& db, QIODevice* stream, const QString& msg,
                                   const QString& partnerCode, const QString& splashName, int userType)
{
    // With no stream, IMG is left out of the column list instead of being bound as NULL.
    TSqliteStatement st = db.Prepare(
        stream ? QStringLiteral("INSERT INTO SPLASHIMAGES (IMG, TYPE_USER, CODE, NAMEDATE, MESSAGE, UNICKID, "
                                "LASTUPDATED)VALUES (:IMG, :TYPE_USER, :CODE, :NAMEDATE, :MESSAGE, :UNICKID, "
                                ":LASTUPDATED)")
               : QStringLiteral("INSERT INTO SPLASHIMAGES (TYPE_USER, CODE, NAMEDATE, MESSAGE, UNICKID, "
                                "LASTUPDATED)VALUES (:TYPE_USER, :CODE, :NAMEDATE, :MESSAGE, :UNICKID, :LASTUPDATED)"));
    if (stream) {
        // Rewinds a seekable device so its whole content is stored; a sequential device gives what
        // remains from its current place.
        if (!stream->isSequential())
            stream->seek(0);
        st.BindBlob(QStringLiteral("IMG"), stream->readAll());
    }
    st.BindInt(QStringLiteral("TYPE_USER"), userType);
    st.BindText(QStringLiteral("CODE"), partnerCode);
    st.BindText(QStringLiteral("NAMEDATE"), splashName);
    st.BindText(QStringLiteral("MESSAGE"), msg);
    // Each row gets a fresh identity, so repeated calls add rows rather than replace them.
    st.BindText(QStringLiteral("UNICKID"), GenerateNewID());
    st.BindDouble(QStringLiteral("LASTUPDATED"), NowAsStamp());
    st.Execute();
}

// Same insert on the data module's user connection.
void AddRecordToSplashImageTableDB(QIODevice* stream, const QString& msg, const QString& partnerCode,
                                   const QString& splashName, int userType)
{
    AddRecordToSplashImageTableDB(TMainDM::RequireUserDB(), stream, msg, partnerCode, splashName, userType);
}

} // namespace qm
