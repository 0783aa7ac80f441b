#pragma once
#include <QString>
#include <functional>

namespace qm {

class TSqliteConnection;

// Gives every destination without a row identity (UNICKID empty or NULL)
// one: the identity its script's service block holds while no other
// destination holds it, else a new one; and every destination whose
// identity a destination stored before it holds (a vault of an older
// version could get two) a new one. The script keeps it too, stored
// encrypted like every script. Only those rows are read. A destination
// whose script cannot be read is reported through onError (with its ID)
// and left as it is; the others go on. Returns the number of destinations
// repaired. Throws TSqlError when the rows cannot be listed.
int CheckEmptyUnickID(TSqliteConnection& db, const std::function<void(int id, const QString& reason)>& onError);

} // namespace qm
