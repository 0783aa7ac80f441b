#pragma once
#include "core/model/RecordsManager.h"

#include <QHash>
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
    // Replaces the list by the rows of the database.
    void Load(TSqliteConnection& db);
    void Clear();

    TPathRecord* FindForUnickID(const QString& unickID) const;
    TPathRecord* FindForName(const QString& name) const;
    TPathRecord* FindForPosAndGroup(int pos, int group) const;
    // The first position from `from` to 1000 that no destination of the
    // group holds; 1000 when all are held.
    int FirstFreePos(int group, int from) const;

    // Appends a destination the import inserted (its script in clear).
    TPathRecord* Append(std::unique_ptr<TPathRecord> rec);
    void SetUnickID(TPathRecord* rec, const QString& unickID);
    void SetPlace(TPathRecord* rec, int group, int pos);
    // The destination's script in clear: the stored one is decrypted (and
    // kept) on first use. Throws the cipher's or the database's error.
    QString ClearScript(TSqliteConnection& db, TPathRecord* rec);
    void SetClearScript(TPathRecord* rec, const QString& script);

    const TRecordsManager& Records() const { return FRecords; }
    int Count() const { return int(FRecords.RecordsList().size()); }

private:
    // Destinations of one key, in list order (by ordinal).
    using TBucket = std::vector<TPathRecord*>;
    template <class Key>
    void Add(QHash<Key, TBucket>& index, const Key& key, TPathRecord* rec);
    template <class Key>
    void Remove(QHash<Key, TBucket>& index, const Key& key, TPathRecord* rec);
    template <class Key>
    static TPathRecord* First(const QHash<Key, TBucket>& index, const Key& key);
    static quint64 SlotKey(int group, int pos) { return (quint64(quint32(group)) << 32) | quint32(pos); }
    void IndexRecord(TPathRecord* rec);

    TRecordsManager FRecords;
    QHash<const TPathRecord*, int> FOrdinal;
    QHash<const TPathRecord*, bool> FClear; // whether Command holds the script in clear
    QHash<QString, TBucket> FByUnick;
    QHash<QString, TBucket> FByName;
    QHash<quint64, TBucket> FBySlot;
};

} // namespace qm
