#pragma once
#include "core/model/PathRecord.h"

#include <QHash>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace qm {

class TGroupsManager;
class TSqliteConnection;
struct TGroupItem;

// A destination of the list. The script is read and decrypted only when
// the row is first drawn or opened (Completed), and at most once.
struct TListedRecord {
    TPathRecord Record;
    bool Completed = false; // script read (Record.Command, Record.ExpiredDate)
    bool Failed = false;    // the script could not be decrypted
};
using TListedRecordPtr = std::shared_ptr<TListedRecord>;

// Every destination of the vault by name and position, for the search over
// all groups: read once when search mode is entered (no scripts), then
// filtered in memory on every keystroke.
class TSearchIndex {
public:
    // Reads ID, names and positions in POS, NAME order. Throws TSqlError.
    void Load(TSqliteConnection& db);
    void Clear() { FEntries.clear(); }
    bool IsLoaded() const { return FLoaded; }
    int Count() const { return int(FEntries.size()); }
    // The destinations whose lower-cased name contains the lower-cased text,
    // or whose position, as decimal text, contains it; in POS, NAME order.
    // An empty text matches nothing.
    std::vector<TListedRecordPtr> Find(const QString& text) const;

private:
    struct TEntry {
        TListedRecordPtr Item;
        QString LowerName;
        QString PosText;
    };
    std::vector<TEntry> FEntries;
    bool FLoaded = false;
};

// The rows of the destination list and the destinations behind them, built
// in one go for one view (a group, the history or a search) and swapped in
// whole by the window. Runs without a window; UI thread (it reads through
// the connection it was built with).
class TPathsList {
public:
    enum TView { pvGroup, pvHistory, pvSearch };

    TPathsList() = default;
    TPathsList(TPathsList&&) = default;
    TPathsList& operator=(TPathsList&&) = default;

    // One row per position of the group at index groupIndex of the groups
    // manager, from 1 to its highest taken position (at least 10): a taken
    // position shows its destination, the first free one among positions 1
    // to 9 reads "- Space Available -", other free ones are empty. The
    // position slots are reloaded (and repaired) first; when the repair
    // moves many rows, their positions are stored aside (TSlotWrites) and
    // the list shows them where their slots are. One read of every
    // row serves the slots, the group's destinations and the census of
    // identities. When the slots are current (TGroupsManager::
    // SlotsCurrentFor: nothing has moved since they were last loaded), the
    // reload would change nothing and is left out: only the destinations
    // of the group's taken positions are read, by their IDs. The census is
    // then the last read's while no destination has changed since; when it
    // is not, a build with census reads every row, one without leaves the
    // identities unlooked at (IdentitiesMayNeedRepair true). Throws on
    // database errors; nothing is built then.
    static TPathsList ForGroup(TGroupsManager& groups, int groupIndex, TSqliteConnection& db, bool census = true);
    // The ten destinations opened last, the latest first (ties by position,
    // then name), from all groups. Throws on database errors.
    static TPathsList ForHistory(TSqliteConnection& db);
    // The destinations of the index that match the text, with lower-cased
    // names. An empty text gives an empty list.
    static TPathsList ForSearch(const TSearchIndex& index, const QString& text, TSqliteConnection& db);

    TView View() const { return FView; }
    const QStringList& Cells() const { return FCells; }
    int Count() const { return int(FCells.size()); }
    QString Cell(int row) const { return row >= 0 && row < FCells.size() ? FCells.at(row) : QString(); }
    // The destination ID of a row, -1 for an empty position or a row outside.
    int IdOfRow(int row) const;

    // The destination with that ID behind the rows, or nullptr. With
    // decrypt, first completes it once: reads and decrypts its script and
    // takes the date of its first expired password. A script that cannot be
    // decrypted leaves Command empty, marks the destination Failed and is
    // reported once through OnScriptError; it is not tried again.
    TPathRecord* GetRecord(int id, bool decrypt);
    bool IsFailed(int id) const;
    // How many scripts this list has decrypted.
    int DecryptCount() const { return FDecryptCount; }
    // False when the build read every destination and found that none can
    // need CheckEmptyUnickID (TIdentityCensus); true when it did not look.
    bool IdentitiesMayNeedRepair() const { return FIdentitiesMayNeedRepair; }

    // Called once for each destination whose script cannot be read, with
    // the reason (never the script).
    std::function<void(int id, const QString& reason)> OnScriptError;

private:
    void Add(const TListedRecordPtr& item);
    void FillCells(const TGroupItem& group, int maxPos);
    void Complete(TListedRecord& item);

    TView FView = pvGroup;
    QStringList FCells;
    std::vector<TListedRecordPtr> FRecords;
    QHash<int, TListedRecord*> FById;
    TSqliteConnection* FDb = nullptr;
    int FDecryptCount = 0;
    bool FIdentitiesMayNeedRepair = true;
};

} // namespace qm
