/*
 * Decides what the file picker lists and accepts, without touching any widget. Free functions map
 * a purpose to its header, its listed extensions and the extensions it hands on. TFileBrowser
 * holds one extension filter, builds the top-level places from standard folders and mounted
 * volumes, lists a folder as sorted folder rows followed by filtered file rows, and resolves typed
 * paths. Paths pass through Clean before they are compared, so places, parents and typed paths
 * meet in one form; the media-root override is static state shared by every instance.
 */
#include "core/ui/FileBrowser.h"
#include "core/AppPaths.h"
#include "core/LogFile.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>
#include <algorithm>

namespace qm {

QString ActionHeaderText(TActionType type)
{
    switch (type) {
    case atNone: return {};
    case atZipImport: return QStringLiteral("Select Faces");
    case atZipPathsImport: return QStringLiteral("Select Destinations");
    case atImageOpen: return QStringLiteral("Select Image");
    case atPathImport: return QStringLiteral("Select Path file for Import");
    case atImageImport: return QStringLiteral("Select Image to Import");
    case atSMSImport: return QStringLiteral("Select SMSDEMO.TXT to Import");
    case atDBImport: return QStringLiteral("Select Database to Import");
    case atSync: return QStringLiteral("Select Database to Sync");
    case atDevID: return QStringLiteral("Select ID to Import");
    }
    return {};
}

QStringList ActionListFilter(TActionType type)
{
    switch (type) {
    case atNone: return {};
    case atZipImport: return {QStringLiteral("zip"), QStringLiteral("qmset"), QStringLiteral("qmf")};
    case atZipPathsImport: return {QStringLiteral("zip"), QStringLiteral("qma"), QStringLiteral("qmb")};
    case atImageOpen:
    case atImageImport:
        return {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("bmp")};
    case atPathImport: return {QStringLiteral("qid")};
    case atSMSImport: return {QStringLiteral("txt")};
    case atDBImport:
    case atSync: return {QStringLiteral("s3db")};
    case atDevID: return {QStringLiteral("qdi")};
    }
    return {};
}

// Both zip purposes take the same six extensions, a wider set than either lists through
// ActionListFilter.
bool ActionAccepts(TActionType type, const QString& extension)
{
    const QString ext = extension.toLower();
    switch (type) {
    case atZipImport:
    case atZipPathsImport:
        return QStringList{QStringLiteral("zip"), QStringLiteral("set"), QStringLiteral("qmset"),
                           QStringLiteral("qmf"), QStringLiteral("qma"), QStringLiteral("qmb")}
            .contains(ext);
    case atPathImport: return ext == QLatin1String("qid");
    case atImageImport: return true;
    case atSMSImport: return ext == QLatin1String("txt");
    case atDBImport:
    case atSync: return ext == QLatin1String("s3db");
    case atDevID: return ext == QLatin1String("qdi");
    case atNone:
    case atImageOpen: return false;
    }
    return false;
}

QString TFileBrowser::PlacesLabel() { return QStringLiteral("Places"); }

static QString Clean(const QString& path)
{
    // cleanPath folds '//' and '.' steps; the loop then drops any trailing slash but keeps the
    // root, so '/a/b/' gives '/a/b' and '/' stays '/'.
    QString p = QDir::cleanPath(path);
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p;
}

static bool LessByLowerPath(const QString& a, const QString& b)
{
    // Both sides are lowered first, so the order ignores case: 'apple' sorts before 'Banana'.
    return QString::compare(a.toLower(), b.toLower(), Qt::CaseSensitive) < 0;
}

namespace {
QStringList& MediaRootsOverride()
{
    // Empty means the defaults; it is changed only through SetMediaRoots and shared by every
    // caller.
    static QStringList roots;
    return roots;
}
} // namespace

QStringList TFileBrowser::MediaRoots()
{
    if (!MediaRootsOverride().isEmpty())
        return MediaRootsOverride();
    return {QStringLiteral("/media"), QStringLiteral("/run/media")};
}

void TFileBrowser::SetMediaRoots(const QStringList& roots) { MediaRootsOverride() = roots; }

QStringList TFileBrowser::Places()
{
    QStringList r;
    // Skips empty paths, paths that are not existing folders and duplicates after cleaning, so a
    // home folder that is also the documents folder appears once.
    const auto add = [&r](const QString& p) {
        if (p.isEmpty())
            return;
        const QString c = Clean(p);
        if (!c.isEmpty() && QFileInfo(c).isDir() && !r.contains(c))
            r << c;
    };
    add(AppPaths::DataFolder());
    add(AppPaths::DocumentsDir());
    add(QDir::homePath());
    add(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
    add(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    add(QStringLiteral("/"));
    QStringList mountParents = MediaRoots();
    for (const QString& root : mountParents)
        add(root);
    // /mnt joins the parents only after the roots were added as places, so volumes mounted under
    // it appear but /mnt itself does not.
    mountParents << QStringLiteral("/mnt");
    for (const QStorageInfo& v : QStorageInfo::mountedVolumes()) {
        const QString root = Clean(v.rootPath());
        if (!v.isValid() || !v.isReady())
            continue;
        // The added slash makes this a child test: '/media/usb' counts under '/media', while
        // '/media' itself or '/mediax' does not.
        for (const QString& parent : mountParents)
            if (root.startsWith(Clean(parent) + QLatin1Char('/')))
                add(root);
    }
    std::sort(r.begin(), r.end(), LessByLowerPath);
    return r;
}

// Rebuilds the whole place list, mounted volumes included, on each call.
bool TFileBrowser::IsPlace(const QString& path) { return Places().contains(Clean(path)); }

QString TFileBrowser::ParentOf(const QString& path)
{
    const QString c = Clean(path);
    // A place has no parent inside the picker: going up from it returns to the top level, the
    // empty path.
    if (c.isEmpty() || IsPlace(c))
        return {};
    const QString up = QFileInfo(c).absolutePath();
    // absolutePath of the root is the root itself, hence the equality test; '/home/u/Docs' gives
    // '/home/u'.
    return up == c ? QString() : up;
}

bool TFileBrowser::IsNewestFirstFolder(const QString& folderWithSlash, bool log)
{
    static const char* const kFolders[] = {"QMSync", "QMSplash", "QMText", "QMPics", "QMPath",
                                           "QMKey", "QMSystem", "QMBackups", "QMLogs", "QMSyncPartsImport"};
    // Only the data folder's last name is compared, so 'x/Data/QMPics/' matches whatever parent
    // holds a folder of that name; with log set, each tried suffix goes to the log file.
    const QString dataName = QFileInfo(AppPaths::DataFolder()).fileName();
    for (const char* name : kFolders) {
        const QString suffix = QLatin1Char('/') + dataName + QLatin1Char('/') + QString::fromLatin1(name)
            + QLatin1Char('/');
        if (log)
            LogFileAdd(suffix);
        if (folderWithSlash.endsWith(suffix, Qt::CaseSensitive))
            return true;
    }
    return false;
}

bool TFileBrowser::IsPictureFile(const QString& path)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    return ext == QLatin1String("png") || ext == QLatin1String("bmp") || ext == QLatin1String("jpg")
        || ext == QLatin1String("jpeg");
}

QString TFileBrowser::EntryText(const QString& path, bool isFolder)
{
    // Names keep their case: on this file system "Photos" and "photos" are
    // two folders, and a name is read as it was written.
    const QString name = QFileInfo(path).fileName();
    // A root such as '/' has no file name, so its row shows the full path.
    if (name.isEmpty() && isFolder)
        return path;
    return name;
}

std::vector<TFileBrowserEntry> TFileBrowser::List(const QString& path) const
{
    std::vector<TFileBrowserEntry> rows;
    const QString folder = Clean(path);
    QStringList folders;
    // The top level has only folder rows, the places, and no files.
    if (folder.isEmpty()) {
        folders = Places();
    } else {
        const QDir dir(folder);
        // Hidden entries are fetched, then those whose name starts with a dot are dropped, so
        // folders hidden by other means still show.
        for (const QFileInfo& fi : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::NoSort))
            if (fi.isDir() && !fi.fileName().startsWith(QLatin1Char('.')))
                folders << fi.absoluteFilePath();
        std::sort(folders.begin(), folders.end(), LessByLowerPath);
    }
    for (const QString& f : folders)
        rows.push_back({EntryText(f, true), f, QStringLiteral("folder"), false});
    if (folder.isEmpty())
        return rows;

    // Keeps the root from becoming '//'; the slashed form is what IsNewestFirstFolder matches
    // against.
    const QString withSlash = folder == QLatin1String("/") ? folder : folder + QLatin1Char('/');
    QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::NoSort);
    LogFileAdd(QStringLiteral("path_tr:") + withSlash);
    if (IsNewestFirstFolder(withSlash, true)) {
        // stable_sort keeps the directory's order among files with the same modification time.
        std::stable_sort(files.begin(), files.end(), [](const QFileInfo& a, const QFileInfo& b) {
            return a.lastModified() > b.lastModified();
        });
    } else {
        std::sort(files.begin(), files.end(), [](const QFileInfo& a, const QFileInfo& b) {
            return LessByLowerPath(a.absoluteFilePath(), b.absoluteFilePath());
        });
    }
    for (const QFileInfo& fi : files) {
        const QString full = fi.absoluteFilePath();
        if (PassesFilter(full))
            rows.push_back({EntryText(full, false), full, QStringLiteral("file"), IsPictureFile(full)});
    }
    return rows;
}

