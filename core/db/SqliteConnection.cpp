#include "core/db/SqliteConnection.h"
#include "core/db/RowChangeLog.h"
#include "core/db/SqlError.h"
#include "core/db/WriteGate.h"
#include "core/files/DiskSpace.h"
#include "core/files/TempFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <atomic>
#include <cstring>
#include <sqlite3.h>
#include <iterator>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace qm {

TSqliteConnection::TSqliteConnection() = default;
TSqliteConnection::~TSqliteConnection() { Close(); }

namespace {
std::atomic<quint64> gOpenings{0};

// The library's settings for the whole process, made before its first
// connection opens (SQLite takes them only before it starts). Its count of
// the memory it holds is left out: the program asks nothing of it, and
// with it every allocation of the library (this build keeps no small
// buffers of its own per connection) takes a lock shared by all threads.
void ConfigureLibrary()
{
    static const bool configured = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return true;
    }();
    Q_UNUSED(configured);
}

// The name SQLite opens a foreign file by: an immutable URI of the file, or
// a private copy of the file with its write-ahead log. Throws TSqlError.
QByteArray ForeignOpenName(const QString& path, std::unique_ptr<TTempFolder>& privateCopy, int& flags)
{
    const QString wal = path + QStringLiteral("-wal");
    if (QFileInfo(wal).size() <= 0 || !QFileInfo(path).isFile()) {
        flags |= SQLITE_OPEN_URI;
        return "file:" + QUrl::toPercentEncoding(QFileInfo(path).absoluteFilePath(), "/") + "?immutable=1";
    }
    privateCopy = std::make_unique<TTempFolder>(QStringLiteral("read"));
    const QString copy = privateCopy->FilePath(QStringLiteral("foreign.s3db"));
    if (!privateCopy->IsValid() || !QFile::copy(path, copy) || !QFile::copy(wal, copy + QStringLiteral("-wal"))) {
        privateCopy.reset();
        // A copy that finds no room says so: the file itself is not at fault.
        const qint64 needed = QFileInfo(path).size() + QFileInfo(wal).size();
        if (DiskSpace::LacksRoom(QDir::tempPath(), needed))
            throw TSqlError::DiskFull(QDir::tempPath(), needed);
        throw TSqlError(QStringLiteral("unable to open database file %1: it cannot be copied for reading").arg(path),
                        SQLITE_CANTOPEN);
    }
    for (const QString& f : {copy, copy + QStringLiteral("-wal")})
        QFile::setPermissions(f, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return QFile::encodeName(copy);
}
} // namespace

QString TSqliteConnection::PrivateCopyPrefix() { return TempFolders::Prefix(QStringLiteral("read")); }

bool TSqliteConnection::IsLogWithoutDatabase(const QString& path)
{
    struct stat st {};
    const bool empty = ::stat(QFile::encodeName(path).constData(), &st) != 0 || (S_ISREG(st.st_mode) && st.st_size == 0);
    if (!empty)
        return false;
    struct stat log {};
    return ::stat(QFile::encodeName(path + QStringLiteral("-wal")).constData(), &log) == 0 && log.st_size > 0;
}

