#include "core/model/GroupsManager.h"

#include "core/DayNumber.h"
#include "core/ErrorReporter.h"
#include "core/LogFile.h"
#include "core/MainDM.h"
#include "core/db/SqlError.h"
#include "core/db/SqliteConnection.h"
#include "core/db/SqliteStatement.h"
#include "core/model/SlotWriter.h"

#include <QHash>
#include <QMutexLocker>
#include <algorithm>
#include <bitset>
#include <cstring>
#include <optional>
#include <sqlite3.h>
#include <stdexcept>

namespace qm {
namespace {

bool ValidPos(int pos) { return pos >= 1 && pos <= TGroupItem::SlotCount; }

void FreeSlot(TShortRecItem& slot, int k)
{
    slot.Empty = true;
    slot.Id = -1;
    slot.Pos_ = k;
}

void TakeSlot(TShortRecItem& slot, const TShortRecItem& item, int k)
{
    slot = item;
    slot.Empty = false;
    slot.Pos_ = k;
}

// The first free slot of the group from `from` on; 0 when none is.
int FirstFree(const TGroupItem& g, int from)
{
    for (int k = std::max(from, 1); k <= TGroupItem::SlotCount; ++k)
        if (g.Recs[k].Empty)
            return k;
    return 0;
}

// Puts hand on the taken slot ps of g as Insert does: the occupants from
// there on move down one slot each, stepping over default destinations, up
// to the next free slot; past the last slot the one moved goes to the first
// free slot from 11, or, when there is none, is left without a place (POS
// 0, listed apart as a load lists it). moved(id, pos) is told the new
// position of each, hand's first.
template <class TMoved>
void PushIn(TGroupItem& g, int ps, TShortRecItem hand, TMoved moved)
{
    hand.Empty = false;
    for (int i = ps;; ++i) {
        if (i > TGroupItem::SlotCount) {
            const int free = FirstFree(g, TGroupsManager::FirstAutoPos);
            if (free == 0) {
                hand.Pos_ = 0;
                g.NoPlaceRecs.append(hand);
            } else {
                TakeSlot(g.Recs[free], hand, free);
            }
            moved(hand.Id, free);
            return;
        }
        TShortRecItem& slot = g.Recs[i];
        if (slot.Empty) {
            TakeSlot(slot, hand, i);
            moved(hand.Id, i);
            return;
        }
        if (slot.IsDefault)
            continue;
        const TShortRecItem previous = slot;
        TakeSlot(slot, hand, i);
        moved(hand.Id, i);
        hand = previous;
    }
}

const QString kUpdatePos = QStringLiteral("UPDATE RECORDS SET POS = :POS WHERE ID = :ID");
// What the slots take of one row, to see that it still agrees with them.
const char* const kPlacedById = "SELECT GROUPID, POS, ISDEFAULT FROM RECORDS WHERE ID = :ID";
// The repair after a load: a row whose new place is the one it stores
// already (a full group gives its last position again) is not rewritten.
const QString kRepairPos = QStringLiteral("UPDATE RECORDS SET POS = :POS WHERE ID = :ID AND POS IS NOT :POS");

// Runs the work in a transaction of its own unless the caller has one open.
template <class TWork>
void InOwnTransaction(TSqliteConnection& db, TWork&& work)
{
    const bool ownTransaction = !db.InTransaction();
    if (ownTransaction)
        db.Begin();
    try {
        work();
        if (ownTransaction)
            db.Commit();
    } catch (...) {
        if (ownTransaction && db.InTransaction())
            db.Rollback();
        throw;
    }
}

// The vault as the slots are loaded from it; none when it cannot be told.
TChangeMark LoadedMark(TSqliteConnection& db)
{
    try {
        return MarkChanges(db);
    } catch (const TSqlError& e) {
        LogFileAdd(QStringLiteral("TGroupsManager.LoadRecordsFromDB: ") + e.Message());
        return {};
    }
}

} // namespace

void TGroupsManager::LoadFromDB() { LoadFromDB(TMainDM::RequireUserDB()); }

void TGroupsManager::LoadFromDB(TSqliteConnection& query)
{
    QList<TGroupItem> groups;
    auto st = query.Prepare(QStringLiteral("SELECT * FROM GROUPS ORDER BY POS"));
    while (st.Next()) {
        TGroupItem item;
        item.name = st.Text(QStringLiteral("NAME"));
        const QString idText = st.Text(QStringLiteral("ID"));
        bool ok = false;
        item.id = idText.trimmed().toInt(&ok, 10);
        if (!ok)
            throw std::invalid_argument("'" + idText.toStdString() + "' is not a valid integer value");
        item.LastUpdated = st.Double(QStringLiteral("LASTUPDATED"));
        item.pos = int(st.Int(QStringLiteral("POS")));
        groups.append(std::move(item));
    }
    QMutexLocker lock(&FLock);
    FGroups = std::move(groups);
    FLoadedAt = {}; // the new groups' slots are empty
}

void TGroupsManager::LoadRecordsFromDB() { LoadRecordsFromDB(TMainDM::RequireUserDB()); }

void TGroupsManager::LoadRecordsFromDB(TSqliteConnection& db, TSlotWrites writes)
{
    QMutexLocker lock(&FLock); // the read and the placing as one step
    TRowsAsRead rows;
    {
        // Mostly every row has a slot of its own, and then the order of the
        // rows does not matter: read as they lie, without sorting.
        auto st = db.Prepare(QStringLiteral("SELECT GROUPID, POS, ISDEFAULT, ID, NAME FROM RECORDS"));
        while (st.Next())
            rows.Add(st, 0, 1, 2, 3, 4);
    }
    LoadRecordsAsRead(rows, db, writes);
}

void TRowsAsRead::Add(const TSqliteStatement& st, int groupColumn, int posColumn, int defaultColumn, int idColumn,
                      int nameColumn)
{
    // every value read once (a load reads every row of the vault)
    const int groupType = st.StorageClass(groupColumn);
    const int posType = st.StorageClass(posColumn);
    const int nameType = st.StorageClass(nameColumn);
    const qint64 posValue = st.Int(posColumn);
    const int pos = TGroupsManager::PlacedPos(st, posColumn, posType, posValue);
    const qint64 group = st.Int(groupColumn);
    FPlain = FPlain && groupType == SQLITE_INTEGER && posType == SQLITE_INTEGER &&
             (nameType == SQLITE_TEXT || nameType == SQLITE_NULL) && group == int(group) && posValue == pos;
    FRows.push_back({int(st.Int(idColumn)), int(group), pos, st.Int(defaultColumn) == 1, QString()});
    TNameAt name;
    if (nameType == SQLITE_TEXT) {
        const QByteArrayView bytes = st.TextBytes(nameColumn);
        name = {qsizetype(FNameBytes.size()), bytes.size()};
        FNameBytes.append(bytes.data(), std::size_t(bytes.size()));
    }
    FNames.push_back(name);
}

std::vector<TPlacedRecord> TRowsAsRead::InLoadOrder() const
{
    std::vector<std::size_t> order(FRows.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    const auto nameOf = [&](std::size_t i) {
        return QByteArrayView(FNameBytes.data() + FNames[i].At, FNames[i].Size);
    };
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (FRows[a].GroupId != FRows[b].GroupId)
            return FRows[a].GroupId < FRows[b].GroupId;
        if (FRows[a].Pos != FRows[b].Pos)
            return FRows[a].Pos > FRows[b].Pos;
        if ((FNames[a].Size < 0) != (FNames[b].Size < 0))
            return FNames[a].Size < 0; // NULL first
        if (FNames[a].Size < 0)
            return false;
        const QByteArrayView x = nameOf(a), y = nameOf(b);
        const int common = std::memcmp(x.data(), y.data(), std::size_t(std::min(x.size(), y.size())));
        return common != 0 ? common < 0 : x.size() < y.size();
    });
    std::vector<TPlacedRecord> sorted;
    sorted.reserve(FRows.size());
    for (const std::size_t i : order)
        sorted.push_back(FRows[i]);
    return sorted;
}