bool TFileBrowser::PassesFilter(const QString& path) const
{
    if (FFilter.isEmpty())
        return true;
    // Only the path is lowered, so 'A.JPG' passes the entry 'jpg'; the dot is added here, so
    // 'xjpg' does not.
    const QString lower = path.toLower();
    return std::any_of(FFilter.begin(), FFilter.end(),
                       [&lower](const QString& ext) { return lower.endsWith(QLatin1Char('.') + ext); });
}

TTypedPath TFileBrowser::Resolve(const QString& typed, const QString& currentFolder) const
{
    QString text = typed.trimmed();
    const QString home = QDir::homePath();
    // Only '~' alone or '~/' at the start stands for home: '~/pics' becomes home plus '/pics',
    // while '~other' stays relative.
    if (text == QLatin1String("~"))
        text = home;
    else if (text.startsWith(QLatin1String("~/")))
        text = home + text.mid(1);
    if (text.isEmpty())
        return {};
    if (QDir::isRelativePath(text))
        text = (currentFolder.isEmpty() ? home : currentFolder) + QLatin1Char('/') + text;
    const QString path = Clean(text);
    const QFileInfo info(path);
    if (info.isDir())
        return {TTypedPath::tpFolder, path};
    if (info.isFile())
        return {PassesFilter(path) ? TTypedPath::tpFile : TTypedPath::tpOtherFile, path};
    return {TTypedPath::tpMissing, path};
}

} // namespace qm
