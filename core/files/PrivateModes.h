#pragma once
#include <QString>

namespace qm {

// Sets the program's own files back to private modes wherever they were
// loosened (by a copy, an archive tool, another program or the user): every
// folder of the data folder tree to 0700; the files of the database folder
// (the databases with their -wal, -shm and journal files), the daily logs,
// the database backups and the settings file to 0600. Only folders and
// files of this user are changed; links are never followed; modes that
// are already private stay as they are. Run at every start. Gives the
// number of modes changed; each failure is logged and the rest goes on.
int TightenPrivateModes();

// The same for one folder or one file; true when the mode was changed.
bool TightenFolderMode(const QString& dir);
bool TightenFileMode(const QString& file);

} // namespace qm
