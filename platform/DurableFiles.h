#pragma once
#include <QString>

#include <cstddef>

namespace qm {

// Writes all the bytes to the descriptor, again after an interruption.
// Returns 0, or the system error (ENOSPC for a write that took nothing).
int WriteAll(int fd, const void* data, std::size_t size);

// Puts the folder's entries (names made, renamed, removed) on the disk;
// false when the system says they may not be.
bool SyncFolder(const QString& folder);

} // namespace qm