bool TGroupsManager::LoadRecordsAsRead(const TRowsAsRead& rows, TSqliteConnection& db, TSlotWrites writes)
{
    QMutexLocker lock(&FLock);
    if (LoadRecordsInAnyOrder(rows.Rows(), db))
        return true;
    if (!rows.IsPlain()) {
        LoadRecordsInOrder(db, writes);
        return false;
    }
    // Rows wait for a place: which of them gets which depends on the order,
    // put here instead of in a second read of every row.
    LoadRecords(rows.InLoadOrder(), db, writes);
    // (With the positions still to be stored aside the slots are yet those
    // a load would give: it would give the rows the same places again.)
    FLoadedAt = LoadedMark(db);
    return false;
}

void TGroupsManager::LoadRecordsInOrder(TSqliteConnection& db, TSlotWrites writes)
{
    QMutexLocker lock(&FLock);
    // Rows wait for a place: which of them gets which depends on the order.
    std::vector<TPlacedRecord> rows;
    auto st = db.Prepare(QStringLiteral("SELECT GROUPID, POS, NAME, ISDEFAULT, ID FROM RECORDS "
                                        "ORDER BY GROUPID, POS DESC, NAME"));
    while (st.Next())
        rows.push_back({int(st.Int(4)), int(st.Int(0)), PlacedPos(st, 1), st.Int(3) == 1, QString()});
    LoadRecords(rows, db, writes);
    // (With the positions still to be stored aside the slots are yet those
    // a load would give: it would give the rows the same places again.)
    FLoadedAt = LoadedMark(db);
}

