#pragma once
#include "core/db/SqliteStatement.h"
#include "core/model/GroupsManager.h"
#include "core/model/RecordsManager.h"

#include <QHash>
#include <QVarLengthArray>
#include <QString>
#include <vector>

namespace qm {
class TSqliteConnection;

// The import's working list: every destination of the vault, in the order
// RECORDS gives them (POS, NAME), and the ones the running import inserted
// after them. Look-ups by row identity, by name and by group and position
// give the first destination in list order, as a search from the start of
// the list would, without searching it: each key keeps its destinations in
// list order.
//
// Scripts are read lazily: Command is empty until a merge needs the script
// in clear (ClearScript); destinations the import inserted carry theirs.
class TDestinationWorkingList {
public:
    // Replaces the list by the rows of the database. True when every row's
    // GROUPID and POS is stored as a whole number (of int's range) and its
    // NAME as text, so that PlacedRecords gives the rows exactly as the
    // groups read them from the database. room: how many destinations the
    // caller means to append; the look-ups are sized for them all at once.
    bool Load(TSqliteConnection& db, int room = 0);
    // The rows in the order the groups read them ("ORDER BY GROUPID, POS
    // DESC, NAME"), with the places the list holds now.
    std::vector<TPlacedRecord> PlacedRecords() const;
    void Clear();

    TPathRecord* FindForUnickID(const QString& unickID) const;
    TPathRecord* FindForName(const QString& name) const;
    TPathRecord* FindForPosAndGroup(int pos, int group) const;
    // The first position from `from` to 1000 that no destination of the
    // group holds; 1000 when all are held.
    int FirstFreePos(int group, int from) const;
    // Whether no destination of the group holds the position.
    bool IsFree(int group, int pos) const;
    // How many of the group's 1000 positions no destination holds.
    int FreeCount(int group) const;

    // Appends a destination the import inserted (its script in clear).
    TPathRecord* Append(std::unique_ptr<TPathRecord> rec);
    void SetUnickID(TPathRecord* rec, const QString& unickID);
    void SetPlace(TPathRecord* rec, int group, int pos);
    // The destination's script in clear: the stored one is decrypted (and
    // kept) on first use. Throws the cipher's or the database's error.
    QString ClearScript(TSqliteConnection& db, TPathRecord* rec);
    // Sets the script in clear after the import stored it (encrypted, in the
    // form every script is stored in).
    void SetClearScript(TPathRecord* rec, const QString& script);
    // Whether the row stores its script as the program writes scripts now:
    // COMMANDTEXT decrypts, COMMANDTEXT2 holds the same text, CT2ENCRYPTED is
    // 1. Known once ClearScript has read it, or the import wrote it.
    bool IsStoredAsWritten(const TPathRecord* rec) const { return FState.value(rec).StoredAsWritten; }

    const TRecordsManager& Records() const { return FRecords; }
    int Count() const { return int(FRecords.RecordsList().size()); }

private:
    // Destinations of one key, in list order (by ordinal); nearly every key
    // has one, held in place.
    using TBucket = QVarLengthArray<TPathRecord*, 1>;
    // What the list knows of each destination beside the record.
    struct TState {
        int Ordinal = 0;   // place in the list
        bool Clear = false; // whether Command holds the script in clear
        bool StoredAsWritten = false;
    };
    template <class Key>
    void Add(QHash<Key, TBucket>& index, const Key& key, TPathRecord* rec, int ordinal);
    template <class Key>
    void Remove(QHash<Key, TBucket>& index, const Key& key, TPathRecord* rec);
    template <class Key>
    static TPathRecord* First(const QHash<Key, TBucket>& index, const Key& key);
    static quint64 SlotKey(int group, int pos) { return (quint64(quint32(group)) << 32) | quint32(pos); }
    TState& IndexRecord(TPathRecord* rec);
    int OrdinalOf(const TPathRecord* rec) const { return FState.value(rec).Ordinal; }
    void CountHolder(int group, int pos, int delta);

    TRecordsManager FRecords;
    QHash<const TPathRecord*, TState> FState;
    // Per group, how many destinations hold each position (index 0..1000),
    // and how many positions are held at all.
    QHash<int, std::vector<int>> FHeld;
    QHash<int, int> FHeldPositions;
    // Per group, the last answer of FirstFreePos, kept while the group's
    // holders change nothing it depends on: new destinations without a place
    // all ask for the first free position from 11 of their group.
    struct TFreeHint {
        int From;
        int Pos;
    };
    mutable QHash<int, TFreeHint> FFreeHint;
    QHash<QString, TBucket> FByUnick;
    QHash<QString, TBucket> FByName;
    QHash<quint64, TBucket> FBySlot;
    // The read of one stored script, prepared once per connection.
    TSqliteStatement FScriptRead;
    const void* FScriptReadDb = nullptr;
};

} // namespace qm
