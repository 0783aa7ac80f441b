#pragma once
#include <QString>

#include <cstddef>

namespace qm {

// Writes all the bytes to the descriptor, again after an interruption.
// Returns 0, or the system error (ENOSPC for a write that took nothing).
int WriteAll(int fd, const void* data, std::size_t size);

// A new file (mode 0600, never through a link) with the bytes of source,
// on the disk when it returns 0; else the system error (the half-written
// file is gone). The target's folder is not synced.
int CopyDurably(const QString& source, const QString& target);

// Puts the folder's entries (names made, renamed, removed) on the disk;
// false when the system says they may not be.
bool SyncFolder(const QString& folder);

} // namespace qm