int TGroupsManager::PlacedPos(const TSqliteStatement& st, int column)
{
    const int storage = st.StorageClass(column); // before a read converts the value
    return PlacedPos(st, column, storage, st.Int(column));
}

int TGroupsManager::PlacedPos(const TSqliteStatement& st, int column, int storage, qint64 value)
{
    const int pos = int(value);
    if (pos != 0 || storage == SQLITE_INTEGER || (storage == SQLITE_FLOAT && st.Double(column) == 0))
        return pos;
    return -1;
}

bool TGroupsManager::LoadRecordsInAnyOrder(const std::vector<TPlacedRecord>& rows, TSqliteConnection& db)
{
    QMutexLocker lock(&FLock);
    if (FGroups.isEmpty())
        LoadFromDB(db);
    // Each row's group index, and whether every row has a slot to itself or
    // stays without one.
    QHash<int, int> indexOfId;
    for (int i = FGroups.size() - 1; i >= 0; --i)
        indexOfId.insert(FGroups.at(i).id, i); // the first group of an id wins, as in IndexOfId
    std::vector<int> indexOfRow;
    indexOfRow.reserve(rows.size());
    std::vector<std::bitset<TGroupItem::SlotCount + 1>> taken(std::size_t(FGroups.size()));
    std::vector<bool> waiting(std::size_t(FGroups.size()), false); // rows stored without a place
    for (const TPlacedRecord& row : rows) {
        const int idx = indexOfId.value(row.GroupId, -1);
        if (idx < 0)
            return false;
        if (row.Pos == 0) {
            waiting[std::size_t(idx)] = true;
        } else {
            if (!ValidPos(row.Pos) || taken[std::size_t(idx)].test(std::size_t(row.Pos)))
                return false;
            taken[std::size_t(idx)].set(std::size_t(row.Pos));
        }
        indexOfRow.push_back(idx);
    }
    // A row without a place stays so only while its group has no position
    // from 11 on to give it.
    for (std::size_t idx = 0; idx < waiting.size(); ++idx) {
        if (!waiting[idx])
            continue;
        std::size_t below = 0;
        for (int k = 1; k < FirstAutoPos; ++k)
            below += taken[idx].test(std::size_t(k)) ? 1 : 0;
        if (taken[idx].count() - below != std::size_t(TGroupItem::SlotCount - FirstAutoPos + 1))
            return false;
    }
    for (TGroupItem& g : FGroups) {
        for (int k = 1; k <= TGroupItem::SlotCount; ++k)
            FreeSlot(g.Recs[k], k);
        g.UnsignedRecs.clear();
        g.ConflictedRecs.clear();
        g.NoPlaceRecs.clear();
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        TShortRecItem item;
        item.Id = rows[i].Id;
        item.IsDefault = rows[i].IsDefault;
        TGroupItem& g = FGroups[indexOfRow[i]];
        if (rows[i].Pos == 0) {
            item.Empty = false;
            g.NoPlaceRecs.append(item);
        } else {
            TakeSlot(g.Recs[rows[i].Pos], item, rows[i].Pos);
        }
    }
    FLoadedAt = LoadedMark(db);
    return true;
}

