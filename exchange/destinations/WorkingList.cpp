/*
 * Keeps an in-memory index of the RECORDS rows for the import: Load reads every row once, and each
 * record is indexed by UNICKID, by name and by group and position, with a per-group count of the
 * records on each position 1..SlotCount. Each bucket keeps its records in the order they were
 * indexed, so a look-up gives the earliest. Places and identities change only through SetPlace and
 * SetUnickID, which keep the indexes and counts in step. A script is read and decrypted on first
 * need and then kept in the record.
 */
#include "exchange/destinations/WorkingList.h"

#include "core/db/SqliteConnection.h"
#include "core/model/GroupsManager.h"
#include "core/model/StoredScript.h"

#include <algorithm>

namespace qm {
namespace {

// Whether a comes before b in SQLite's order of text (BINARY: the UTF-8
// bytes, which is the order of code points). UTF-16 units order the same
// except that surrogates (code points above U+FFFF) must come after
// U+E000..U+FFFF.
bool NameBefore(const QString& a, const QString& b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t x = a.at(i).unicode();
        char16_t y = b.at(i).unicode();
        if (x == y)
            continue;
        // Both units lie at 0xD800 or above, the only case where UTF-16 and code-point order
        // differ. Surrogates move up by 0x2000 and U+E000..U+FFFF move down by 0x800. For example,
        // a = U+D83D and b = U+E000 become 0xF83D and 0xD800, so a comes after b, as its code
        // point above U+FFFF does.
        if (x >= 0xD800 && y >= 0xD800) {
            x = x >= 0xE000 ? char16_t(x - 0x800) : char16_t(x + 0x2000);
            y = y >= 0xE000 ? char16_t(y - 0x800) : char16_t(y + 0x2000);
        }
        return x < y;
    }
    // With one name a prefix of the other, the shorter comes first, as its UTF-8 bytes do.
    return a.size() < b.size();
}

} // namespace

// A negative room counts as none. Returns whether every row has an integer POS and GROUPID within
// int range and a text NAME; one row failing makes the result false.
bool TDestinationWorkingList::Load(TSqliteConnection& db, int room)
{
    Clear();
    // Sized once instead of growing (and rehashing) along the way.
    const qsizetype size = db.QueryValue(QStringLiteral("SELECT COUNT(*) FROM RECORDS")).toLongLong() + std::max(room, 0);
    FState.reserve(size);
    FByUnick.reserve(size);
    FByName.reserve(size);
    FBySlot.reserve(size);
    // Only what the look-ups need; a script is read when a merge needs it.
    auto st = db.Prepare(QStringLiteral("SELECT ID, NAME, POS, GROUPID, UNICKID, ISDEFAULT, ISMANUAL, LASTUPDATED, "
                                        "typeof(POS) = 'integer' AND POS BETWEEN -2147483648 AND 2147483647 AND "
                                        "typeof(GROUPID) = 'integer' AND GROUPID BETWEEN -2147483648 AND 2147483647 "
                                        "AND typeof(NAME) = 'text' "
                                        "FROM RECORDS ORDER BY POS, NAME"));
    // Column 8 is the SQL check of that row's types and ranges.
    bool wholeNumbers = true;
    while (st.Next()) {
        auto rec = std::make_unique<TPathRecord>();
        rec->Id = int(st.Int(0));
        rec->Name = st.Text(1);
        rec->Pos = int(st.Int(2));
        rec->GroupID = int(st.Int(3));
        rec->UnickID = st.Text(4);
        // Only a stored 1 counts as set.
        rec->IsDefault = st.Int(5) == 1;
        rec->IsManual = st.Int(6) == 1;
        rec->LastUpdated = st.Double(7);
        wholeNumbers = wholeNumbers && st.Int(8) == 1;
        // Rows come in POS, NAME order, so ordinals follow it and a look-up's first match is the
        // earliest row in that order.
        IndexRecord(FRecords.Append(std::move(rec)));
    }
    return wholeNumbers;
}

std::vector<TPlacedRecord> TDestinationWorkingList::PlacedRecords() const
{
    std::vector<TPlacedRecord> rows;
    rows.reserve(FRecords.RecordsList().size());
    for (const auto& rec : FRecords.RecordsList())
        rows.push_back({rec->Id, rec->GroupID, rec->Pos, rec->IsDefault, rec->Name});
    // By group, then by position from the highest, then by name as SQLite
    // orders text (by code point); rows of the same name keep the list's
    // order.
    std::stable_sort(rows.begin(), rows.end(), [](const TPlacedRecord& a, const TPlacedRecord& b) {
        if (a.GroupId != b.GroupId)
            return a.GroupId < b.GroupId;
        // Positions go from the highest: in one group, a row at position 5 comes before one at
        // position 3.
        if (a.Pos != b.Pos)
            return a.Pos > b.Pos;
        return NameBefore(a.Name, b.Name);
    });
    return rows;
}

