#pragma once
#include "core/db/RowChangeLog.h"

#include <QHash>
#include <QByteArray>
#include <QList>
#include <QMutexLocker>
#include <QRecursiveMutex>
#include <QString>
#include <array>
#include <string>
#include <utility>
#include <vector>

namespace qm {
class TSqliteConnection;
class TSqliteStatement;

// Where a load of the slots stores the positions it gives: at once, before
// it returns (in the caller's transaction when one is open), or aside, by a
// job of its own (TSlotWriter) when there are more than a frame's worth,
// so that the caller shows the slots without waiting for the writes.
enum class TSlotWrites { Now, Aside };

// One position slot of a group.
struct TShortRecItem {
    int Id = 0;      // RECORDS.ID of the destination in the slot; -1 when free
    int Pos_ = 0;    // the slot's position number
    bool Empty = false;
    double LastUpdated = 0;
    bool IsDefault = false; // a default destination keeps its slot when others are pushed down
};

// A destination a merge has written, with the place it came with
// (TGroupsManager::PlaceMerged).
struct TMergedPlace {
    int Id = 0;
    int GroupId = 0;
    int Pos = 0;          // 1..1000, or 0: none yet
    double Stamp = 0;     // its LASTUPDATED
    bool IsDefault = false;
};

// One destination row as the groups place it (RECORDS' ID, GROUPID, POS
// and ISDEFAULT; NAME only orders the rows).
struct TPlacedRecord {
    int Id = 0;
    int GroupId = 0;
    int Pos = 0;
    bool IsDefault = false;
    QString Name;
};

// The rows of a read of every destination as they lie, with what a load
// needs of each to place them (TGroupsManager::LoadRecordsAsRead).
class TRowsAsRead {
public:
    // Takes the current row of st, given the columns of its GROUPID, POS,
    // ISDEFAULT, ID and NAME, before any other read of the row converts
    // those values.
    void Add(const TSqliteStatement& st, int groupColumn, int posColumn, int defaultColumn, int idColumn,
             int nameColumn);
    const std::vector<TPlacedRecord>& Rows() const { return FRows; }
    // Whether every GROUPID and POS is a whole number stored as one and
    // every NAME a text or NULL, so that InLoadOrder is the SQL's order.
    bool IsPlain() const { return FPlain; }
    // The rows in the order of "ORDER BY GROUPID, POS DESC, NAME" (a NULL
    // name first, texts by their bytes, as SQLite compares them); rows alike
    // in all three keep the order they lie in.
    std::vector<TPlacedRecord> InLoadOrder() const;

private:
    struct TNameAt {
        qsizetype At = 0, Size = -1; // in FNameBytes; Size -1: NULL
    };
    std::vector<TPlacedRecord> FRows;
    std::vector<TNameAt> FNames;
    std::string FNameBytes;
    bool FPlain = true;
};

// One group with its 1000 position slots.
struct TGroupItem {
    static constexpr int SlotCount = 1000;

    int id = 0;
    QString name;
    int pos = 0; // place in the group list (GROUPS.POS)
    // Recs[k] is position k, k = 1..1000; Recs[0] is not used. The slots
    // are all zero until LoadRecordsFromDB fills them.
    std::array<TShortRecItem, SlotCount + 1> Recs{};
    QList<TShortRecItem> UnsignedRecs;   // while loading: rows without a position
    QList<TShortRecItem> ConflictedRecs; // while loading: rows whose position was taken
    // After loading: the group's rows that found no free position (all its
    // positions are taken), in no particular order. They are stored with
    // POS 0 and take the first free position from 11 at a later load.
    QList<TShortRecItem> NoPlaceRecs;
    double LastUpdated = 0;
};

// The groups of destinations (from GROUPS, in POS order) and, per group,
// which destination holds which position. Groups are addressed by their
// index in that order (Idx), except in StoreToDB, which takes a group ID.
// Destination rows are slotted into the group whose id is their GROUPID;
// with the groups as a new database has them, index and id coincide
// (IndexOfId maps the one to the other).
//
// After a load every row of a known group holds one slot of it, or, when
// the group has no free position left for it (a group holds 1000; a sync
// merge can bring more), is listed apart in NoPlaceRecs with POS 0 stored,
// once: later loads find it there and write nothing for it.
//
// Automatic placement takes the first free position from 11 on; positions 1
// to 10 are the callers' choice. Every database operation has a form that
// takes the connection to use; the other form uses the data module's user
// connection. Safe to share between threads: every operation holds the
// manager's own lock.
class TGroupsManager {
public:
    static constexpr int FirstAutoPos = 11;

