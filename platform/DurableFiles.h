#pragma once
#include <QByteArray>
#include <QString>

#include <cstddef>
#include <sys/types.h>

namespace qm {

// Writes all the bytes to the descriptor, again after an interruption.
// Returns 0, or the system error (ENOSPC for a write that took nothing).
int WriteAll(int fd, const void* data, std::size_t size);

// Reads size bytes from the descriptor at offset at, again after an
// interruption or a part: the number of bytes read (fewer only where the
// file ends), or -1 with errno set.
ssize_t ReadAllAt(int fd, void* buffer, std::size_t size, off_t at);

// Writes the bytes as the whole of the file at path (made with mode 0600,
// or emptied; never through a link), on the disk when it returns 0; else
// the system error (what was written of it stays). The folder is not
// synced.
int WriteFileDurably(const QString& path, const QByteArray& bytes);

// A new file (mode 0600, never through a link) with the bytes of source,
// on the disk when it returns 0; else the system error (the half-written
// file is gone). The target's folder is not synced.
int CopyDurably(const QString& source, const QString& target);

// Puts the folder's entries (names made, renamed, removed) on the disk;
// false when the system says they may not be.
bool SyncFolder(const QString& folder);

} // namespace qm
