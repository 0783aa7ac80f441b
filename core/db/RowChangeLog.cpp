#include "core/db/RowChangeLog.h"

#include "core/db/SqliteConnection.h"

#include <cstring>
#include <sqlite3.h>

namespace qm {

TRowChangeLog::TRowChangeLog(sqlite3* db) : FDb(db)
{
    if (FDb)
        sqlite3_update_hook(FDb, &OnChange, this);
}

TRowChangeLog::~TRowChangeLog()
{
    if (FDb)
        sqlite3_update_hook(FDb, nullptr, nullptr);
}

void TRowChangeLog::OnChange(void* log, int op, const char* database, const char* table, qint64 rowId)
{
    auto* self = static_cast<TRowChangeLog*>(log);
    ++self->FCount;
    TRowChange change;
    change.Op = op;
    change.RowId = rowId;
    // A run of changes to one table shares its name (no copy for each row).
    const bool main = std::strcmp(database, "main") == 0;
    if (main && !self->FKept.empty() && self->FKept.back().Table == table)
        change.Table = self->FKept.back().Table;
    else
        change.Table = main ? QByteArray(table) : QByteArray(database) + '.' + table;
    if (self->FKept.size() == Kept)
        self->FKept.pop_front();
    self->FKept.push_back(std::move(change));
}

std::optional<std::vector<TRowChange>> TRowChangeLog::After(qint64 from) const
{
    const qint64 wanted = FCount - from;
    if (wanted < 0 || wanted > qint64(FKept.size()))
        return std::nullopt;
    return std::vector<TRowChange>(FKept.end() - wanted, FKept.end());
}

namespace {

const char* const kDataVersion = "PRAGMA data_version";

qint64 DataVersion(TSqliteConnection& db)
{
    TSqliteStatement& st = db.Cached(kDataVersion);
    const TResetOnExit done(st);
    return st.Next() ? st.Int(0) : -1;
}

} // namespace

TChangeMark MarkChanges(TSqliteConnection& db)
{
    if (!db.IsOpen() || db.InTransaction())
        return {};
    TRowChangeLog& log = db.RowChanges();
    TChangeMark mark;
    mark.DataVersion = DataVersion(db);
    mark.TotalChanges = sqlite3_total_changes64(db.Handle());
    mark.Logged = log.Count();
    mark.Opening = db.Opening();
    return mark;
}

std::optional<std::vector<TRowChange>> ChangesSince(TSqliteConnection& db, const TChangeMark& mark)
{
    if (!mark.IsSet() || !db.IsOpen() || db.Opening() != mark.Opening || db.InTransaction())
        return std::nullopt;
    if (DataVersion(db) != mark.DataVersion)
        return std::nullopt;
    // Every change the connection counts must be one its log holds: a change
    // the hook left out, or one it reported of a statement that was undone,
    // makes the two counts part.
    const TRowChangeLog& log = db.RowChanges();
    if (sqlite3_total_changes64(db.Handle()) - mark.TotalChanges != log.Count() - mark.Logged)
        return std::nullopt;
    return log.After(mark.Logged);
}

} // namespace qm