bool TGroupsManager::SlotsCurrentFor(TSqliteConnection& db)
{
    QMutexLocker lock(&FLock);
    if (!FLoadedAt.IsSet())
        return false;
    const std::optional<std::vector<TRowChange>> changes = ChangesSince(db, FLoadedAt);
    if (!changes)
        return false;
    std::vector<qint64> updated;
    for (const TRowChange& change : *changes) {
        if (change.Table.compare("RECORDS", Qt::CaseInsensitive) != 0)
            continue;
        if (change.Op != SQLITE_UPDATE)
            return false; // a destination added or removed
        updated.push_back(change.RowId);
    }
    std::sort(updated.begin(), updated.end());
    updated.erase(std::unique(updated.begin(), updated.end()), updated.end());
    for (const qint64 id : updated)
        if (!HoldsAsStored(db, id))
            return false;
    // Those rows agree: the next look need not read them again.
    FLoadedAt = LoadedMark(db);
    return FLoadedAt.IsSet();
}

bool TGroupsManager::HoldsAsStored(TSqliteConnection& db, qint64 id) const
{
    TSqliteStatement& st = db.Cached(kPlacedById);
    const TResetOnExit done(st);
    st.BindInt(QStringLiteral("ID"), id);
    if (!st.Next())
        return false;
    // read as the loads read it
    const int idx = IndexOfId(int(st.Int(0)));
    const int pos = PlacedPos(st, 1);
    const bool isDefault = st.Int(2) == 1;
    if (idx < 0)
        return false;
    const TGroupItem& g = FGroups.at(idx);
    if (pos == 0)
        return std::any_of(g.NoPlaceRecs.cbegin(), g.NoPlaceRecs.cend(), [&](const TShortRecItem& item) {
            return item.Id == id && item.IsDefault == isDefault;
        });
    if (!ValidPos(pos))
        return false;
    const TShortRecItem& slot = g.Recs[pos];
    return !slot.Empty && slot.Id == id && slot.IsDefault == isDefault;
}

QList<std::pair<int, int>> TGroupsManager::LoadRecords(const std::vector<TPlacedRecord>& rows, TSqliteConnection& db)
{
    return LoadRecords(rows, db, TSlotWrites::Now);
}

QList<std::pair<int, int>> TGroupsManager::LoadRecords(const std::vector<TPlacedRecord>& rows, TSqliteConnection& db,
                                                       TSlotWrites writes)
{
    QMutexLocker lock(&FLock);
    FLoadedAt = {}; // rows from the caller: LoadRecordsFromDB marks its own
    if (FGroups.isEmpty())
        LoadFromDB(db);
    TReadRows read(std::size_t(FGroups.size()));
    for (TGroupItem& g : FGroups) {
        for (int k = 1; k <= TGroupItem::SlotCount; ++k)
            FreeSlot(g.Recs[k], k);
        g.UnsignedRecs.clear();
        g.ConflictedRecs.clear();
        g.NoPlaceRecs.clear();
    }

    for (const TPlacedRecord& row : rows) {
        const int groupId = row.GroupId;
        const int pos = row.Pos;
        TShortRecItem item;
        item.Id = row.Id;
        item.IsDefault = row.IsDefault;
        item.Empty = false;
        const int idx = IndexOfId(groupId);
        if (idx < 0) {
            // A row of no known group has no slot to go to; it stays as it is.
            LogFileAdd(QStringLiteral("TGroupsManager.LoadRecordsFromDB: destination %1 names no group (%2)")
                           .arg(item.Id)
                           .arg(groupId));
            continue;
        }
        TGroupItem& g = FGroups[idx];
        if (pos > 0 && pos <= TGroupItem::SlotCount && g.Recs[pos].Empty) {
            TakeSlot(g.Recs[pos], item, pos);
            continue;
        }
        // beyond the last slot: repaired like a conflict
        item.Pos_ = 1;
        if (pos > 0)
            g.ConflictedRecs.append(item);
        else
            g.UnsignedRecs.append(item);
        read[std::size_t(idx)][pos > 0 ? 0 : 1].push_back({groupId, pos});
    }
    return RecalcPos(db, read, writes);
}

