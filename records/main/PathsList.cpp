#include "records/main/PathsList.h"
#include "core/LogFile.h"
#include "core/db/RowChangeLog.h"
#include "core/db/SqliteConnection.h"
#include "core/model/GroupsManager.h"
#include "core/model/StoredScript.h"
#include "core/script/ScriptParser.h"
#include "records/main/PathCells.h"
#include "records/main/UnickIdRepair.h"

#include <sqlite3.h>

#include <algorithm>
#include <stdexcept>

namespace qm {
namespace {

// The plain columns of a destination; the script stays in the file until
// the row is drawn or opened.
const QString kColumns = QStringLiteral("ID, NAME, COMMENT, POS, ISMANUAL, GROUPID, LASTUPDATED, UNICKID, ISDEFAULT");

TListedRecordPtr ReadListedRow(const TSqliteStatement& st)
{
    auto item = std::make_shared<TListedRecord>();
    TPathRecord& r = item->Record;
    r.Id = int(st.Int(0));
    r.Name = st.Text(1);
    r.Comment = st.Text(2);
    r.Pos = int(st.Int(3));
    r.IsManual = st.Int(4) == 1;
    r.GroupID = int(st.Int(5));
    r.LastUpdated = st.Double(6);
    r.UnickID = st.Text(7);
    r.IsDefault = st.Int(8) == 1;
    r.ExpiredDate = 0;
    return item;
}

// Whether the row's GROUPID is the group's id as SQL compares them (an
// integer, or a float of the same value; never a text or NULL).
bool InGroup(const TSqliteStatement& st, int column, int groupId)
{
    switch (st.StorageClass(column)) { // before any read converts the value
    case SQLITE_INTEGER: return st.Int(column) == groupId;
    case SQLITE_FLOAT: return st.Double(column) == groupId;
    default: return false;
    }
}

const char* const kBeginRead = "BEGIN";
const char* const kEndRead = "COMMIT";

// One read transaction around many short reads: one look at the vault (its
// locks, the write-ahead log's index) instead of one for each. Inside a
// transaction of the caller's, the reads are part of it.
class TOneRead {
public:
    explicit TOneRead(TSqliteConnection& db) : FDb(db), FOwn(!db.InTransaction())
    {
        if (FOwn)
            FDb.Cached(kBeginRead).Execute();
    }
    ~TOneRead()
    {
        if (!FOwn || !FDb.InTransaction())
            return;
        try {
            FDb.Cached(kEndRead).Execute();
        } catch (const std::exception&) {
            FDb.Rollback(); // a read has nothing to keep
        }
    }
    TOneRead(const TOneRead&) = delete;
    TOneRead& operator=(const TOneRead&) = delete;

private:
    TSqliteConnection& FDb;
    bool FOwn;
};

const char* const kListedById = "SELECT ID, NAME, COMMENT, POS, ISMANUAL, GROUPID, LASTUPDATED, UNICKID, ISDEFAULT "
                                "FROM RECORDS WHERE ID = :ID";

// The destinations behind the taken positions of the group, read one by
// one by their IDs, when the group's slots are current (so that every one
// of them is still there and of the group its slot is in). False when a
// row disagrees with its slot after all; the caller then reads every row.
bool ReadSlottedRows(const TGroupItem& group, int maxPos, TSqliteConnection& db, std::vector<TListedRecordPtr>& listed)
{
    std::vector<std::pair<int, int>> slotted; // (ID, position), in the order the rows lie in the file
    for (int p = 1; p <= maxPos; ++p)
        if (!group.Recs[p].Empty)
            slotted.emplace_back(group.Recs[p].Id, p);
    std::sort(slotted.begin(), slotted.end());
    const TOneRead together(db);
    TSqliteStatement& st = db.Cached(kListedById);
    const TResetOnExit done(st);
    for (const auto& [id, pos] : slotted) {
        st.Reset();
        st.BindInt(QStringLiteral("ID"), id);
        if (!st.Next())
            return false;
        const bool ofGroup = InGroup(st, 5, group.id); // before any read converts the value
        if (int(st.Int(5)) != group.id || TGroupsManager::PlacedPos(st, 3) != pos)
            return false;
        if (ofGroup)
            listed.push_back(ReadListedRow(st));
    }
    return true;
}

// What the last read of every row found of the identities, kept for as long
// as no destination has changed since (UI thread).
struct TCensusSeen {
    TChangeMark At;
    bool MayNeedRepair = true;
};
TCensusSeen& CensusSeen()
{
    static TCensusSeen seen;
    return seen;
}

// The last census, while it holds; nothing when a destination may have
// changed since.
std::optional<bool> KeptCensus(TSqliteConnection& db)
{
    const TCensusSeen& seen = CensusSeen();
    const std::optional<std::vector<TRowChange>> changes = ChangesSince(db, seen.At);
    if (!changes)
        return std::nullopt;
    for (const TRowChange& change : *changes)
        if (change.Table.compare("RECORDS", Qt::CaseInsensitive) == 0)
            return std::nullopt;
    return seen.MayNeedRepair;
}

} // namespace

// ---- search index -------------------------------------------------------------

void TSearchIndex::Load(TSqliteConnection& db)
{
    std::vector<TEntry> entries;
    auto st = db.Prepare(QStringLiteral("SELECT ") + kColumns + QStringLiteral(" FROM RECORDS ORDER BY POS, NAME"));
    while (st.Next()) {
        TEntry e;
        e.Item = ReadListedRow(st);
        e.LowerName = e.Item->Record.Name.toLower();
        e.PosText = st.Text(3);
        entries.push_back(std::move(e));
    }
    FEntries = std::move(entries);
    FLoaded = true;
}

std::vector<TListedRecordPtr> TSearchIndex::Find(const QString& text) const
{
    std::vector<TListedRecordPtr> found;
    if (text.isEmpty())
        return found;
    const QString lower = text.toLower();
    for (const TEntry& e : FEntries)
        if (e.LowerName.contains(lower) || e.PosText.contains(lower))
            found.push_back(e.Item);
    return found;
}

// ---- list builds ----------------------------------------------------------------

void TPathsList::Add(const TListedRecordPtr& item)
{
    FRecords.push_back(item);
    FById.insert(item->Record.Id, item.get()); // the first of an ID wins
}

TPathsList TPathsList::ForGroup(TGroupsManager& groups, int groupIndex, TSqliteConnection& db, bool census)
{
    TPathsList list;
    list.FView = pvGroup;
    list.FDb = &db;
    if (groups.GroupCount() == 0)
        groups.LoadFromDB(db);
    const bool known = groupIndex >= 0 && groupIndex < groups.GroupCount();

    // The slots as they are when nothing has moved since they were loaded:
    // the group's own rows are then read alone.
    const std::optional<bool> keptCensus = KeptCensus(db);
    if (known && (keptCensus || !census) && groups.SlotsCurrentFor(db)) {
        const TGroupItem group = groups.GetGroups(groupIndex);
        const int maxPos = groups.GetMaxPos(groupIndex);
        std::vector<TListedRecordPtr> listed;
        if (ReadSlottedRows(group, maxPos, db, listed)) {
            for (const TListedRecordPtr& item : listed)
                list.Add(item);
            list.FIdentitiesMayNeedRepair = keptCensus.value_or(true);
            list.FillCells(group, maxPos);
            return list;
        }
    }

    const int groupId = known ? groups.GetGroups(groupIndex).id : 0;
    // Every row, as it lies: its slot, its identity, and the whole row for
    // the group's own (GROUPID = the group's id, as SQL compares them).
    TRowsAsRead placed;
    std::vector<TListedRecordPtr> listed;
    TIdentityCensus identities;
    {
        auto st = db.Prepare(QStringLiteral("SELECT ") + kColumns + QStringLiteral(" FROM RECORDS"));
        while (st.Next()) {
            const bool ofGroup = known && InGroup(st, 5, groupId); // before any read converts the value
            placed.Add(st, 5, 3, 8, 0, 1);
            identities.Note(st, 7);
            if (ofGroup)
                listed.push_back(ReadListedRow(st));
        }
    }
    if (!groups.LoadRecordsAsRead(placed, db, TSlotWrites::Aside)) {
        // Some rows waited for a place: the groups have put them in their
        // order and given them one, the positions stored aside when there
        // are many (a sync merge can bring tens of thousands). Nothing but
        // positions has changed: each of the group's rows as read takes the
        // position its slot gives it, stored or not.
        if (known) {
            const TGroupItem group = groups.GetGroups(groupIndex);
            QHash<int, int> slotOf;
            for (int p = 1; p <= TGroupItem::SlotCount; ++p)
                if (!group.Recs[p].Empty)
                    slotOf.insert(group.Recs[p].Id, p);
            for (const TListedRecordPtr& item : listed)
                item->Record.Pos = slotOf.value(item->Record.Id, 0); // none: stored without a place
        }
    }
    for (const TListedRecordPtr& item : listed)
        if (!list.FById.contains(item->Record.Id))
            list.Add(item);
    list.FIdentitiesMayNeedRepair = identities.MayNeedRepair();
    if (const TChangeMark read = MarkChanges(db); read.IsSet())
        CensusSeen() = {read, list.FIdentitiesMayNeedRepair};
    const TGroupItem group = groups.GetGroups(groupIndex); // throws for an unknown index
    list.FillCells(group, groups.GetMaxPos(groupIndex));
    return list;
}

void TPathsList::FillCells(const TGroupItem& group, int maxPos)
{
    QString freeText = PathCells::SpaceAvailable;
    FCells.reserve(maxPos);
    for (int p = 1; p <= maxPos; ++p) {
        const TShortRecItem& slot = group.Recs[p];
        const TListedRecord* item = slot.Empty ? nullptr : FById.value(slot.Id);
        if (item) {
            FCells << PathCells::Make(item->Record.Name, slot.Id);
        } else {
            // only the first free position shows the text, and only up to 9
            FCells << freeText;
            freeText.clear();
        }
        if (p > 8)
            freeText.clear();
    }
}

TPathsList TPathsList::ForHistory(TSqliteConnection& db)
{
    TPathsList list;
    list.FView = pvHistory;
    list.FDb = &db;
    auto st = db.Prepare(QStringLiteral("SELECT ") + kColumns +
                         QStringLiteral(" FROM RECORDS WHERE DATEOPENED > 0 ORDER BY DATEOPENED DESC, POS, NAME "
                                        "LIMIT 10"));
    while (st.Next()) {
        TListedRecordPtr item = ReadListedRow(st);
        list.FCells << PathCells::Make(item->Record.Name, item->Record.Id);
        list.Add(item);
    }
    return list;
}

TPathsList TPathsList::ForSearch(const TSearchIndex& index, const QString& text, TSqliteConnection& db)
{
    TPathsList list;
    list.FView = pvSearch;
    list.FDb = &db;
    const std::vector<TListedRecordPtr> found = index.Find(text);
    list.FCells.reserve(qsizetype(found.size()));
    list.FRecords.reserve(found.size());
    for (const TListedRecordPtr& item : found) {
        list.FCells << PathCells::Make(item->Record.Name.toLower(), item->Record.Id);
        list.Add(item);
    }
    return list;
}

int TPathsList::IdOfRow(int row) const
{
    if (row < 0 || row >= FCells.size())
        return -1;
    return PathCells::IdOf(FCells.at(row));
}

// ---- lazy completion ------------------------------------------------------------

TPathRecord* TPathsList::GetRecord(int id, bool decrypt)
{
    TListedRecord* item = FById.value(id);
    if (!item)
        return nullptr;
    if (decrypt && !item->Completed)
        Complete(*item);
    return &item->Record;
}

bool TPathsList::IsFailed(int id) const
{
    const TListedRecord* item = FById.value(id);
    return item && item->Failed;
}

void TPathsList::Complete(TListedRecord& item)
{
    item.Completed = true;
    TPathRecord& r = item.Record;
    const auto fail = [&](const QString& reason) {
        item.Failed = true;
        r.Command.clear();
        LogFileAdd(QStringLiteral("TRecordsForm.GetRecord: destination %1: %2").arg(r.Id).arg(reason));
        if (OnScriptError)
            OnScriptError(r.Id, reason);
    };
    if (!FDb || !FDb->IsOpen()) {
        fail(QStringLiteral("the user database is not open"));
        return;
    }
    try {
        auto st = FDb->Prepare(
            QStringLiteral("SELECT COMMANDTEXT, COMMANDTEXT2, CT2ENCRYPTED FROM RECORDS WHERE ID = :ID"));
        st.BindInt(QStringLiteral("ID"), r.Id);
        if (!st.Next()) {
            fail(QStringLiteral("the destination is no longer in the vault"));
            return;
        }
        ++FDecryptCount;
        r.Command = DecryptStoredScript(st.Text(0), st.Text(1), int(st.Int(2)));
    } catch (const std::exception& e) {
        fail(QStringLiteral("its script cannot be read (%1)").arg(QString::fromUtf8(e.what())));
        return;
    }
    try {
        TScriptParser parser;
        parser.ParseOperationsText(r.Command);
        if (const TOperation* expired = parser.GetFirstExpiredOperation())
            r.ExpiredDate = TScriptParser::StrToFloatEx(expired->GetParamValue(ScriptKeys::Expired));
    } catch (const std::exception& e) {
        // the row is still listed and opened; only its expiry is unknown
        LogFileAdd(QStringLiteral("TRecordsForm.GetRecord: destination %1: the script does not parse (%2)")
                       .arg(r.Id)
                       .arg(QString::fromUtf8(e.what())));
    }
}

} // namespace qm
