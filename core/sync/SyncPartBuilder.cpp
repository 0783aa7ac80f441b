#include "core/sync/SyncPartBuilder.h"

#include "core/db/SqlError.h"
#include "core/db/SqliteConnection.h"
#include "core/sync/SyncPartSchema.h"

#include <QtEndian>
#include <memory>
#include <sqlite3.h>

namespace qm {
namespace {

const char* const kBegin = "BEGIN";
const char* const kRollback = "ROLLBACK";

// Where a database file's header holds the file change counter, the
// number of the change the in-header page count belongs to, and the
// version of the library that made the change.
constexpr int kChangeCounterAt = 24;
constexpr int kVersionValidForAt = 92;
constexpr int kLibraryVersionAt = 96;
constexpr int kHeaderSize = 100;

quint32 ChangeCounter(const QByteArray& image)
{
    return image.size() < kHeaderSize ? 0 : qFromBigEndian<quint32>(image.constData() + kChangeCounterAt);
}

// The header fields a commit to a database file writes, which a database
// kept in memory leaves alone.
void StampAsCommitted(QByteArray& image, quint32 counter)
{
    if (image.size() < kHeaderSize)
        return;
    qToBigEndian<quint32>(counter, image.data() + kChangeCounterAt);
    qToBigEndian<quint32>(counter, image.data() + kVersionValidForAt);
    qToBigEndian<quint32>(quint32(sqlite3_libversion_number()), image.data() + kLibraryVersionAt);
}

// Returns the number of rows inserted.
int InsertRows(TSqliteConnection& part, const QList<TSyncPartRows>& tables)
{
    int inserted = 0;
    for (const TSyncPartRows& table : tables) {
        if (table.Rows.isEmpty())
            continue;
        TSqliteStatement& insert = part.Cached(table.Insert);
        const TResetOnExit done(insert);
        for (const TSyncPartRow& row : table.Rows) {
            insert.Reset();
            row.BindTo(insert);
            insert.Execute();
            ++inserted;
        }
    }
    return inserted;
}

constexpr int kSmallPartRows = 8;
constexpr int kSmallPageSize = 1024;

// Where a database file's header holds its schema cookie.
constexpr int kSchemaCookieAt = 40;

// Copies the bytes of an empty part into a database of the connection's
// own memory (one that reads its pages through its page cache, so that
// Serialize sees an open transaction's changes, which one opened on the
// bytes themselves would not show). The copy bumps the schema cookie; it
// is set back, so that the bytes stay those of the part.
void CopyInto(TSqliteConnection& db, const QByteArray& image)
{
    TSqliteConnection source;
    source.OpenImage(image);
    db.OpenImage(QByteArray());
    sqlite3_backup* backup = sqlite3_backup_init(db.Handle(), "main", source.Handle(), "main");
    if (!backup)
        throw TSqlError::FromConnection(db.Handle(), sqlite3_errcode(db.Handle()));
    const int stepped = sqlite3_backup_step(backup, -1);
    const int finished = sqlite3_backup_finish(backup);
    if (stepped != SQLITE_DONE || finished != SQLITE_OK)
        throw TSqlError::FromConnection(db.Handle(), stepped != SQLITE_DONE ? stepped : finished,
                                        QStringLiteral("the empty part cannot be copied: "));
    db.Exec(QStringLiteral("PRAGMA schema_version = %1").arg(qFromBigEndian<quint32>(image.constData() + kSchemaCookieAt)));
}

// An empty part a thread builds its new parts from, one for each page size:
// made from the kept bytes of an empty part where the program keeps them
// (a save's page size), else built by the ladder once.
class TEmptyPart {
public:
    explicit TEmptyPart(int pageSize)
    {
        const QByteArray kept = KeptEmptySyncPart(pageSize);
        if (kept.size() > kHeaderSize)
            CopyInto(FDb, kept);
        else
            OpenEmptySyncPart(FDb, pageSize);
        FCounter = ChangeCounter(FDb.Serialize());
    }

    TSqliteConnection& Db() { return FDb; }
    quint32 Counter() const { return FCounter; }

    // Undoes the transaction; false when the part could not be brought
    // back (it is not used again then).
    bool Rollback() noexcept
    {
        try {
            FDb.Cached(kRollback).Execute();
        } catch (...) {
        }
        return !FDb.InTransaction();
    }

private:
    TSqliteConnection FDb;
    quint32 FCounter = 0;
};

thread_local std::unique_ptr<TEmptyPart> t_smallPagePart;
thread_local std::unique_ptr<TEmptyPart> t_defaultPagePart;

} // namespace

int SyncPartRowCount(const QList<TSyncPartRows>& tables)
{
    int rows = 0;
    for (const TSyncPartRows& table : tables)
        rows += int(table.Rows.size());
    return rows;
}

int SyncPartPageSize(int rows) { return rows <= kSmallPartRows ? kSmallPageSize : 0; }

QByteArray BuildSyncPart(const QList<TSyncPartRows>& tables)
{
    const int pageSize = SyncPartPageSize(SyncPartRowCount(tables));
    std::unique_ptr<TEmptyPart>& kept = pageSize == kSmallPageSize ? t_smallPagePart : t_defaultPagePart;
    if (!kept)
        kept = std::make_unique<TEmptyPart>(pageSize);
    TEmptyPart& empty = *kept;
    TSqliteConnection& db = empty.Db();
    db.Cached(kBegin).Execute();
    QByteArray image;
    int inserted = 0;
    try {
        inserted = InsertRows(db, tables);
        image = db.Serialize(); // as the open transaction sees the file
    } catch (...) {
        if (!empty.Rollback())
            kept.reset();
        throw;
    }
    if (!empty.Rollback())
        kept.reset();
    if (inserted > 0)
        StampAsCommitted(image, empty.Counter() + 1);
    return image;
}

QByteArray AddToSyncPart(const QByteArray& part, const QList<TSyncPartRows>& tables)
{
    TSqliteConnection db;
    db.OpenImage(part);
    TSqliteTransaction tx(db);
    UpdateSyncDB(db);
    InsertRows(db, tables);
    tx.Commit();
    return db.Serialize();
}

} // namespace qm
