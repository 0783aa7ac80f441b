#pragma once
#include "core/db/SqliteConnection.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <functional>

class QIODevice;

namespace qm {

// Small helpers through which much of the program sends SQL to the user
// database. The forms without a connection work on the data module's user
// connection (UI thread only); the others on the connection given, which
// belongs to the calling thread. Outside values go in `params` and are bound
// to the ":NAME" parameters of the text, never written into it.

enum class TScriptErrors {
    seLenient, // a failing statement is logged and skipped, the rest still run
    seStrict   // the first failing statement rolls the script back and throws
};

// Runs a text of one or more statements separated by ';' inside one
// transaction (or inside the caller's transaction when one is open) and
// commits. Each statement gets the parameters it names. Every failing
// statement is logged with SQLite's message. Gives the number of failed
// statements. Throws TSqlError when there is no connection, when the
// transaction cannot start or end (the transaction is rolled back), and in
// strict mode on the first failure.
int ExecSQL(const QString& sql, TSqliteConnection& db, const QVariantMap& params = {},
            TScriptErrors errors = TScriptErrors::seLenient);
int ExecSQL(const QString& sql, const QVariantMap& params = {}, TScriptErrors errors = TScriptErrors::seLenient);

// Reads what it needs from the query "SELECT field FROM table [WHERE where]".
// `hasRow` tells whether the query stands on a first row. `field` and
// `table` are names written by the program; `where` is a condition with
// ":NAME" parameters taken from `params`.
using TQueryReader = std::function<QVariant(TSqliteStatement& query, bool hasRow)>;

// Runs the assembled query and gives what the reader reads; an invalid value
// on any error (logged as "GetFromDB: Error:  " and the message) or without
// a data module.
QVariant GetFromDB(TSqliteConnection& db, const QString& field, const QString& table, const QString& where,
                   const TQueryReader& what, const QVariantMap& params = {});
QVariant GetFromDB(const QString& field, const QString& table, const QString& where, const TQueryReader& what,
                   const QVariantMap& params = {});

// The field of the first row: 0 / empty text when there is no row or on error.
int GetIntFromDB(TSqliteConnection& db, const QString& field, const QString& table, const QString& where = QString(),
                 const QVariantMap& params = {});
int GetIntFromDB(const QString& field, const QString& table, const QString& where = QString(),
                 const QVariantMap& params = {});
QString GetStrFromDB(TSqliteConnection& db, const QString& field, const QString& table,
                     const QString& where = QString(), const QVariantMap& params = {});
QString GetStrFromDB(const QString& field, const QString& table, const QString& where = QString(),
                     const QVariantMap& params = {});
// The field of every row, in query order; empty when none or on error.
QStringList GetStrListFromDB(TSqliteConnection& db, const QString& field, const QString& table,
                             const QString& where = QString(), const QVariantMap& params = {});
QStringList GetStrListFromDB(const QString& field, const QString& table, const QString& where = QString(),
                             const QVariantMap& params = {});

// Whether the connection's catalogue holds a table of exactly that name.
// Errors go to the caller.
bool IsTableExists(const QString& tableName, TSqliteConnection& db);

// Inserts one SPLASHIMAGES row: the picture is the stream's whole content
// (no IMG value without a stream), a new row identity, LASTUPDATED now.
// Errors go to the caller.
void AddRecordToSplashImageTableDB(TSqliteConnection& db, QIODevice* stream, const QString& msg,
                                   const QString& partnerCode, const QString& splashName, int userType);
void AddRecordToSplashImageTableDB(QIODevice* stream, const QString& msg, const QString& partnerCode,
                                   const QString& splashName, int userType);

// A statement as the log may show it: string and BLOB literals are masked,
// so values written into a text never reach the log.
QString MaskSqlLiterals(const QString& sql);

} // namespace qm
