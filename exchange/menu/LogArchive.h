#pragma once
#include <QString>
#include <QStringList>
#include <functional>

namespace qm {

// The log archive the menu sends: "log.zip" in the log folder, rebuilt from
// the folder's files sorted case-insensitively (daily names sort by date).
// Of the last 11 files of that list (every kind counted, "log.zip" too) the
// ones whose names end in ".txt" are added, deflated, under their names.
struct TLogArchiveResult {
    QString ZipPath;       // empty when the folder holds no file
    QStringList Archived;  // entry names, in order
};

// Progress gets "Read %d from %d files" for each of the last 11 files.
// Throws std::runtime_error when the archive cannot be written.
TLogArchiveResult BuildLogArchive(const QString& logDir, const std::function<void(const QString&)>& progress = {});

inline constexpr int LogsToSend = 11;

} // namespace qm