QList<std::pair<int, int>> TGroupsManager::RecalcPos(TSqliteConnection& db, const TReadRows& read, TSlotWrites mode)
{
    QMutexLocker lock(&FLock);
    // The new positions (0 for a row left without a place), with the group
    // index of a row left without one (-1 for the others).
    std::vector<TSlotWrite> writes;
    std::vector<int> noPlaceIn;
    const auto give = [&](const TShortRecItem& item, const std::pair<int, int>& wasRead, int pos, int idx) {
        writes.push_back({item.Id, wasRead.first, wasRead.second, pos});
        noPlaceIn.push_back(pos == 0 ? idx : -1);
    };
    for (int idx = 0; idx < FGroups.size(); ++idx) {
        TGroupItem& g = FGroups[idx];
        // Slots only fill while the lists are placed, so the search for the
        // first free one goes on from where it stopped last.
        auto place = [&](const QList<TShortRecItem>& items, const std::vector<std::pair<int, int>>& itemsRead, int from) {
            int pos = from;
            for (qsizetype i = 0; i < items.size(); ++i) {
                TShortRecItem item = items.at(i);
                const std::pair<int, int> wasRead =
                    std::size_t(i) < itemsRead.size() ? itemsRead[std::size_t(i)] : std::pair<int, int>{g.id, -1};
                while (pos <= TGroupItem::SlotCount && !g.Recs[pos].Empty)
                    ++pos;
                if (pos > TGroupItem::SlotCount) {
                    // Every position is taken: the row is listed apart and
                    // stored without a place, which the next load keeps.
                    item.Pos_ = 0;
                    g.NoPlaceRecs.append(item);
                    give(item, wasRead, 0, idx);
                    continue;
                }
                TakeSlot(g.Recs[pos], item, pos);
                give(item, wasRead, pos, idx);
            }
        };
        place(g.ConflictedRecs, read[std::size_t(idx)][0], 1);
        place(g.UnsignedRecs, read[std::size_t(idx)][1], FirstAutoPos);
        g.ConflictedRecs.clear();
        g.UnsignedRecs.clear();
    }
    QList<std::pair<int, int>> placed;
    std::vector<int> leftWithoutPlace(std::size_t(FGroups.size()), 0);
    // A row stored without a place already is not written again, and only
    // a row stored with another position is told as left without one.
    const auto tell = [&](const TSlotWrite& w, int idx) {
        placed.append({w.Id, w.Pos});
        if (idx >= 0)
            ++leftWithoutPlace[std::size_t(idx)];
    };
    // (a row read as stored without a place and left so changes nothing)
    const auto changes = [](const TSlotWrite& w) { return w.Pos != 0 || w.ReadPos != 0; };
    const bool aside = mode == TSlotWrites::Aside && !db.InTransaction() && !db.Path().isEmpty() && !db.IsReadOnly() &&
                       std::count_if(writes.cbegin(), writes.cend(), changes) > WrittenAtOnce;
    if (aside) {
        std::vector<TSlotWrite> toStore;
        toStore.reserve(writes.size());
        for (std::size_t i = 0; i < writes.size(); ++i) {
            if (!changes(writes[i]))
                continue;
            toStore.push_back(writes[i]);
            tell(writes[i], noPlaceIn[i]);
        }
        if (!TSlotWriter::Start(db.Path(), std::move(toStore)))
            LogFileAdd(QStringLiteral("TGroupsManager.LoadRecordsFromDB: the positions of %1 destinations are left to "
                                      "the positions being stored or to the next load")
                           .arg(placed.size()));
    } else {
        // Written in the order the rows lie in the file, so that each page is
        // changed once however many of its rows move; the rows given a place
        // first, as a job aside writes them.
        std::vector<std::size_t> order(writes.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            if ((writes[a].Pos == 0) != (writes[b].Pos == 0))
                return writes[a].Pos != 0;
            return writes[a].Id < writes[b].Id;
        });
        InOwnTransaction(db, [&] {
            TSqliteStatement update;
            int posIndex = 0, idIndex = 0;
            for (const std::size_t i : order) {
                const TSlotWrite& w = writes[i];
                if (!update.IsValid()) {
                    update = db.Prepare(kRepairPos);
                    posIndex = update.ParameterIndex(QStringLiteral("POS"));
                    idIndex = update.ParameterIndex(QStringLiteral("ID"));
                }
                update.Reset();
                update.Bind(posIndex, w.Pos).Bind(idIndex, w.Id);
                update.Execute();
                if (w.Pos != 0 || db.Changes() > 0)
                    tell(w, noPlaceIn[i]);
            }
        });
    }
    for (int idx = 0; idx < FGroups.size(); ++idx)
        if (leftWithoutPlace[std::size_t(idx)] > 0)
            LogFileAdd(QStringLiteral("TGroupsManager.LoadRecordsFromDB: %1 destinations of group %2 found no free "
                                      "position (a group holds %3); they are stored at position 0 until one is free")
                           .arg(leftWithoutPlace[std::size_t(idx)])
                           .arg(FGroups.at(idx).id)
                           .arg(TGroupItem::SlotCount));
    return placed;
}

