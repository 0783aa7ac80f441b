#pragma once
#include "core/db/SqliteStatement.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <map>
#include <memory>

struct sqlite3;

namespace qm {
class TRowChangeLog;

class TTempFolder;
class TWriteGate;

// One SQLite connection. A connection belongs to the thread that uses it;
// threads that work side by side open connections of their own (the files
// are in WAL mode with a busy timeout, so they wait for each other instead
// of failing). SQLite takes no lock of its own around the calls on a
// connection: one may pass to another thread only once the first is done
// with it and the hand-over is synchronised (a future's result, a queued
// call).
class TSqliteConnection {
public:
    enum class TOpenMode {
        ReadWriteCreate, // the program's own files: created when missing
        ReadWrite,       // an existing file, never created
        ReadOnly,        // the program's own file, read as it lies with its
                         // write-ahead log (SQLite may make its shared-memory
                         // file); never created, never written
        ReadOnlyForeign  // a file from outside: read-only, defensive, checked;
                         // nothing is ever written beside it (see Open)
    };

    TSqliteConnection();
    ~TSqliteConnection();
    TSqliteConnection(const TSqliteConnection&) = delete;
    TSqliteConnection& operator=(const TSqliteConnection&) = delete;

    // Opens the file; throws TSqlError with SQLite's message on failure. A
    // connection that is open is closed first.
    //
    // A foreign file is read without writing beside it: with no write-ahead
    // log next to it, it is opened immutable (no lock, journal, -wal or -shm
    // file); with one, the file and its log are first copied into a private
    // temporary folder, so that the transactions waiting in the log are
    // read too, and the copy is opened. Path() stays the foreign file. The
    // copy lies in a folder "quillmere-read-<process id>-XXXXXX" of the
    // temporary folder (see PrivateCopyPrefix).
    //
    // A file of the program's own that is empty or missing while a
    // write-ahead log with something in it lies beside it is never opened:
    // SQLite would take the pair for a new database and delete the log.
    // Such a pair is refused with SQLITE_CANTOPEN until the start has dealt
    // with it.
    void Open(const QString& path, TOpenMode mode = TOpenMode::ReadWriteCreate);
    // Opens a database that lives in memory only, holding a copy of the
    // bytes of a database file (an empty one when image is empty); Path()
    // is empty. Throws TSqlError.
    void OpenImage(const QByteArray& image);
    // The bytes of the database as a file would hold them. Throws TSqlError.
    QByteArray Serialize();
    void Close();
    bool IsOpen() const { return FDb != nullptr; }
    QString Path() const { return FPath; }
    bool IsReadOnly() const { return FMode == TOpenMode::ReadOnlyForeign || FMode == TOpenMode::ReadOnly; }
    sqlite3* Handle() const { return FDb; }
    // A number of this opening that no other opening of a connection in the
    // process has had (0 while closed): a connection closed and opened
    // again, even on the same file and at the same address, is another.
    quint64 Opening() const { return FOpening; }
    // The log of the rows this connection changes from now on, made on the
    // first call (it takes the connection's one update hook) and kept
    // until the connection closes. See TRowChangeLog.
    TRowChangeLog& RowChanges();

    TSqliteStatement Prepare(const QString& sql);
    // A statement prepared once for this connection and kept until it
    // closes, for statements run again and again; sql is a text constant,
    // whose address names the statement. Given reset; the caller resets it
    // when done with it, so that no read stays open.
    TSqliteStatement& Cached(const char* sql);
    // Runs one statement with named parameters; returns rows changed.
    int Exec(const QString& sql, const QVariantMap& params = {});
    // First column of the first row, or an invalid QVariant without a row.
    QVariant QueryValue(const QString& sql, const QVariantMap& params = {});

    // Runs a text of several statements separated by ';'. When lenient, a
    // failing statement is reported to onError and the rest still run;
    // otherwise the first failure throws. Returns the number of failures.
    using TErrorSink = std::function<void(const QString& statement, const QString& message)>;
    int ExecScript(const QString& script, bool lenient = false, const TErrorSink& onError = {});

    bool TableExists(const QString& table);
    QStringList ColumnNames(const QString& table);

    // BEGIN IMMEDIATE. On a file whose writes wait for its check
    // (TWriteGate), the verdict is waited for first, before the write lock
    // is taken; one refused throws TSqlError with its reason.
    void Begin();
    void Commit();
    void Rollback();
    bool InTransaction() const;

    qint64 LastInsertRowId() const;
    int Changes() const;
    QString LastError() const;

    // A consistent copy of the whole database into another file, taken with
    // SQLite's online backup while the database may be in use.
    void BackupTo(const QString& targetPath);

    // The connection's syncing level, as PRAGMA synchronous numbers it (0
    // OFF, 1 NORMAL, 2 FULL, 3 EXTRA): read from SQLite once an opening and
    // kept, as the program sets it through SetSyncLevel only (never through
    // a PRAGMA of its own). SetSyncLevel throws TSqlError inside a
    // transaction, where SQLite does not change it. A level that stands
    // already is not set again.
    int SyncLevel();
    void SetSyncLevel(int level);

    // "ok" from PRAGMA quick_check, else its first complaint.
    QString QuickCheck();

    // The beginning of the names of the folders in which foreign files are
    // copied for reading ("quillmere-read-"); the process id follows it.
    static QString PrivateCopyPrefix();
    // Whether a database file is empty or missing while a log with
    // something in it lies beside it (see Open).
    static bool IsLogWithoutDatabase(const QString& path);

private:
    void WaitForGate();

    sqlite3* FDb = nullptr;
    QString FPath;
    TOpenMode FMode = TOpenMode::ReadWriteCreate;
    std::unique_ptr<TTempFolder> FPrivateCopy; // a foreign file read through a copy
    std::shared_ptr<TWriteGate> FGate;           // held when the file's writes wait for its check
    std::map<const char*, TSqliteStatement> FCached; // finalised before the connection closes
    quint64 FOpening = 0;
    int FSyncLevel = -1; // not read yet
    std::unique_ptr<TRowChangeLog> FRowChanges; // removed before the connection closes
};

// Rolls back on scope exit unless committed.
class TSqliteTransaction {
public:
    explicit TSqliteTransaction(TSqliteConnection& conn) : FConn(conn) { FConn.Begin(); }
    ~TSqliteTransaction();
    void Commit();
    TSqliteTransaction(const TSqliteTransaction&) = delete;
    TSqliteTransaction& operator=(const TSqliteTransaction&) = delete;

private:
    TSqliteConnection& FConn;
    bool FDone = false;
};

// Escapes %, _ and the escape character '\' for a LIKE pattern used with
// "ESCAPE '\'".
QString EscapeLike(const QString& text);

} // namespace qm