    void LoadFromDB();
    void LoadFromDB(TSqliteConnection& query);
    void LoadRecordsFromDB();
    void LoadRecordsFromDB(TSqliteConnection& db, TSlotWrites writes = TSlotWrites::Now);
    // LoadRecordsFromDB with every row read already: in any order when
    // they allow it (true), else in their order, put in it here (or read in
    // it again when some value is not plain).
    bool LoadRecordsAsRead(const TRowsAsRead& rows, TSqliteConnection& db, TSlotWrites writes = TSlotWrites::Now);
    // LoadRecordsFromDB for a caller that has seen the rows need their
    // order (LoadRecordsInAnyOrder gave false): one read, in that order.
    void LoadRecordsInOrder(TSqliteConnection& db, TSlotWrites writes = TSlotWrites::Now);
    // Up to this many positions a load stores at once even when asked to
    // store them aside (a few dozen microseconds each: about a frame).
    static constexpr int WrittenAtOnce = 256;
    // LoadRecordsFromDB with the rows read already, in the order of
    // "ORDER BY GROUPID, POS DESC, NAME". Returns the rows it gave a new
    // position (RECORDS.ID, POS), as it wrote them; a row left without a
    // place is among them (with POS 0) only when its stored POS was another.
    QList<std::pair<int, int>> LoadRecords(const std::vector<TPlacedRecord>& rows, TSqliteConnection& db);
    // The same for rows read in any order, when their order cannot matter:
    // every row names a known group and a position from 1 to 1000 that no
    // other row of its group names, so that each takes its own slot and
    // nothing is repaired, or position 0 in a group whose positions 11 to
    // 1000 are all taken, so that it stays without a place. Returns false
    // and changes nothing when some row is not so; the caller then loads the
    // rows in their order. Positions are to be read with PlacedPos.
    bool LoadRecordsInAnyOrder(const std::vector<TPlacedRecord>& rows, TSqliteConnection& db);
    // A row's POS as the loads take it: its value as a whole number, but -1
    // for a value that reads as 0 without being a stored 0 (NULL, a text),
    // which a load must write over.
    static int PlacedPos(const TSqliteStatement& st, int column);
    // The same of a column whose storage class and integer value are read.
    static int PlacedPos(const TSqliteStatement& st, int column, int storage, qint64 value);
    // True when the slots are those LoadRecordsFromDB(db) would give now, so
    // that the load (a read of every destination) can be left out: they
    // were last loaded from every row by LoadRecordsFromDB or
    // LoadRecordsInAnyOrder through this opening of db outside a
    // transaction, nothing has changed them since, no other connection has
    // written since, and the only destination rows db itself has changed
    // since (ChangesSince) still hold the group, position and default flag
    // their slots hold; those rows are read to see it. Throws TSqlError.
    bool SlotsCurrentFor(TSqliteConnection& db);

    int GroupCount() const;
    TGroupItem GetGroups(int index) const; // copy; throws std::out_of_range
    TGroupItem Groups(int index) const { return GetGroups(index); }
    int IndexOfId(int id) const; // -1 when no group has that id
    void SetGroupName(int idx, const QString& str);
    // Moves the group at index from to index to, the others keeping their
    // order, and numbers every group's pos from 1 in the new order. Memory
    // only: the caller stores the groups (StoreToDB). Throws
    // std::out_of_range for an index outside.
    void MoveGroup(int from, int to);
    // Writes NAME, POS and LASTUPDATED of the group with that id. Does
    // nothing (false) for an unknown id or an empty name; a database error
    // is shown to the user and gives false.
    bool StoreToDB(int id);
    bool StoreToDB(int id, TSqliteConnection& db);

