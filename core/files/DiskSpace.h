#pragma once
#include <QString>
#include <QStringList>

namespace qm {

// Room on the disks the program writes to, and how a write that found none
// is told to the user: "The disk holding <folder> is full: free <n> MB and
// try again". Every road that writes (the start, saves, backups, restores,
// syncs, imports) names a full disk with FullMessage, never as a damaged
// file.
namespace DiskSpace {

inline constexpr qint64 MegaByte = qint64(1) << 20;

// Bytes free for this user on the disk holding the path (a file or a
// folder; the nearest existing folder above it counts); -1 when unknown.
qint64 FreeBytes(const QString& path);

// Whether the system error says the disk (or the user's quota on it) is full.
bool IsFullErrno(int error);

// The sentence for a write that found no room. neededBytes is what the work
// needs in all (0 when unknown); the megabytes to free are what is missing
// of it, rounded up, and at least one.
QString FullMessage(const QString& folder, qint64 neededBytes = 0);

// Whether the disk holding the folder has less than neededBytes free (false
// when the free space is unknown).
bool LacksRoom(const QString& folder, qint64 neededBytes);

// The folder in which SQLite keeps its temporary files.
QString SqliteTempFolder();

// Of the folders, the one whose disk has the least room; its free bytes in
// free (-1 when no folder's room is known).
QString TightestFolder(const QStringList& folders, qint64* free = nullptr);

} // namespace DiskSpace
} // namespace qm
