#pragma once
#include "core/model/PathRecord.h"

#include <memory>
#include <vector>

namespace qm {
class TSqliteConnection;

// The destinations of a user database, in the order they were loaded. Made
// by its user for one job and freed by it; the destinations stay owned by
// the manager. Every database operation has a form that takes the
// connection to use (another thread's own connection, or a foreign file);
// the other form uses the data module's user connection.
class TRecordsManager {
public:
    using TRecordsList = std::vector<std::unique_ptr<TPathRecord>>;

    // Replaces the list by every row of RECORDS, ordered by POS, NAME.
    // With decrypt, Command is the script in clear; without, as stored. A
    // script that cannot be decrypted is logged and left empty. Database
    // errors (TSqlError) reach the caller.
    void LoadFromDB(bool decrypt);
    void LoadFromDB(bool decrypt, TSqliteConnection& db);
    // Appends every row of RECORDS of the given database (scripts decrypted,
    // dates filled); the list is not cleared first.
    void LoadFromDB(TSqliteConnection& query);

    // The first destination whose Id is the decimal integer id; throws
    // std::invalid_argument when id is no integer and the list is not empty.
    TPathRecord* FindForID(const QString& id) const;
    TPathRecord* FindForID(int id) const;
    TPathRecord* FindForName(const QString& name) const; // exact, case-sensitive
    TPathRecord* FindForPosAndGroup(int pos, int group) const;
    TPathRecord* FindForUnickID(const QString& unickID) const;

    const TRecordsList& RecordsList() const { return FRecordsList; }
    void Clear() { FRecordsList.clear(); }
    // Appends a destination to the end of the list; gives it back.
    TPathRecord* Append(std::unique_ptr<TPathRecord> rec)
    {
        FRecordsList.push_back(std::move(rec));
        return FRecordsList.back().get();
    }

private:
    TRecordsList FRecordsList;
};

} // namespace qm
