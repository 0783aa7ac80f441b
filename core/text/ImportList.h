#pragma once
#include <QStringList>

namespace qm {

// The full paths of the sync-part files found for import by the last run of
// the import; each run empties it and fills it again. UI thread only.
QStringList& ImportList();

} // namespace qm
