#pragma once
#include <QByteArray>
#include <QtGlobal>
#include <deque>
#include <optional>
#include <vector>

struct sqlite3;

namespace qm {
class TSqliteConnection;

// One row a connection inserted, updated or deleted.
struct TRowChange {
    int Op = 0;       // SQLITE_INSERT, SQLITE_UPDATE or SQLITE_DELETE
    QByteArray Table; // the table's name; "database.table" outside the main database
    qint64 RowId = 0;
};

// The row changes one connection makes, as SQLite's update hook reports
// them, counted from the moment the log was made and the latest of them
// kept. SQLite leaves some changes out of the hook (a DELETE without WHERE
// that empties a table at once, tables without row IDs): the count of
// changes the connection reports beside it tells whether any was left out
// (ChangesSince). Belongs to its connection (TSqliteConnection::RowChanges),
// which removes it when it closes.
class TRowChangeLog {
public:
    static constexpr std::size_t Kept = 256;

    explicit TRowChangeLog(sqlite3* db); // installs the hook
    ~TRowChangeLog();                    // removes it
    TRowChangeLog(const TRowChangeLog&) = delete;
    TRowChangeLog& operator=(const TRowChangeLog&) = delete;

    // Changes reported since the log was made.
    qint64 Count() const { return FCount; }
    // The changes after the first `from`, in their order; nullopt when the
    // log no longer keeps all of them.
    std::optional<std::vector<TRowChange>> After(qint64 from) const;

private:
    static void OnChange(void* log, int op, const char* database, const char* table, qint64 rowId);

    sqlite3* FDb = nullptr;
    qint64 FCount = 0;
    std::deque<TRowChange> FKept;
};

// A moment of a database as one connection sees it, to ask later what has
// changed since (ChangesSince).
struct TChangeMark {
    quint64 Opening = 0;    // the connection's opening (TSqliteConnection::Opening); 0: no mark
    qint64 DataVersion = 0; // PRAGMA data_version: moves with every commit of another connection
    qint64 TotalChanges = 0; // rows the connection itself has changed
    qint64 Logged = 0;       // changes its log holds
    bool IsSet() const { return Opening != 0; }
};

// A mark of the database as db sees it now; no mark (IsSet false) while db
// has a transaction open, whose changes may still be undone. Throws TSqlError.
TChangeMark MarkChanges(TSqliteConnection& db);

// The rows db has changed since the mark, when nothing else can have
// changed: nullopt when the mark is unset or of another opening of a
// connection, db has a transaction open, another connection has committed
// since, or some change of db's own since is not in its log (too many to
// keep, or one the hook leaves out). Throws TSqlError.
std::optional<std::vector<TRowChange>> ChangesSince(TSqliteConnection& db, const TChangeMark& mark);

} // namespace qm
