#pragma once
// Shared by the benchmark programs: a private home in a temporary folder
// with the Documents folder, the program folder and the settings file, and
// the default lock-screen picture that a new vault stores at its first
// start. The path overrides are lifted again with it.
#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "DailyBackupMade.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

namespace qm::bench {

class TBenchFolders {
public:
    TBenchFolders()
    {
        AppPaths::SetDocumentsDirOverride(FDir.path() + QStringLiteral("/Documents"));
        AppPaths::SetExePathOverride(FDir.path() + QStringLiteral("/program"));
        AppSettings::SetFilePathOverride(FDir.path() + QStringLiteral("/quillmere.conf"));
        QDir().mkpath(AppPaths::DatabaseDir());
        MarkDailyBackupMade();
        QDir().mkpath(FDir.path() + QStringLiteral("/program/images/defsplash"));
        QImage cover(36, 64, QImage::Format_RGB32);
        cover.fill(QColor(0x02, 0x56, 0x84));
        cover.save(FDir.path() + QStringLiteral("/program/images/defsplash/def1.png"));
    }
    ~TBenchFolders()
    {
        AppPaths::SetDocumentsDirOverride(QString());
        AppPaths::SetExePathOverride(QString());
        AppSettings::SetFilePathOverride(QString());
    }
    TBenchFolders(const TBenchFolders&) = delete;
    TBenchFolders& operator=(const TBenchFolders&) = delete;

private:
    QTemporaryDir FDir;
};

} // namespace qm::bench