void TDestinationWorkingList::Clear()
{
    FRecords.Clear();
    FState.clear();
    FHeld.clear();
    FHeldPositions.clear();
    FFreeHint.clear();
    FByUnick.clear();
    FByName.clear();
    FBySlot.clear();
    // Dropping the statement and its handle makes the next ClearScript prepare it again.
    FScriptRead = TSqliteStatement();
    FScriptReadDb = nullptr;
}

// The ordinal is how many records were indexed before this one. Loaded rows thus come first and
// appended ones after, in the order they were appended.
TDestinationWorkingList::TState& TDestinationWorkingList::IndexRecord(TPathRecord* rec)
{
    const int ordinal = int(FState.size());
    TState& state = FState[rec];
    state.Ordinal = ordinal;
    Add(FByUnick, rec->UnickID, rec, ordinal);
    Add(FByName, rec->Name, rec, ordinal);
    Add(FBySlot, SlotKey(rec->GroupID, rec->Pos), rec, ordinal);
    CountHolder(rec->GroupID, rec->Pos, +1);
    return state;
}

template <class Key>
void TDestinationWorkingList::Add(QHash<Key, TBucket>& index, const Key& key, TPathRecord* rec, int ordinal)
{
    // Buckets stay sorted by ordinal. With ordinals [0, 3, 7], an ordinal of 5 goes before 7.
    TBucket& bucket = index[key];
    // Nearly always the last: the list is indexed in order and appended to.
    auto at = bucket.end();
    while (at != bucket.begin() && OrdinalOf(*(at - 1)) > ordinal)
        --at;
    bucket.insert(at, rec);
}

template <class Key>
void TDestinationWorkingList::Remove(QHash<Key, TBucket>& index, const Key& key, TPathRecord* rec)
{
    // A missing key is no error. An emptied bucket is erased, so no key keeps an empty bucket
    // behind.
    const auto it = index.find(key);
    if (it == index.end())
        return;
    it->removeAll(rec);
    if (it->isEmpty())
        index.erase(it);
}

template <class Key>
TPathRecord* TDestinationWorkingList::First(const QHash<Key, TBucket>& index, const Key& key)
{
    const auto it = index.constFind(key);
    return it == index.cend() || it->isEmpty() ? nullptr : it->front();
}

TPathRecord* TDestinationWorkingList::FindForUnickID(const QString& unickID) const { return First(FByUnick, unickID); }

TPathRecord* TDestinationWorkingList::FindForName(const QString& name) const { return First(FByName, name); }

TPathRecord* TDestinationWorkingList::FindForPosAndGroup(int pos, int group) const
{
    // The slot key takes the group first, the reverse of this method's arguments.
    return First(FBySlot, SlotKey(group, pos));
}

int TDestinationWorkingList::FirstFreePos(int group, int from) const
{
    // The hint serves only a call with the same starting point; any other one searches again and
    // replaces it.
    const auto hint = FFreeHint.constFind(group);
    if (hint != FFreeHint.cend() && hint->From == from)
        return hint->Pos;
    int pos = TGroupItem::SlotCount;
    const auto held = FHeld.constFind(group);
    if (held == FHeld.cend()) {
        // A group with no held positions has every position free, so the start, brought within
        // 1..SlotCount, is the answer.
        pos = std::clamp(from, 1, TGroupItem::SlotCount);
    } else {
        // From 11 with 11 and 12 held, the result is 13. When no position from the start is free,
        // the result stays SlotCount, whether it is free or not.
        for (int k = std::max(from, 1); k <= TGroupItem::SlotCount; ++k)
            if (held->at(std::size_t(k)) == 0) {
                pos = k;
                break;
            }
    }
    FFreeHint.insert(group, {from, pos});
    return pos;
}

bool TDestinationWorkingList::IsFree(int group, int pos) const
{
    // Positions outside 1..SlotCount, such as 0, are never free.
    if (pos < 1 || pos > TGroupItem::SlotCount)
        return false;
    const auto held = FHeld.constFind(group);
    return held == FHeld.cend() || held->at(std::size_t(pos)) == 0;
}

// Counts distinct held positions, not records: two records on one position take one. Records
// outside 1..SlotCount take none.
int TDestinationWorkingList::FreeCount(int group) const { return TGroupItem::SlotCount - FHeldPositions.value(group); }

