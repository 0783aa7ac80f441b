#pragma once
#include <QString>
#include <QStringList>

namespace qm {

// The files of a database kept as they were before the program replaces
// them (a vault rebuilt from its log, a restore's vault found unsound, a
// picture library written anew): in a folder "kept-<date>-<time>" beside
// them, which the user deletes once nothing is missing. The program never
// deletes such a folder.
namespace KeptFiles {

// "kept-"
QString Prefix();

// A new folder "<folder>/kept-yyyyMMdd-hhmmss" (a number after it when that
// name is taken), mode 0700; an empty text when none could be made.
QString MakeFolder(const QString& folder);

// The path of a kept folder that MakeFolder would make now, not made yet:
// for a caller that must name the folder (in a note of its own) before it
// makes it.
QString NewFolderPath(const QString& folder);

// Whether name is one a kept folder is given ("kept-yyyyMMdd-hhmmss", a
// number after it or not).
bool IsFolderName(const QString& name);

// Keeps the files of paths that are there in the kept folder under their
// own names: a hard link (the same file, nothing copied), else a copy on
// the disk; then puts the kept folder and the files' folder on the disk.
// The files themselves stay where they are. An empty text, or what failed
// (the files then stay, and what was kept of them too).
QString Keep(const QStringList& paths, const QString& kept);

// A new kept folder beside the first of paths, with the files in it; the
// folder in *kept (empty when none was made). An empty text, or what failed.
QString KeepAside(const QStringList& paths, QString* kept);

} // namespace KeptFiles
} // namespace qm
