#pragma once
#include <QString>
#include <QStringList>

namespace qm {

// Takes back what group and others were given of the program's own files
// wherever they were opened up (by a copy, an archive tool, another program
// or the user): every folder of the data folder tree; the files of the
// database folder (the databases with their -wal, -shm and journal files),
// the daily logs, the database backups; the settings file and its folder.
// Only the group's and others' bits go: the owner's stay as the user set
// them, so a right the user took away is never given back (a folder at
// 0555 becomes 0500, a vault at 0444 becomes 0400, and the start's look at
// the files names what it then cannot do). Only folders and files of this
// user are changed; links are not followed, but for the vault and the
// settings file: where either is a link, the file it leads to is made
// private (and, for the vault, the -wal and -shm files SQLite keeps beside
// that file, which it makes with that file's mode). Modes without a bit for
// group or others stay as they are. Run at every start. Gives the number of
// modes changed (their paths, as the paths of the program's folders run,
// in *tightened); each failure is logged and the rest goes on.
int TightenPrivateModes(QStringList* tightened = nullptr);

// The file a link leads to, all links on the way resolved (where SQLite
// keeps a database's -wal and -shm); the path itself when it is no link or
// leads nowhere.
QString LinkedFile(const QString& path);

// The same for one folder or one file; true when the mode was changed.
bool TightenFolderMode(const QString& dir);
bool TightenFileMode(const QString& file);

} // namespace qm