void TSqliteConnection::Open(const QString& path, TOpenMode mode)
{
    Close();
    if (mode != TOpenMode::ReadOnlyForeign && !path.startsWith(QLatin1Char(':')) && IsLogWithoutDatabase(path))
        throw TSqlError(QStringLiteral("unable to open database file %1: it is empty or missing, and its write-ahead "
                                       "log beside it holds data that has not been read")
                            .arg(path),
                        SQLITE_CANTOPEN);
    // A connection is used by one thread at a time (see the class), so
    // SQLite's own lock around every call on it is left out.
    int flags = SQLITE_OPEN_NOMUTEX;
    QByteArray openName;
    switch (mode) {
    case TOpenMode::ReadWriteCreate: flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE; break;
    case TOpenMode::ReadWrite: flags |= SQLITE_OPEN_READWRITE; break;
    case TOpenMode::ReadOnly: flags |= SQLITE_OPEN_READONLY; break;
    case TOpenMode::ReadOnlyForeign:
        flags |= SQLITE_OPEN_READONLY;
        openName = ForeignOpenName(path, FPrivateCopy, flags);
        break;
    }
    if (openName.isEmpty())
        openName = QFile::encodeName(path);
    const bool existed = QFile::exists(path);
    ConfigureLibrary();
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(openName.constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        TSqlError error = TSqlError::FromConnection(db, rc, QStringLiteral("unable to open database file %1: ").arg(path));
        sqlite3_close_v2(db);
        FPrivateCopy.reset();
        throw error;
    }
    FDb = db;
    FOpening = ++gOpenings;
    FPath = path;
    FMode = mode;
    sqlite3_extended_result_codes(FDb, 1);
    sqlite3_busy_timeout(FDb, 5000);
    try {
        if (mode == TOpenMode::ReadOnlyForeign) {
            // A file from outside: no schema tricks, no triggers or views with
            // side effects, and it must look like a sound database.
            sqlite3_db_config(FDb, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
            sqlite3_db_config(FDb, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
            sqlite3_db_config(FDb, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
            sqlite3_db_config(FDb, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
            const QString check = QuickCheck();
            // A page this computer could not read does not make the file
            // unsound.
            if (const std::optional<TSqlError> unread = TSqlError::FromCheck(check))
                throw TSqlError(QStringLiteral("unable to read %1: %2").arg(path, unread->Message()), unread->Code());
            if (check != QLatin1String("ok"))
                throw TSqlError(QStringLiteral("file is not a sound database: %1").arg(check), SQLITE_CORRUPT);
        } else if (mode != TOpenMode::ReadOnly) {
            Exec(QStringLiteral("PRAGMA journal_mode=WAL"));
            Exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
            if (!existed)
                ::chmod(QFile::encodeName(path).constData(), 0600);
            // (The switch into WAL mode above changes no row: it is not held
            // back.)
            // A commit waits for the verdict on the file; a refused one is
            // rolled back.
            FGate = TWriteGate::Of(path);
            if (FGate) {
                sqlite3_commit_hook(FDb, TWriteGate::CommitHook, FGate.get());
                TWriteGate::HookSet();
            }
        }
    } catch (...) {
        Close();
        throw;
    }
}

void TSqliteConnection::OpenImage(const QByteArray& image)
{
    Close();
    ConfigureLibrary();
    sqlite3* db = nullptr;
    const int opened = sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                       nullptr);
    if (opened != SQLITE_OK) {
        sqlite3_close_v2(db);
        throw TSqlError(QStringLiteral("unable to open a database in memory: %1").arg(QString::fromUtf8(sqlite3_errstr(opened))),
                        opened);
    }
    FDb = db;
    FOpening = ++gOpenings;
    FPath.clear();
    FMode = TOpenMode::ReadWriteCreate;
    sqlite3_extended_result_codes(FDb, 1);
    if (image.isEmpty())
        return;
    auto* bytes = static_cast<unsigned char*>(sqlite3_malloc64(sqlite3_uint64(image.size())));
    if (!bytes) {
        Close();
        throw TSqlError(QStringLiteral("no memory for a database of %1 bytes").arg(image.size()), SQLITE_NOMEM);
    }
    std::memcpy(bytes, image.constData(), size_t(image.size()));
    // A file in write-ahead-log mode reads here as one with a rollback
    // journal: only its own bytes are there.
    if (image.size() >= 20 && bytes[18] == 2 && bytes[19] == 2)
        bytes[18] = bytes[19] = 1;
    const int rc = sqlite3_deserialize(FDb, "main", bytes, sqlite3_int64(image.size()), sqlite3_int64(image.size()),
                                       SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE);
    if (rc != SQLITE_OK) {
        const QString msg = QString::fromUtf8(sqlite3_errmsg(FDb));
        Close();
        throw TSqlError(QStringLiteral("the database image cannot be read: %1").arg(msg), rc);
    }
}

QByteArray TSqliteConnection::Serialize()
{
    if (!FDb)
        throw TSqlError(QStringLiteral("database is not open"), SQLITE_MISUSE);
    sqlite3_int64 size = 0;
    unsigned char* bytes = sqlite3_serialize(FDb, "main", &size, 0);
    if (!bytes)
        throw TSqlError(QStringLiteral("the database cannot be written out: %1").arg(LastError()), SQLITE_NOMEM);
    QByteArray image(reinterpret_cast<const char*>(bytes), qsizetype(size));
    sqlite3_free(bytes);
    return image;
}

void TSqliteConnection::Close()
{
    FCached.clear();
    FRowChanges.reset();
    FSyncLevel = -1;
    if (FDb) {
        // Nothing is written into a file found damaged, not even what its
        // log holds.
        if (FGate && FGate->IsRefused())
            sqlite3_db_config(FDb, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        sqlite3_close_v2(FDb);
        FDb = nullptr;
    }
    if (FGate)
        TWriteGate::HookRemoved();
    FGate.reset();
    FOpening = 0;
    FPrivateCopy.reset();
}

TRowChangeLog& TSqliteConnection::RowChanges()
{
    if (!FDb)
        throw TSqlError(QStringLiteral("database is not open"), SQLITE_MISUSE);
    if (!FRowChanges)
        FRowChanges = std::make_unique<TRowChangeLog>(FDb);
    return *FRowChanges;
}

TSqliteStatement TSqliteConnection::Prepare(const QString& sql)
{
    if (!FDb)
        throw TSqlError(QStringLiteral("database is not open"), SQLITE_MISUSE);
    return TSqliteStatement(FDb, sql);
}

TSqliteStatement& TSqliteConnection::Cached(const char* sql)
{
    auto it = FCached.find(sql);
    if (it == FCached.end())
        it = FCached.emplace(sql, Prepare(QString::fromUtf8(sql))).first;
    it->second.Reset();
    return it->second;
}

int TSqliteConnection::Exec(const QString& sql, const QVariantMap& params)
{
    TSqliteStatement st = Prepare(sql);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        st.Bind(it.key(), it.value());
    return st.Execute();
}

QVariant TSqliteConnection::QueryValue(const QString& sql, const QVariantMap& params)
{
    TSqliteStatement st = Prepare(sql);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        st.Bind(it.key(), it.value());
    return st.Next() ? st.Value(0) : QVariant();
}

int TSqliteConnection::ExecScript(const QString& script, bool lenient, const TErrorSink& onError)
{
    if (!FDb)
        throw TSqlError(QStringLiteral("database is not open"), SQLITE_MISUSE);
    const QByteArray utf8 = script.toUtf8();
    const char* p = utf8.constData();
    const char* end = p + utf8.size();
    int failures = 0;
    while (p < end) {
        sqlite3_stmt* st = nullptr;
        const char* tail = nullptr;
        int rc = sqlite3_prepare_v2(FDb, p, int(end - p), &st, &tail);
        const QString text = QString::fromUtf8(p, int((tail ? tail : end) - p)).trimmed();
        if (rc == SQLITE_OK && st) {
            do
                rc = TWriteGate::Step(FDb, st);
            while (rc == SQLITE_ROW);
            if (rc == SQLITE_DONE)
                rc = SQLITE_OK;
        }
        std::optional<TSqlError> error;
        if (rc != SQLITE_OK)
            error = TSqlError::FromConnection(FDb, rc);
        sqlite3_finalize(st);
        if (error) {
            ++failures;
            if (onError)
                onError(text, error->Message());
            if (!lenient)
                throw *error;
        }
        if (!tail || tail == p)
            break;
        p = tail;
    }
    return failures;
}

bool TSqliteConnection::TableExists(const QString& table)
{
    return QueryValue(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = :NAME COLLATE NOCASE"),
                      {{QStringLiteral("NAME"), table}})
               .toInt()
        > 0;
}

QStringList TSqliteConnection::ColumnNames(const QString& table)
{
    QStringList names;
    TSqliteStatement st = Prepare(QStringLiteral("SELECT name FROM pragma_table_info(:T) ORDER BY cid"));
    st.Bind(QStringLiteral("T"), table);
    while (st.Next())
        names << st.Text(0);
    return names;
}

// Compiled once per connection: a save runs several transactions.
void TSqliteConnection::Begin()
{
    if (FGate)
        WaitForGate();
    Cached("BEGIN IMMEDIATE").Execute();
}

void TSqliteConnection::WaitForGate()
{
    // Before the write lock is taken: a writer that waited with it would
    // keep every other writer out until their busy timeout.
    if (!FGate->WaitToWrite())
        throw TSqlError(FGate->Reason(), SQLITE_CONSTRAINT_COMMITHOOK);
    // Writes go on for good: the connection's commits no longer ask.
    sqlite3_commit_hook(FDb, nullptr, nullptr);
    TWriteGate::HookRemoved();
    FGate.reset();
}
void TSqliteConnection::Commit() { Cached("COMMIT").Execute(); }
void TSqliteConnection::Rollback()
{
    if (InTransaction())
        sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
}
bool TSqliteConnection::InTransaction() const { return FDb && !sqlite3_get_autocommit(FDb); }

qint64 TSqliteConnection::LastInsertRowId() const { return FDb ? sqlite3_last_insert_rowid(FDb) : 0; }
int TSqliteConnection::Changes() const { return FDb ? sqlite3_changes(FDb) : 0; }
QString TSqliteConnection::LastError() const { return FDb ? QString::fromUtf8(sqlite3_errmsg(FDb)) : QString(); }

void TSqliteConnection::BackupTo(const QString& targetPath)
{
    if (!FDb)
        throw TSqlError(QStringLiteral("database is not open"), SQLITE_MISUSE);
    sqlite3* target = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(targetPath).constData(), &target,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK) {
        ::chmod(QFile::encodeName(targetPath).constData(), 0600);
        sqlite3_backup* b = sqlite3_backup_init(target, "main", FDb, "main");
        if (b) {
            do
                rc = sqlite3_backup_step(b, 256);
            while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
            sqlite3_backup_finish(b);
            if (rc == SQLITE_DONE)
                rc = SQLITE_OK;
        } else {
            rc = sqlite3_errcode(target);
        }
    }
    std::optional<TSqlError> error;
    if (rc != SQLITE_OK)
        error = TSqlError::FromConnection(target, rc, QStringLiteral("backup to %1 failed: ").arg(targetPath));
    // The copy is a single self-contained file: fold any WAL back in.
    if (rc == SQLITE_OK)
        sqlite3_exec(target, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
    sqlite3_close_v2(target);
    if (error)
        throw *error;
}

int TSqliteConnection::SyncLevel()
{
    if (FSyncLevel < 0) {
        TSqliteStatement st = Prepare(QStringLiteral("PRAGMA synchronous"));
        if (!st.Next())
            throw TSqlError(QStringLiteral("the syncing level cannot be read: %1").arg(LastError()), SQLITE_ERROR);
        FSyncLevel = int(st.Int(0));
    }
    return FSyncLevel;
}

void TSqliteConnection::SetSyncLevel(int level)
{
    static const char* const kSet[] = {"PRAGMA synchronous = 0", "PRAGMA synchronous = 1", "PRAGMA synchronous = 2",
                                       "PRAGMA synchronous = 3"};
    if (!FDb)
        throw TSqlError(QStringLiteral("database is not open"), SQLITE_MISUSE);
    if (level < 0 || level >= int(std::size(kSet)))
        throw TSqlError(QStringLiteral("there is no syncing level %1").arg(level), SQLITE_MISUSE);
    if (level == FSyncLevel)
        return;
    // (A PRAGMA does its work as it is compiled, so a kept statement would
    // be compiled again on every run anyway.)
    const int rc = sqlite3_exec(FDb, kSet[level], nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw TSqlError::FromConnection(FDb, rc, QStringLiteral("the syncing level cannot be set: "));
    FSyncLevel = level;
}

QString TSqliteConnection::QuickCheck()
{
    const QVariant v = QueryValue(QStringLiteral("PRAGMA quick_check"));
    return v.toString();
}

TSqliteTransaction::~TSqliteTransaction()
{
    if (!FDone)
        FConn.Rollback();
}

void TSqliteTransaction::Commit()
{
    FConn.Commit();
    FDone = true;
}

QString EscapeLike(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

} // namespace qm