int TGroupsManager::GroupCount() const
{
    QMutexLocker lock(&FLock);
    return int(FGroups.size());
}

TGroupItem TGroupsManager::GetGroups(int index) const
{
    QMutexLocker lock(&FLock);
    CheckIdx(index);
    return FGroups.at(index);
}

int TGroupsManager::IndexOfId(int id) const
{
    QMutexLocker lock(&FLock);
    for (int i = 0; i < FGroups.size(); ++i)
        if (FGroups.at(i).id == id)
            return i;
    return -1;
}

void TGroupsManager::SetGroupName(int idx, const QString& str)
{
    QMutexLocker lock(&FLock);
    CheckIdx(idx);
    FGroups[idx].name = str;
}

void TGroupsManager::MoveGroup(int from, int to)
{
    QMutexLocker lock(&FLock);
    CheckIdx(from);
    CheckIdx(to);
    FLoadedAt = {};
    if (from != to)
        FGroups.move(from, to);
    for (int i = 0; i < FGroups.size(); ++i)
        FGroups[i].pos = i + 1;
}

bool TGroupsManager::StoreToDB(int id) { return StoreToDB(id, TMainDM::RequireUserDB()); }

bool TGroupsManager::StoreToDB(int id, TSqliteConnection& db)
{
    QMutexLocker lock(&FLock);
    const int idx = IndexOfId(id);
    if (idx < 0 || FGroups.at(idx).name.isEmpty())
        return false;
    try {
        auto st = db.Prepare(QStringLiteral("UPDATE GROUPS SET NAME=:NAME, LASTUPDATED=:LASTUPDATED, POS=:POS WHERE ID=:ID"));
        st.BindText(QStringLiteral("NAME"), FGroups.at(idx).name)
            .BindDouble(QStringLiteral("LASTUPDATED"), NowAsStamp())
            .BindInt(QStringLiteral("ID"), id)
            .BindInt(QStringLiteral("POS"), FGroups.at(idx).pos);
        st.Execute();
    } catch (const TSqlError& e) {
        ShowErrorMessage(e.Message());
        return false;
    }
    FGroups[idx].LastUpdated = NowAsStamp();
    return true;
}

int TGroupsManager::GetFirstEmptyPos(int idx, int from) const
{
    QMutexLocker lock(&FLock);
    CheckIdx(idx);
    const TGroupItem& g = FGroups.at(idx);
    for (int k = std::max(from, 1); k <= TGroupItem::SlotCount; ++k)
        if (g.Recs[k].Empty)
            return k;
    return TGroupItem::SlotCount;
}