void TDestinationWorkingList::CountHolder(int group, int pos, int delta)
{
    // Places outside the groups' positions are not counted, so they never take a position.
    if (pos < 1 || pos > TGroupItem::SlotCount)
        return;
    // The array runs from 1 to SlotCount; index 0 is unused.
    std::vector<int>& held = FHeld[group];
    if (held.empty())
        held.assign(std::size_t(TGroupItem::SlotCount) + 1, 0);
    held[std::size_t(pos)] += delta;
    // The count of held positions changes only when a position goes from none to one holder, or
    // from one to none. Two records added on 12 raise it once; it falls only when both have left.
    if (held[std::size_t(pos)] == (delta > 0 ? delta : 0))
        FHeldPositions[group] += delta > 0 ? 1 : -1; // taken, or freed
    const auto hint = FFreeHint.find(group);
    if (hint == FFreeHint.end())
        return;
    if (delta > 0 && pos == hint->Pos && held[std::size_t(pos)] == delta) {
        // The free position found is taken now.
        FFreeHint.erase(hint);
    } else if (delta < 0 && held[std::size_t(pos)] == 0 && pos >= hint->From && pos < hint->Pos) {
        // Every position before the one found was held; this one is free now.
        hint->Pos = pos;
    }
}

TPathRecord* TDestinationWorkingList::Append(std::unique_ptr<TPathRecord> rec)
{
    // An appended record holds its script in memory, so ClearScript never reads the row for it.
    TPathRecord* added = FRecords.Append(std::move(rec));
    TState& state = IndexRecord(added);
    state.Clear = true;
    state.StoredAsWritten = true;
    return added;
}

void TDestinationWorkingList::SetUnickID(TPathRecord* rec, const QString& unickID)
{
    // The old entry is found by the record's current UNICKID, so it is removed before the field
    // changes. The record keeps its ordinal, so it sits in the new bucket by load order.
    Remove(FByUnick, rec->UnickID, rec);
    rec->UnickID = unickID;
    Add(FByUnick, rec->UnickID, rec, OrdinalOf(rec));
}

void TDestinationWorkingList::SetPlace(TPathRecord* rec, int group, int pos)
{
    // The same place leaves the indexes, the counts and the hint as they are.
    if (rec->GroupID == group && rec->Pos == pos)
        return;
    // The record leaves its old slot and count before the fields change, since both are found by
    // its current place.
    Remove(FBySlot, SlotKey(rec->GroupID, rec->Pos), rec);
    CountHolder(rec->GroupID, rec->Pos, -1);
    rec->GroupID = group;
    rec->Pos = pos;
    Add(FBySlot, SlotKey(rec->GroupID, rec->Pos), rec, OrdinalOf(rec));
    CountHolder(rec->GroupID, rec->Pos, +1);
}

QString TDestinationWorkingList::ClearScript(TSqliteConnection& db, TPathRecord* rec)
{
    TState& state = FState[rec];
    // Once read or set, the script is kept in the record and the row is not read again.
    if (state.Clear)
        return rec->Command;
    // The statement is prepared again when the connection's handle differs from the one it was
    // prepared on.
    if (!FScriptRead.IsValid() || FScriptReadDb != db.Handle()) {
        // The second copy is read only where it differs from the first:
        // as the program writes scripts, it holds the same text.
        FScriptRead = db.Prepare(QStringLiteral("SELECT COMMANDTEXT, COMMANDTEXT2 IS COMMANDTEXT, "
                                                "CASE WHEN COMMANDTEXT2 IS COMMANDTEXT THEN NULL ELSE COMMANDTEXT2 END, "
                                                "CT2ENCRYPTED FROM RECORDS WHERE ID = :ID"));
        FScriptReadDb = db.Handle();
    }
    TSqliteStatement& st = FScriptRead;
    st.Reset();
    st.BindInt(QStringLiteral("ID"), rec->Id);
    QString script;
    bool asWritten = false;
    if (st.Next()) {
        const QString commandText = st.Text(0);
        const bool sameCopy = st.Int(1) == 1;
        const QString commandText2 = sameCopy ? commandText : st.Text(2);
        const int ct2Encrypted = int(st.Int(3));
        st.Reset(); // no read stays open past this call
        QString decryptedFrom;
        script = DecryptStoredScript(commandText, commandText2, ct2Encrypted, &decryptedFrom);
        // Only when CT2ENCRYPTED is 1, the first copy is non-empty and was the one decrypted, and
        // both copies are the same text, is the stored script as written.
        asWritten = ct2Encrypted == 1 && !commandText.isEmpty() && decryptedFrom == commandText && sameCopy;
    }
    // Also ends the statement when no row was found. The script is then empty and not as written,
    // and it is still kept as read.
    st.Reset();
    rec->Command = script;
    state.Clear = true;
    state.StoredAsWritten = asWritten;
    return script;
}

void TDestinationWorkingList::SetClearScript(TPathRecord* rec, const QString& script)
{
    // As with Append, the given script is kept and marked as written, so ClearScript returns it
    // without reading the row.
    rec->Command = script;
    TState& state = FState[rec];
    state.Clear = true;
    state.StoredAsWritten = true;
}

} // namespace qm
