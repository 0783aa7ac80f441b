/*
 * Builds a throwaway home for each test inside a QTemporaryDir. The constructor creates the
 * Documents and program folders, copies the source tree's data files into the program folder, then
 * points the path and settings overrides there. The destructor sets those overrides back to empty
 * strings. SourceDir and BinaryDir read environment variables, falling back to build-time defaults
 * when they are empty.
 */
#include "TempHome.h"
#include "PictureBytes.h"
#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/db/SqliteConnection.h"
#include "core/db/UserSchema.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

namespace qm::test {

QString SourceDir()
{
    const QString s = qEnvironmentVariable("QM_TEST_SOURCE_DIR");
    return s.isEmpty() ? QStringLiteral(QM_TEST_SOURCE_DIR_DEFAULT) : s;
}

QString BinaryDir()
{
    const QString s = qEnvironmentVariable("QM_BINARY_DIR");
    return s.isEmpty() ? QStringLiteral(QM_BINARY_DIR_DEFAULT) : s;
}

static void CopyTree(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString src = it.next();
        // Keeps the path below from: with from /src/data, the file /src/data/a/b.txt goes to to +
        // /a/b.txt.
        const QString dst = to + src.mid(from.size());
        QDir().mkpath(QFileInfo(dst).absolutePath());
        QFile::copy(src, dst);
    }
}

TTempHome::TTempHome()
{
    QDir().mkpath(Documents());
    QDir().mkpath(ExeDir());
    CopyTree(SourceDir() + QStringLiteral("/data"), ExeDir());
    AppPaths::SetDocumentsDirOverride(Documents());
    AppPaths::SetExePathOverride(ExeDir());
    AppSettings::SetFilePathOverride(Root() + QStringLiteral("/config/quillmere.conf"));
}

TTempHome::~TTempHome()
{
    AppPaths::SetDocumentsDirOverride(QString());
    AppPaths::SetExePathOverride(QString());
    AppSettings::SetFilePathOverride(QString());
}

void TTempHome::WriteLibrary(int pictures) const
{
    QDir().mkpath(AppPaths::DatabaseDir());
    TSqliteConnection db;
    db.Open(AppPaths::LibraryDatabasePath());
    LibrarySchema::CreateCurrent(db);
    // Each picture's hue is i*37 mod 360, so neighbouring pictures differ: 0, 37, 74, and so on.
    for (int i = 0; i < pictures; ++i)
        db.Exec(QStringLiteral("INSERT INTO IDENTIMAGE (IMG, ImageTag, USED) VALUES (:IMG, '', 0)"),
                {{QStringLiteral("IMG"), SolidPng(24, 24, QColor::fromHsv((i * 37) % 360, 160, 200))}});
}

} // namespace qm::test
