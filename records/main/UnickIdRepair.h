#pragma once
#include <QString>
#include <functional>
#include <vector>

namespace qm {

class TSqliteConnection;
class TSqliteStatement;

// Gives every destination without a row identity (UNICKID empty or NULL)
// one: the identity its script's service block holds while no other
// destination holds it, else a new one; and every destination whose
// identity a destination stored before it holds (a vault of an older
// version could get two) a new one. Identities are compared as the program
// reads them (a BLOB or a number reads as the text of its bytes or digits),
// and an identity stored as anything but text is stored again as that text. The script keeps it too, stored
// encrypted like every script. Only those rows are read. A destination
// whose script cannot be read is reported through onError (with its ID)
// and left as it is; the others go on. Returns the number of destinations
// repaired. Throws TSqlError when the rows cannot be listed.
int CheckEmptyUnickID(TSqliteConnection& db, const std::function<void(int id, const QString& reason)>& onError);

// Tells, from the identities of every destination as a read of all rows
// passes them, whether CheckEmptyUnickID can find anything to repair: it
// cannot when each is a text of its own that is not empty. Identities are
// compared by a hash of their bytes, so two that only share a hash count as
// the same, and the repair then looks for itself.
class TIdentityCensus {
public:
    // The identity in this column of the statement's current row.
    void Note(const TSqliteStatement& st, int column);
    bool MayNeedRepair() const;

private:
    bool FIrregular = false; // a NULL, an empty value or one that is no text
    std::vector<std::size_t> FPrints;
};

} // namespace qm
