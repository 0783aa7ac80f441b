#pragma once
#include <QString>
#include <QStringList>
#include <vector>

namespace qm {

// The purposes of the in-app file picker.
enum TActionType {
    atNone = 0,
    atZipImport,
    atZipPathsImport,
    atImageOpen,
    atPathImport,
    atImageImport,
    atSMSImport,
    atDBImport,
    atSync,
    atDevID,
};

QString ActionHeaderText(TActionType type);   // the picker's header
QStringList ActionListFilter(TActionType type); // extensions listed; empty: all
// Whether a clicked file of this extension (no dot, any case) is handed to
// the caller.
bool ActionAccepts(TActionType type, const QString& extension);

// One row of the picker.
struct TFileBrowserEntry {
    QString Text;   // the name in lower case; the full path for a place without name
    QString Path;   // the full path, case unchanged
    QString Tag;    // "folder" or "file"
    bool IsPicture = false; // png, bmp, jpg, jpeg
};

// What a path typed into the picker leads to.
struct TTypedPath {
    enum TKind { tpFolder, tpFile, tpOtherFile, tpMissing };
    TKind Kind = tpMissing;
    QString Path; // absolute and clean
};

// What the picker lists, without any window. The top level ("places") holds
// the data folder, the Documents folder, the home folder with its Downloads
// and Desktop folders, the file-system root, the media roots where removable
// media are mounted (/media, /run/media) and the media mounted there or
// under /mnt; a place plays the part of a drive root.
class TFileBrowser {
public:
    static QString PlacesLabel(); // shown as the path of the top level

    // The folders under which the system mounts removable media; tests put
    // their own in place (empty: back to /media and /run/media).
    static QStringList MediaRoots();
    static void SetMediaRoots(const QStringList& roots);

    void SetFilter(const QStringList& extensions) { FFilter = extensions; }
    const QStringList& Filter() const { return FFilter; }

    static QStringList Places();
    static bool IsPlace(const QString& path);
    // The folder above; the top level (empty text) above a place.
    static QString ParentOf(const QString& path);
    // Whether files of the folder are listed newest first (the data
    // sub-folders); otherwise by name, case-insensitively.
    static bool IsNewestFirstFolder(const QString& folderWithSlash, bool log = false);

    // The rows of a folder (empty path: the top level): folders first, then
    // the files that pass the filter.
    std::vector<TFileBrowserEntry> List(const QString& path) const;

    // A typed path: "~" stands for the home folder, a relative path starts
    // at the folder shown (the home folder at the top level). A file counts
    // as one of the purpose's only when the filter lists it.
    TTypedPath Resolve(const QString& typed, const QString& currentFolder) const;
    bool PassesFilter(const QString& path) const;

    static bool IsPictureFile(const QString& path);
    static QString EntryText(const QString& path, bool isFolder);

private:
    QStringList FFilter;
};

} // namespace qm
