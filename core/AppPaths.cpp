#include "core/AppPaths.h"
#include "core/files/PrivateModes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>
#include <sys/stat.h>

namespace qm::AppPaths {
namespace {
QMutex gMutex;
QString gDocs;
QString gFoundDocs; // the user's Documents folder, once looked up
QString gExe;
} // namespace

QString DocumentsDir()
{
    QMutexLocker lock(&gMutex);
    if (!gDocs.isEmpty())
        return gDocs;
    // Looked up once: Qt reads the user's folder list (user-dirs.dirs) at
    // every ask, and the data folder stays where the run began.
    if (gFoundDocs.isEmpty()) {
        QString d = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (d.isEmpty())
            d = QDir::homePath() + QStringLiteral("/Documents");
        while (d.size() > 1 && d.endsWith(QLatin1Char('/')))
            d.chop(1);
        gFoundDocs = d;
    }
    return gFoundDocs;
}

QString DataFolder() { return DocumentsDir() + QStringLiteral("/Quillmere"); }
QString DatabaseDir() { return DataFolder() + QStringLiteral("/Data"); }
QString DataSubFolder(const QString& name) { return DataFolder() + QLatin1Char('/') + name; }
QString UserDatabasePath() { return DatabaseDir() + QStringLiteral("/user.s3db"); }
QString LibraryDatabasePath() { return DatabaseDir() + QStringLiteral("/default_lib.s3db"); }

QString ExePath()
{
    QString d;
    {
        QMutexLocker lock(&gMutex);
        d = gExe;
    }
    if (d.isEmpty())
        d = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    if (!d.endsWith(QLatin1Char('/')))
        d += QLatin1Char('/');
    return d;
}

QString ProgramFile(const QString& relative)
{
    QString r = relative;
    r.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (r.startsWith(QLatin1Char('/')))
        r.remove(0, 1);
    return ExePath() + r;
}

void SetDocumentsDirOverride(const QString& dir)
{
    QMutexLocker lock(&gMutex);
    gDocs = dir;
    while (gDocs.size() > 1 && gDocs.endsWith(QLatin1Char('/')))
        gDocs.chop(1);
}

void SetExePathOverride(const QString& dir)
{
    QMutexLocker lock(&gMutex);
    gExe = dir;
}

bool MakePrivateFolder(const QString& dir)
{
    const bool existed = QFileInfo(dir).isDir();
    if (!QDir().mkpath(dir))
        return false;
    // One made now is private to the user; one that was there keeps the
    // owner's bits as the user set them and loses only the group's and
    // others'.
    if (existed)
        TightenFolderMode(dir);
    else
        ::chmod(QFile::encodeName(dir).constData(), 0700);
    return true;
}

} // namespace qm::AppPaths