    // The first free position from `from` to 1000 in group idx; 1000 when
    // none is free.
    int GetFirstEmptyPos(int idx, int from) const;
    // The highest taken position of group idx, but at least 10.
    int GetMaxPos(int idx) const;

    // Places a destination at position ps of group idx (0 = the first free
    // from 11; a position outside 1..1000 counts as 0). On a taken slot the
    // occupants from there on move down one position each, stepping over
    // default destinations, up to the next free slot (past position 1000:
    // the first free one from 11, and when the group has none, the last one
    // moved is stored without a place, POS 0, as a load leaves it); each
    // moved destination (and the placed one) has its POS written, in one
    // transaction unless the caller has one open. Placing on a free slot
    // writes nothing: the caller stores the destination's own POS.
    void Insert(int idx, int ps, TShortRecItem gi);
    void Insert(int idx, int ps, TShortRecItem gi, TSqliteConnection& db);
    void Update(int oldIdx, int newIdx, TShortRecItem gi, int newPos, int oldPos);
    void Update(int oldIdx, int newIdx, TShortRecItem gi, int newPos, int oldPos, TSqliteConnection& db);
    // Frees, in every group, every slot that holds the destination.
    void Delete(int id);
    // Puts the destinations a merge has written (their rows hold the
    // group and position they came with) at their places as Insert puts a
    // destination, so that no two stay on one place: the slots as loaded
    // before the merge wrote them, each of them first taken out of the slot
    // it held there; then each placed in turn, group by group, by ascending
    // position (of two on one place the later stamp last, so that it keeps
    // the place, as on the device that placed it), those without a position
    // last, at the first free one from 11. A destination on the place moves
    // down as Insert moves it. A sequence of inserts at one place (captures
    // at place 11) puts the destinations where the device that inserted
    // them holds them. Writes POS of every destination whose place changed,
    // in one transaction unless the caller has one open. Throws TSqlError.
    void PlaceMerged(const std::vector<TMergedPlace>& rows, TSqliteConnection& db);
    // False when the lower-cased name of some group equals str.
    bool IsUnickName(const QString& str) const;

    // Runs work holding the manager's lock, for a caller on another thread
    // that stores a destination and places it in one transaction: the lock
    // first, then the database, in the order every writer here takes them.
    template <class TWork>
    decltype(auto) Locked(TWork&& work)
    {
        QMutexLocker lock(&FLock);
        return work();
    }

private:
    // What a load read of the rows it gives another position, group by
    // group (by index): their GROUPID and POS (as PlacedPos reads it), in
    // the order of the group's ConflictedRecs [0] and UnsignedRecs [1].
    using TReadRows = std::vector<std::array<std::vector<std::pair<int, int>>, 2>>;
    QList<std::pair<int, int>> LoadRecords(const std::vector<TPlacedRecord>& rows, TSqliteConnection& db,
                                           TSlotWrites writes);
    QList<std::pair<int, int>> RecalcPos(TSqliteConnection& db, const TReadRows& read, TSlotWrites writes);
    void Place(int idx, int ps, TShortRecItem gi, TSqliteConnection& db);
    void CheckIdx(int idx) const;
    void WritePos(TSqliteConnection& db, int id, int pos);

    bool HoldsAsStored(TSqliteConnection& db, qint64 id) const;

    mutable QRecursiveMutex FLock;
    QList<TGroupItem> FGroups;
    // The vault as the slots were last loaded from all its rows; unset once
    // anything else has changed the slots (SlotsCurrentFor).
    TChangeMark FLoadedAt;
};

} // namespace qm