int TGroupsManager::GetMaxPos(int idx) const
{
    QMutexLocker lock(&FLock);
    CheckIdx(idx);
    const TGroupItem& g = FGroups.at(idx);
    for (int k = TGroupItem::SlotCount; k > 10; --k)
        if (!g.Recs[k].Empty)
            return k;
    return 10;
}

void TGroupsManager::Insert(int idx, int ps, TShortRecItem gi) { Insert(idx, ps, gi, TMainDM::RequireUserDB()); }

void TGroupsManager::Insert(int idx, int ps, TShortRecItem gi, TSqliteConnection& db)
{
    QMutexLocker lock(&FLock);
    CheckIdx(idx);
    FLoadedAt = {};
    // A destination that goes to a free position, or back to its own (a
    // saved one, mostly), writes nothing. One that moves others on writes
    // their positions in one transaction, begun under the lock (as every
    // writer here does: the lock first, then the database).
    const auto isFree = [&](const TShortRecItem& slot) { return slot.Empty || slot.Id == gi.Id; };
    if (ValidPos(ps) && isFree(FGroups[idx].Recs[ps]))
        Place(idx, ps, gi, db);
    else
        InOwnTransaction(db, [&] { Place(idx, ps, gi, db); });
}

void TGroupsManager::Place(int idx, int ps, TShortRecItem gi, TSqliteConnection& db)
{
    // A destination put back on the slot it holds (a save, mostly) holds no
    // other: every placing frees the destination's slots first, and a load
    // gives each row one slot or none. Only that slot is taken again.
    if (ValidPos(ps) && !FGroups[idx].Recs[ps].Empty && FGroups[idx].Recs[ps].Id == gi.Id) {
        gi.Empty = false;
        TakeSlot(FGroups[idx].Recs[ps], gi, ps);
        return;
    }
    Delete(gi.Id);
    if (!ValidPos(ps))
        ps = GetFirstEmptyPos(idx, FirstAutoPos);
    TGroupItem& g = FGroups[idx];
    if (g.Recs[ps].Empty) {
        gi.Empty = false;
        TakeSlot(g.Recs[ps], gi, ps);
        return;
    }
    PushIn(g, ps, gi, [&](int id, int pos) { WritePos(db, id, pos); });
}

