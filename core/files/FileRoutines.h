#pragma once
#include <QString>
#include <QStringList>

namespace qm {

// The small file and folder routines every part of the program uses. They
// never throw: a failure is written to the daily log and the routine gives
// false.

// Creates the folder with every missing parent (new folders are private to
// the user, mode 0700). True when it exists already.
bool CreateDir(const QString& dirPath);

// Deletes the folder with everything in it. True when it does not exist.
bool DeleteDir(const QString& dirPath);

// Deletes the file. True when it does not exist.
bool DeleteFile(const QString& source);

// Copies a file onto the destination, replacing what lies there, and creates
// the destination's folder when missing. The copy is written beside the
// destination and renamed onto it, so a failed copy leaves the destination
// as it was. A copy of a file onto itself gives true and changes nothing.
bool CopyFile(const QString& source, const QString& destination);

// Moves a file onto the destination, replacing what lies there. True means
// the file now lies at the destination; on false the source is still in
// place. Moving a file onto itself gives true and keeps it.
bool MoveFile(const QString& source, const QString& destination);

// Whether two paths name the same existing file (or folder).
bool IsSameFile(const QString& a, const QString& b);

// Whether the path is a real folder (not a link to one) owned by this user.
bool IsOwnRealFolder(const QString& path);

// The names in a folder, "." and ".." left out, hidden ones too; none when
// it cannot be read.
QStringList FolderEntryNames(const QString& folder);

} // namespace qm