void TGroupsManager::PlaceMerged(const std::vector<TMergedPlace>& rows, TSqliteConnection& db)
{
    QMutexLocker lock(&FLock);
    FLoadedAt = {};
    if (rows.empty())
        return;
    // A destination written twice (an identity a part holds twice) goes
    // where its last write put it.
    QHash<int, std::size_t> lastOf;
    for (std::size_t i = 0; i < rows.size(); ++i)
        lastOf.insert(rows[i].Id, i);
    // The position each destination of the groups has stored: the one it
    // came with for those written, the one its slot gives for the others.
    QHash<int, int> stored;
    stored.reserve(int(TGroupItem::SlotCount) * int(FGroups.size()));
    for (TGroupItem& g : FGroups) {
        for (int k = 1; k <= TGroupItem::SlotCount; ++k) {
            if (g.Recs[k].Empty)
                continue;
            if (lastOf.contains(g.Recs[k].Id))
                FreeSlot(g.Recs[k], k);
            else
                stored.insert(g.Recs[k].Id, k);
        }
        g.NoPlaceRecs.removeIf([&](const TShortRecItem& item) { return lastOf.contains(item.Id); });
        for (const TShortRecItem& item : g.NoPlaceRecs)
            stored.insert(item.Id, 0);
    }
    struct TTurn {
        std::size_t Row;
        int Idx;
    };
    std::vector<TTurn> turns;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int idx = IndexOfId(rows[i].GroupId);
        if (lastOf.value(rows[i].Id) == i && idx >= 0) {
            turns.push_back({i, idx});
            stored.insert(rows[i].Id, rows[i].Pos);
        }
    }
    std::stable_sort(turns.begin(), turns.end(), [&](const TTurn& a, const TTurn& b) {
        const TMergedPlace& x = rows[a.Row];
        const TMergedPlace& y = rows[b.Row];
        const bool xPlaced = ValidPos(x.Pos), yPlaced = ValidPos(y.Pos);
        if (a.Idx != b.Idx)
            return a.Idx < b.Idx;
        if (xPlaced != yPlaced)
            return xPlaced;
        if (xPlaced && x.Pos != y.Pos)
            return x.Pos < y.Pos;
        return x.Stamp < y.Stamp;
    });
    for (const TTurn& turn : turns) {
        const TMergedPlace& r = rows[turn.Row];
        TGroupItem& g = FGroups[turn.Idx];
        TShortRecItem item;
        item.Id = r.Id;
        item.IsDefault = r.IsDefault;
        const int ps = ValidPos(r.Pos) ? r.Pos : FirstFree(g, FirstAutoPos);
        if (ps == 0) {
            item.Empty = false;
            item.Pos_ = 0;
            g.NoPlaceRecs.append(item);
        } else {
            PushIn(g, ps, item, [](int, int) {}); // (a free slot it simply takes)
        }
    }
    // The positions that changed are written, in the order the rows lie in
    // the file.
    std::vector<std::pair<int, int>> writes;
    const auto note = [&](int id, int pos) {
        const auto it = stored.constFind(id);
        if (it != stored.cend() && it.value() != pos)
            writes.push_back({id, pos});
    };
    for (const TGroupItem& g : FGroups) {
        for (int k = 1; k <= TGroupItem::SlotCount; ++k)
            if (!g.Recs[k].Empty)
                note(g.Recs[k].Id, k);
        for (const TShortRecItem& item : g.NoPlaceRecs)
            note(item.Id, 0);
    }
    std::sort(writes.begin(), writes.end());
    if (writes.empty())
        return;
    InOwnTransaction(db, [&] {
        TSqliteStatement update = db.Prepare(kRepairPos);
        const int posIndex = update.ParameterIndex(QStringLiteral("POS"));
        const int idIndex = update.ParameterIndex(QStringLiteral("ID"));
        for (const auto& [id, pos] : writes) {
            update.Reset();
            update.Bind(posIndex, pos).Bind(idIndex, id);
            update.Execute();
        }
    });
}

void TGroupsManager::WritePos(TSqliteConnection& db, int id, int pos)
{
    // A failing statement is logged and the placement goes on.
    try {
        db.Exec(kUpdatePos, {{QStringLiteral("POS"), pos}, {QStringLiteral("ID"), id}});
    } catch (const TSqlError& e) {
        LogFileAdd(QStringLiteral("TGroupsManager.Insert: ") + e.Message());
    }
}

void TGroupsManager::Update(int oldIdx, int newIdx, TShortRecItem gi, int newPos, int oldPos)
{
    Update(oldIdx, newIdx, gi, newPos, oldPos, TMainDM::RequireUserDB());
}

void TGroupsManager::Update(int oldIdx, int newIdx, TShortRecItem gi, int newPos, int oldPos, TSqliteConnection& db)
{
    QMutexLocker lock(&FLock);
    CheckIdx(oldIdx);
    FLoadedAt = {};
    if (ValidPos(oldPos))
        FreeSlot(FGroups[oldIdx].Recs[oldPos], oldPos);
    Insert(newIdx, newPos, gi, db);
}

void TGroupsManager::Delete(int id)
{
    QMutexLocker lock(&FLock);
    FLoadedAt = {};
    for (TGroupItem& g : FGroups) {
        for (int k = 1; k <= TGroupItem::SlotCount; ++k)
            if (g.Recs[k].Id == id && !g.Recs[k].Empty) // (the id first: it rules out nearly every slot)
                FreeSlot(g.Recs[k], k);
        g.NoPlaceRecs.removeIf([id](const TShortRecItem& item) { return item.Id == id; });
    }
}

bool TGroupsManager::IsUnickName(const QString& str) const
{
    QMutexLocker lock(&FLock);
    for (const TGroupItem& g : FGroups)
        if (g.name.toLower() == str)
            return false;
    return true;
}

void TGroupsManager::CheckIdx(int idx) const
{
    if (idx < 0 || idx >= FGroups.size())
        throw std::out_of_range("Group index out of range (" + std::to_string(idx) + ")");
}

} // namespace qm
