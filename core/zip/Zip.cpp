/*
 * Wraps libzip, reached through Libzip(), in a TZip object that either writes an archive (zipper)
 * or reads one (unzipper); the mode is fixed when it is made. A writer builds the archive in a
 * temporary file beside the target and renames it onto the target in Close, unless an add failed
 * or nothing was added. A reader checks the header, opens the file, from memory when it is small
 * enough, and maps the positions of FileList to archive indexes. Extraction checks entry names,
 * methods and declared sizes against the settings' limit and the free space first, and never takes
 * more bytes than an entry declares.
 */
#include "core/zip/Zip.h"
#include "core/AppSettings.h"
#include "core/LogFile.h"
#include "core/files/FileRoutines.h"
#include "core/zip/Libzip.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QSaveFile>
#include <QStorageInfo>
#include <QTemporaryFile>
#include <cstring>
#include <limits>
#include <sys/stat.h>

namespace qm {
namespace {

// A regular file readable and writable by its owner only, shifted into the upper 16 bits, where
// the zip format keeps Unix mode bits among the external attributes.
constexpr zip_uint32_t kPrivateFileAttributes = (S_IFREG | 0600) << 16;

// Matches name from position n against mask from position m, ignoring case: ? takes any one
// character and a run of * any number of them, tried from the shortest up by recursion. Example:
// name a.txt and mask *.t?t; the * first takes nothing and . fails against a, then it takes a and
// .txt matches the rest.
bool MatchFrom(const QString& name, int n, const QString& mask, int m)
{
    while (m < mask.size()) {
        const QChar c = mask.at(m);
        if (c == QLatin1Char('*')) {
            while (m < mask.size() && mask.at(m) == QLatin1Char('*'))
                ++m;
            // A trailing * takes whatever is left of the name.
            if (m == mask.size())
                return true;
            // k runs up to name.size() inclusive, so the * may also take the whole rest and leave
            // the remaining mask to match an empty tail.
            for (int k = n; k <= name.size(); ++k)
                if (MatchFrom(name, k, mask, m))
                    return true;
            return false;
        }
        if (n >= name.size())
            return false;
        if (c != QLatin1Char('?') && name.at(n).toCaseFolded() != c.toCaseFolded())
            return false;
        ++n;
        ++m;
    }
    // The mask is used up; it is a match only if the name is used up too.
    return n == name.size();
}

// An entry name from outside as the log may show it: one line.
QString Printable(QString name)
{
    // Control characters, line breaks among them, become ?, so an entry name cannot start a new
    // line in the log.
    for (QChar& c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char('?');
    return name;
}

// Absolute, with . and .. folded, so two spellings of one path compare equal; links are not
// resolved here.
QString CleanAbsolute(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

// An entry name that would land outside the target folder, or a link.
bool IsUnsafeEntry(zip_t* archive, zip_uint64_t index, const QString& name)
{
    // Empty names, absolute Unix paths and names holding NUL are refused.
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QChar(0)))
        return true;
    // A drive letter followed by a colon names an absolute Windows path.
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':') && name.at(0).isLetter())
        return true;
    // Any .. part could climb out of the target folder; splitting on / alone is enough because
    // ExtractFiles turns backslashes into slashes first.
    for (const QString& part : name.split(QLatin1Char('/')))
        if (part == QLatin1String(".."))
            return true;
    // Only entries marked as made on Unix carry a file type in the upper 16 bits; when the
    // attributes cannot be read or the entry is not marked Unix, it is not taken for a link.
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (Libzip().FileGetExternalAttributes(archive, index, 0, &opsys, &attributes) == 0 && opsys == ZIP_OPSYS_UNIX
        && ((attributes >> 16) & S_IFMT) == S_IFLNK)
        return true;
    return false;
}

// Adds the source under the name as a stored entry, encrypted when a
// password is given, with private file attributes. On failure the source or
// the half-made entry is released and false is given.
bool AddStoredEntry(zip_t* archive, zip_source_t* source, const QString& name, const QString& password)
{
    // ZIP_FL_OVERWRITE replaces an entry of the same name, so a name added twice keeps the later
    // data; the name is stored as UTF-8.
    const zip_int64_t index =
        Libzip().FileAdd(archive, name.toUtf8().constData(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    // When the add fails, the source still belongs to this code and must be freed here; once
    // added, the archive owns it.
    if (index < 0) {
        Libzip().SourceFree(source);
        return false;
    }
    // The entry is stored uncompressed, gets the password only when one is given, and is marked as
    // a 0600 regular file; the first step that fails ends the chain.
    if (Libzip().SetFileCompression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0) == 0
        && (password.isEmpty()
            || Libzip().FileSetEncryption(archive, zip_uint64_t(index), ZIP_EM_TRAD_PKWARE, password.toUtf8().constData())
                == 0)
        && Libzip().FileSetExternalAttributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, kPrivateFileAttributes)
            == 0)
        return true;
    // The half-made entry is deleted so it is not written; the caller then counts the add as
    // failed.
    Libzip().Delete(archive, zip_uint64_t(index));
    return false;
}

// Whether the entries can all lie side by side in a file of that size: each
// takes at least its local header (30 bytes and its name), its packed data
// and its central directory record (46 bytes and its name), and the archive
// ends with a 22-byte record. An archive whose entries need more than the
// file holds has entries that share their data: one stored picture named a
// thousand times decodes a thousand times.
bool EntriesFitTheFile(zip_t* archive, qint64 fileSize)
{
    // A negative count means libzip could not tell, and the archive is then not taken to fit.
    const zip_int64_t count = Libzip().GetNumEntries(archive, 0);
    if (count < 0)
        return false;
    qint64 needed = 22;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        Libzip().StatInit(&st);
        if (Libzip().StatIndex(archive, zip_uint64_t(i), ZIP_FL_ENC_RAW, &st) != 0)
            return false;
        const qint64 name = (st.valid & ZIP_STAT_NAME) && st.name ? qint64(std::strlen(st.name)) : 0;
        // The packed size is capped at one more than the file, which is already enough to fail the
        // test, so a huge declared size cannot push the sum out of range.
        const qint64 packed = (st.valid & ZIP_STAT_COMP_SIZE) ? qint64(std::min<zip_uint64_t>(st.comp_size, zip_uint64_t(fileSize) + 1)) : 0;
        // Example: one entry named a.png (5 bytes) with 100 packed bytes needs 22 + 30 + 46 + 10 +
        // 100 = 208 bytes, so a 200-byte file fails.
        needed += 30 + 46 + 2 * name + packed;
        // Stopping at the first overshoot keeps needed close to fileSize, so it cannot overflow
        // over many entries.
        if (needed > fileSize)
            return false;
    }
    return true;
}

// Whether libzip may be asked to open the entry: it is stored or deflated,
// and plain or under the traditional PKWARE scheme, the methods the program
// reads. An archive from outside may name any other method, and libzip
// (1.7) keeps memory for good when it refuses to open such an entry. why
// names the entry and its method otherwise.
bool ReadableMethod(zip_t* archive, zip_uint64_t index, QString& why)
{
    zip_stat_t st;
    Libzip().StatInit(&st);
    // The stat serves the message too: without a name, the entry is called by its index as #n.
    const bool stated = Libzip().StatIndex(archive, index, 0, &st) == 0;
    const QString entry = stated && (st.valid & ZIP_STAT_NAME) && st.name
        ? Printable(QString::fromUtf8(st.name))
        : QStringLiteral("#%1").arg(index);
    // Both method fields must be valid; an entry whose methods are not known is never opened.
    if (!stated || !(st.valid & ZIP_STAT_COMP_METHOD) || !(st.valid & ZIP_STAT_ENCRYPTION_METHOD)) {
        why = QStringLiteral("The entry %1 names no method.").arg(entry);
        return false;
    }
    if (st.comp_method != ZIP_CM_STORE && st.comp_method != ZIP_CM_DEFLATE) {
        why = QStringLiteral("The entry %1 is compressed by method %2; only stored and deflated entries are read.")
                  .arg(entry)
                  .arg(st.comp_method);
        return false;
    }
    if (st.encryption_method != ZIP_EM_NONE && st.encryption_method != ZIP_EM_TRAD_PKWARE) {
        why = QStringLiteral("The entry %1 is encrypted by method %2; only the traditional PKWARE encryption is read.")
                  .arg(entry)
                  .arg(st.encryption_method);
        return false;
    }
    return true;
}

// The size an entry's header declares; false when the archive gives none.
bool DeclaredSize(zip_t* archive, zip_uint64_t index, qint64& size)
{
    zip_stat_t st;
    Libzip().StatInit(&st);
    // A size beyond what qint64 holds counts as no size, so callers never see a negative one.
    if (Libzip().StatIndex(archive, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || st.size > zip_uint64_t(std::numeric_limits<qint64>::max()))
        return false;
    size = qint64(st.size);
    return true;
}

// The program's extraction limit, read from the settings once per thread and
// again only after they changed: an archive of thousands of small entries
// would otherwise open the settings file for each of them.
qint64 ExtractionLimit()
{
    // thread_local gives every thread its own TKept, so no lock guards it.
    thread_local AppSettings::TKept<qint64> kept;
    return kept.Get(&AppSettings::ZipExtractionLimit);
}

// Whether an extraction of this many bytes stays within the program's limit
// and, when a folder is given, within the free space where it lands.
bool WithinExtractionBudget(qint64 total, const QString& folder)
{
    // A negative total or one above the configured limit is refused before the disk is looked at.
    if (total < 0 || total > ExtractionLimit())
        return false;
    if (folder.isEmpty())
        return true;
    // The folder may not exist yet: its nearest existing parent tells.
    QString existing = QFileInfo(folder).absoluteFilePath();
    // Climbs until a directory is found or the root is reached, whose absolutePath is itself; e.g.
    // /data/new/sub with only /data present ends at /data.
    while (!QFileInfo(existing).isDir() && QFileInfo(existing).absolutePath() != existing)
        existing = QFileInfo(existing).absolutePath();
    const QStorageInfo storage(existing);
    // When the volume cannot be asked, free is -1 and only the limit applies.
    const qint64 free = storage.isValid() ? storage.bytesAvailable() : -1;
    return free < 0 || total <= free;
}

// Folders an extraction makes on its way to a target folder: remembered
// before they are made, so that a refused extraction can take the empty
// ones away again.
class TMadeFolders {
public:
    // Call before the folder (and its missing parents) is made.
    void Note(const QString& folder)
    {
        // Climbs from the folder to the first path that exists or is a link, keeping the highest
        // missing one in top, which is where making the folder will begin.
        QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
        QString top;
        while (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) {
            top = path;
            const QString parent = QFileInfo(path).absolutePath();
            if (parent == path)
                break;
            path = parent;
        }
        // Nothing is noted for a folder that already exists, so Undo leaves it alone.
        if (!top.isEmpty())
            FMade.append({QDir::cleanPath(QFileInfo(folder).absoluteFilePath()), top});
    }
    // Removes the noted folders that are empty, deepest first.
    void Undo()
    {
        // Later notes are undone first, so folders noted inside earlier ones go before their
        // parents.
        for (auto it = FMade.crbegin(); it != FMade.crend(); ++it)
            for (QString f = it->first;; f = QFileInfo(f).absolutePath()) {
                if (!QDir().rmdir(f) || f == it->second)
                    break;
            }
        FMade.clear();
    }

private:
    QList<std::pair<QString, QString>> FMade; // folder, its top-most made parent
};

} // namespace

// *.* takes every name, even one without a dot, which MatchFrom alone would refuse.
bool MatchesFileMask(const QString& fileName, const QString& mask)
{
    if (mask == QLatin1String("*.*"))
        return true;
    return MatchFrom(fileName, 0, mask, 0);
}

// zipperMode stays as given for the object's life: true writes, false reads.
TZip::TZip(bool zipperMode) : FZipperMode(zipperMode) {}

TZip TZip::CreateZipper() { return TZip(true); }
TZip TZip::CreateUnzipper() { return TZip(false); }

// The archive handle, temporary file name, open flag and memory flag are taken over and cleared in
// other, so other's destructor neither closes nor removes them; the byte arrays move without their
// data being relocated, so pointers libzip holds into them stay valid.
TZip::TZip(TZip&& other) noexcept
    : CanLogging(other.CanLogging), InMemoryLimit(other.InMemoryLimit), OnProgress(std::move(other.OnProgress)),
      OnItemProgress(std::move(other.OnItemProgress)), FArchive(std::exchange(other.FArchive, nullptr)),
      FZipPath(std::move(other.FZipPath)), FPassword(std::move(other.FPassword)),
      FTempZipPath(std::exchange(other.FTempZipPath, QString())), FZipperMode(other.FZipperMode),
      FOpened(std::exchange(other.FOpened, false)), FNeedUpdateFileList(other.FNeedUpdateFileList),
      FAddFailed(other.FAddFailed), FFileList(std::move(other.FFileList)), FFileIndexes(std::move(other.FFileIndexes)),
      FBuffers(std::move(other.FBuffers)), FArchiveBytes(std::move(other.FArchiveBytes)),
      FInMemory(std::exchange(other.FInMemory, false))
{
}

// An archive still open is closed first, so a writer's archive is written and renamed even when
// the caller never called Close; exceptions are swallowed because a destructor must not throw.
TZip::~TZip()
{
    try {
        if (FOpened)
            Close();
        Discard();
    } catch (...) {
    }
}

void TZip::Log(const QString& sentence) const
{
    if (CanLogging)
        LogFileAdd(sentence);
}

// Gives false so callers can return its result directly.
bool TZip::AddFailed(const QString& sentence)
{
    // A failed add spoils the archive: Close will not write it.
    FAddFailed = true;
    Log(sentence);
    return false;
}

// zip_discard drops any unwritten changes and frees the handle; the archive bytes and add buffers
// that libzip reads from may only be freed after it. A temporary archive left behind is removed.
void TZip::Discard()
{
    if (FArchive) {
        Libzip().Discard(FArchive);
        FArchive = nullptr;
    }
    // Only now that libzip has let go of it.
    FArchiveBytes.clear();
    FInMemory = false;
    FBuffers.clear();
    if (!FTempZipPath.isEmpty()) {
        QFile::remove(FTempZipPath);
        FTempZipPath.clear();
    }
}

void TZip::ReportProgress(double fraction)
{
    // Rounds to the nearest percent and clamps: a fraction of 0.254 gives 25, one of 1.2 gives
    // 100.
    const auto percent = quint8(qBound(0, int(fraction * 100.0 + 0.5), 100));
    if (OnProgress)
        OnProgress(percent);
    if (OnItemProgress)
        OnItemProgress(percent);
}

// libzip passes back the state given at registration, here the TZip itself; no exception may
// travel back into libzip's C code.
void TZip::ProgressCallback(zip*, double fraction, void* self)
{
    try {
        static_cast<TZip*>(self)->ReportProgress(fraction);
    } catch (...) {
    }
}

bool TZip::Open(const QString& filePath, const QString& password)
{
    // A second Open on an open object changes nothing and still reports success.
    if (FOpened) {
        Log(QStringLiteral("Unable to open. Zip file is already opened."));
        return true;
    }
    // Whatever an earlier archive left, a temporary file among it, is dropped before the new one
    // starts.
    Discard();
    FZipPath = filePath;
    FPassword = password;
    FAddFailed = false;
    FFileList.clear();
    FFileIndexes.clear();
    // libzip is opened with the first archive; without it no archive opens.
    if (!Libzip().IsLoaded()) {
        Log(QStringLiteral("Unable to open. ") + QString::fromStdString(Libzip().Error));
        return false;
    }
    try {
        if (FZipperMode) {
            // The archive is built beside its target, so that the finished
            // file is renamed onto the target in one step.
            const QString dir = QFileInfo(filePath).absolutePath();
            // CreateDir makes the target's folder when it is missing; the temporary file lies in
            // that same folder so the final rename stays on one file system.
            if (!filePath.isEmpty() && CreateDir(dir)) {
                QTemporaryFile temp(dir + QStringLiteral("/.qmzip-XXXXXX.zip"));
                // The empty temporary file must outlive this object: libzip writes to it by name,
                // then Close renames it or Discard removes it.
                temp.setAutoRemove(false);
                if (temp.open()) {
                    FTempZipPath = temp.fileName();
                    temp.close();
                    int error = 0;
                    // ZIP_TRUNCATE lets libzip take over the empty file just made instead of
                    // refusing it as no archive.
                    FArchive = Libzip().Open(QFile::encodeName(FTempZipPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
                }
            }
            if (!FArchive) {
                Discard();
                Log(QStringLiteral("Unable to open. Unable to create a new archive."));
                return false;
            }
            FNeedUpdateFileList = true;
            FOpened = true;
            return true;
        }
        // The file must begin with the local header signature before libzip sees it; IsValid logs
        // why it refused.
        if (!IsValid(filePath, CanLogging))
            return false;
        FArchive = OpenForReading(filePath);
        // The password becomes the default for every entry; when it cannot be set, the archive is
        // dropped again.
        if (FArchive && !password.isEmpty() && Libzip().SetDefaultPassword(FArchive, password.toUtf8().constData()) != 0)
            Discard();
    } catch (...) {
        Discard();
    }
    // Any failure or exception above ends here with FArchive null.
    if (!FArchive) {
        Log(FZipperMode ? QStringLiteral("Unable to open. Unable to create a new archive.")
                        : QStringLiteral("Unable to open. Unknown archive type."));
        return false;
    }
    FNeedUpdateFileList = true;
    FOpened = true;
    return true;
}

bool TZip::Close()
{
    if (!FOpened) {
        Log(QStringLiteral("Unable to close. Zip file is not opened."));
        return false;
    }
    // The open flag drops at once, so every path below leaves the object closed.
    FOpened = false;
    // A reader has nothing to write.
    if (!FZipperMode) {
        Discard();
        return true;
    }
    try {
        if (FAddFailed) {
            Discard();
            Log(QStringLiteral("Unable to close. An entry could not be added; the archive was not written."));
            return false;
        }
        // An empty archive, or one whose entries cannot be counted, is not written and the target
        // keeps what it held.
        if (Libzip().GetNumEntries(FArchive, 0) <= 0) {
            Discard();
            Log(QStringLiteral("Unable to close. Nothing was added; the archive was not written."));
            return false;
        }
        // Progress while writing arrives in steps of at least one percent through
        // ProgressCallback, with this object as its state.
        Libzip().RegisterProgressCallbackWithState(FArchive, 0.01, &TZip::ProgressCallback, nullptr, this);
        // zip_close frees the handle only on success, so FArchive is cleared only then; on failure
        // Discard frees it.
        if (Libzip().Close(FArchive) == 0) {
            FArchive = nullptr;
            // The add buffers are not read once the archive is written.
            FBuffers.clear();
            ::chmod(QFile::encodeName(FTempZipPath).constData(), 0600);
            // Once the finished archive lies on the target, the temporary name is forgotten so
            // Discard has nothing to remove.
            if (MoveFile(FTempZipPath, FZipPath)) {
                FTempZipPath.clear();
                return true;
            }
        }
    } catch (...) {
    }
    Discard();
    Log(QStringLiteral("Unable to close. Error while closing."));
    return false;
}

zip* TZip::OpenForReading(const QString& filePath)
{
    // With a positive InMemoryLimit, a file of at most that many bytes is read whole and opened
    // from memory; otherwise, or when that fails, libzip opens it by name.
    if (InMemoryLimit > 0) {
        QFile file(filePath);
        const qint64 size = file.open(QIODevice::ReadOnly) ? file.size() : -1;
        if (size >= 0 && size <= InMemoryLimit) {
            // One byte more than the file has tells a file that grew
            // meanwhile: it is read from the file instead.
            FArchiveBytes = file.read(size + 1);
            // Example: a 1000-byte file is read with room for 1001; getting 1001 bytes means it
            // grew, and the memory path is left.
            if (file.error() == QFileDevice::NoError && FArchiveBytes.size() <= size) {
                zip_error_t error;
                Libzip().ErrorInit(&error);
                // Flag 0: the source points into FArchiveBytes without copying or freeing it, so
                // those bytes must live until the archive is discarded.
                zip_source_t* source = Libzip().SourceBufferCreate(FArchiveBytes.constData(),
                                                                zip_uint64_t(FArchiveBytes.size()), 0, &error);
                zip_t* archive = source ? Libzip().OpenFromSource(source, ZIP_RDONLY, &error) : nullptr;
                // A source that OpenFromSource refused stays this code's to free; a successful
                // open takes it over.
                if (!archive && source)
                    Libzip().SourceFree(source);
                Libzip().ErrorFini(&error);
                if (archive) {
                    FInMemory = true;
                    return archive;
                }
            }
            FArchiveBytes.clear();
        }
    }
    int error = 0;
    return Libzip().Open(QFile::encodeName(filePath).constData(), ZIP_RDONLY, &error);
}

const QStringList& TZip::FileList()
{
    // The list is rebuilt only while marked stale by Open or an add, and only with an archive
    // open.
    if (FNeedUpdateFileList && FArchive) {
        try {
            FFileList.clear();
            FFileIndexes.clear();
            const zip_int64_t count = Libzip().GetNumEntries(FArchive, 0);
            // A negative count gives an empty list.
            for (zip_int64_t i = 0; i < count; ++i) {
                const char* name = Libzip().GetName(FArchive, zip_uint64_t(i), 0);
                if (!name)
                    continue;
                const QString text = QString::fromUtf8(name);
                // Names ending in a slash or backslash are folders and are left out, so list
                // positions differ from archive indexes; FFileIndexes keeps the archive index for
                // each position.
                if (text.endsWith(QLatin1Char('/')) || text.endsWith(QLatin1Char('\\')))
                    continue;
                FFileList << text;
                FFileIndexes << i;
            }
            FNeedUpdateFileList = false;
        } catch (...) {
        }
    }
    return FFileList;
}

// Logs wrongMode when the object is in the other mode, otherwise notOpened when it is closed; only
// the first failing reason is logged.
bool TZip::Usable(bool forZipper, const QString& wrongMode, const QString& notOpened) const
{
    if (FZipperMode != forZipper) {
        Log(wrongMode);
        return false;
    }
    if (!FOpened) {
        Log(notOpened);
        return false;
    }
    return true;
}

bool TZip::AddFile(const QString& filePath, const QString& entryName)
{
    if (!FZipperMode) {
        Log(QStringLiteral("Unable to add file. AddFile function is available only for Zipper."));
        return false;
    }
    // A missing file counts as a failed add, so Close will not write the archive.
    if (!QFileInfo(filePath).isFile())
        return AddFailed(QStringLiteral("Unable to add file. ") + filePath + QStringLiteral(" not exists."));
    if (!FOpened) {
        Log(QStringLiteral("Unable to add stream. Zip file is not opened."));
        return false;
    }
    // Without entryName the entry takes the bare file name: /home/u/a.txt becomes a.txt.
    const QString name = entryName.isEmpty() ? QFileInfo(filePath).fileName() : entryName;
    try {
        // The file is read when the archive is written; check now that it
        // can be read at all.
        QFile probe(filePath);
        if (probe.open(QIODevice::ReadOnly)) {
            probe.close();
            // Offset 0 and length -1 take the whole file as it stands when Close writes the
            // archive.
            zip_source_t* source = Libzip().SourceFile(FArchive, QFile::encodeName(filePath).constData(), 0, -1);
            if (source && AddStoredEntry(FArchive, source, name, FPassword)) {
                FNeedUpdateFileList = true;
                return true;
            }
        }
    } catch (...) {
    }
    return AddFailed(QStringLiteral("Unable to add stream. Error while adding stream."));
}

bool TZip::AddStream(const QString& fileName, QIODevice* stream)
{
    if (!Usable(true, QStringLiteral("Unable to add stream. AddStream function is available only for Zipper."),
                QStringLiteral("Unable to add stream. Zip file is not opened.")))
        return false;
    QByteArray data;
    try {
        if (!stream || !stream->isReadable())
            return AddFailed(QStringLiteral("Unable to add stream. Error while adding stream."));
        // A random-access device is read from its start whatever its position; a sequential one
        // from where it stands.
        if (!stream->isSequential())
            stream->seek(0);
        data = stream->readAll();
    } catch (...) {
        return AddFailed(QStringLiteral("Unable to add stream. Error while adding stream."));
    }
    return AddStream(fileName, data);
}

bool TZip::AddStream(const QString& fileName, const QByteArray& data)
{
    if (!Usable(true, QStringLiteral("Unable to add stream. AddStream function is available only for Zipper."),
                QStringLiteral("Unable to add stream. Zip file is not opened.")))
        return false;
    if (fileName.isEmpty())
        return AddFailed(QStringLiteral("Unable to add stream. File name is empty."));
    try {
        // libzip reads added bytes only at Close, so they are kept in FBuffers; each kept array
        // holds its bytes in its own block, so the pointer stays valid when FBuffers grows.
        FBuffers.push_back(data);
        const QByteArray& kept = FBuffers.back();
        // Flag 0 tells libzip not to free the buffer; FBuffers owns it until Close or Discard.
        zip_source_t* source = Libzip().SourceBuffer(FArchive, kept.constData(), zip_uint64_t(kept.size()), 0);
        if (source && AddStoredEntry(FArchive, source, fileName, FPassword)) {
            FNeedUpdateFileList = true;
            return true;
        }
    } catch (...) {
    }
    return AddFailed(QStringLiteral("Unable to add stream. Error while adding stream."));
}

bool TZip::AddFiles(const QString& fileMask, const QString& dirName)
{
    if (!Usable(true, QStringLiteral("Unable to add files. AddFiles function is available only for Zipper."),
                QStringLiteral("Unable to add files. Zip file is not opened.")))
        return false;
    if (fileMask.isEmpty())
        return AddFailed(QStringLiteral("Unable to add files. File mask is empty"));
    if (!QFileInfo(dirName).isDir())
        return AddFailed(QStringLiteral("Unable to add files. ") + dirName + QStringLiteral(" not exists."));
    bool ok = true;
    try {
        const QDir base(dirName);
        QStringList files;
        // Walks every subfolder, hidden and system files included.
        QDirIterator it(dirName, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // Never the archive being written, nor the file it replaces.
            if (IsSameFile(path, FTempZipPath) || IsSameFile(path, FZipPath))
                continue;
            if (MatchesFileMask(QFileInfo(path).fileName(), fileMask))
                files << path;
        }
        // Sorting fixes the entry order whatever order the file system lists them in.
        files.sort();
        const bool logging = CanLogging;
        CanLogging = false; // one sentence for the whole call
        for (const QString& path : files)
            ok = AddFile(path, base.relativeFilePath(path)) && ok;
        CanLogging = logging;
    } catch (...) {
        ok = false;
    }
    // Through AddFailed any failure here, a thrown exception included, keeps Close from writing
    // the archive.
    if (!ok)
        AddFailed(QStringLiteral("Unable to add files. Error while adding files."));
    return ok;
}

bool TZip::ReadEntry(qint64 index, QIODevice& out, bool* overrun)
{
    if (overrun)
        *overrun = false;
    // An entry may not yield more than its header declares: reading stops
    // one chunk past the declared size at the latest.
    qint64 declared = 0;
    // An entry with no declared size or a method the program does not read is never opened.
    if (!DeclaredSize(FArchive, zip_uint64_t(index), declared) || !OpenableEntry(index))
        return false;
    zip_file_t* file = Libzip().FopenIndex(FArchive, zip_uint64_t(index), 0);
    if (!file)
        return false;
    // Reads in chunks of 64 KiB.
    QByteArray chunk(1 << 16, Qt::Uninitialized);
    qint64 done = 0;
    bool ok = true;
    for (;;) {
        const zip_int64_t n = Libzip().Fread(file, chunk.data(), zip_uint64_t(chunk.size()));
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        // Example: declared 100000; after one chunk done is 65536, and a second chunk of 65536
        // exceeds the 34464 left, so reading stops.
        if (n > declared - done) {
            ok = false; // more than declared: the rest is not read
            if (overrun)
                *overrun = true;
            break;
        }
        if (out.write(chunk.constData(), n) != n) {
            ok = false;
            break;
        }
        done += n;
        // Progress goes by bytes against the declared size; a zero-size entry reports none.
        if (OnItemProgress && declared > 0)
            OnItemProgress(quint8(qBound(0, int(done * 100.0 / double(declared)), 100)));
    }
    // An error on closing fails the read as well.
    if (Libzip().Fclose(file) != 0)
        ok = false;
    // An entry that yields fewer bytes than declared fails too.
    return ok && done == declared;
}

bool TZip::OpenableEntry(qint64 index) const
{
    QString why;
    if (ReadableMethod(FArchive, zip_uint64_t(index), why))
        return true;
    Log(QStringLiteral("Unable to extract. ") + why);
    return false;
}

bool TZip::ReadDeclared(qint64 index, qint64 declared, QByteArray& out)
{
    if (!OpenableEntry(index))
        return false;
    zip_file_t* file = Libzip().FopenIndex(FArchive, zip_uint64_t(index), 0);
    if (!file)
        return false;
    // Exactly the declared size is allocated up front; ExtractToMemory bounds it by its limit and
    // the extraction budget first.
    out = QByteArray(qsizetype(declared), Qt::Uninitialized);
    qint64 done = 0;
    bool ok = true;
    while (done < declared) {
        const zip_int64_t n = Libzip().Fread(file, out.data() + done, zip_uint64_t(declared - done));
        if (n <= 0) {
            ok = false; // a read error, or fewer bytes than declared
            break;
        }
        done += n;
        if (OnItemProgress && declared > 0)
            OnItemProgress(quint8(qBound(0, int(done * 100.0 / double(declared)), 100)));
    }
    // Nothing may follow the declared bytes; reading on to the end is also
    // where the entry's checksum is checked.
    char beyond = 0;
    if (ok && Libzip().Fread(file, &beyond, 1) != 0)
        ok = false;
    if (Libzip().Fclose(file) != 0)
        ok = false;
    // On failure out is emptied, so no partial bytes reach the caller.
    if (!ok)
        out.clear();
    return ok;
}

bool TZip::ExtractFile(int index, const QString& filePath)
{
    if (!Usable(false, QStringLiteral("Unable to extract file. ExtractFile function is available only for Unzipper."),
                QStringLiteral("Unable to extract file. Zip file is not opened.")))
        return false;
    // index is a position in FileList(), which fills FFileIndexes; until FileList has been called
    // after Open, every index is out of range.
    if (index < 0 || index >= FFileList.size() || index >= FFileIndexes.size()) {
        Log(QStringLiteral("Unable to extract file. Index out of range."));
        return false;
    }
    if (filePath.isEmpty()) {
        Log(QStringLiteral("Unable to extract file. File path is empty."));
        return false;
    }
    // The archive being read is never written over, whether named by the same path or found the
    // same file through IsSameFile.
    if (CleanAbsolute(filePath) == CleanAbsolute(FZipPath) || IsSameFile(filePath, FZipPath)) {
        Log(QStringLiteral("Unable to extract file. File path is equal to zipfile path."));
        return false;
    }
    try {
        qint64 declared = 0;
        const QString folder = QFileInfo(filePath).absolutePath();
        TMadeFolders made;
        // Noted before CreateDir, so Undo can remove the folders this call made when extraction
        // fails.
        made.Note(folder);
        if (DeclaredSize(FArchive, zip_uint64_t(FFileIndexes.at(index)), declared)
            && WithinExtractionBudget(declared, folder) && CreateDir(folder)) {
            // QSaveFile writes to a temporary file and only commit puts it at filePath, so a
            // failed read leaves any earlier file as it was.
            QSaveFile out(filePath);
            if (out.open(QIODevice::WriteOnly) && ReadEntry(FFileIndexes.at(index), out) && out.commit()) {
                if (OnProgress)
                    OnProgress(100);
                return true;
            }
            // Drops the partial file after a failed read or commit.
            out.cancelWriting();
        }
        // Also reached when the size is unknown or over budget; only the empty folders this call
        // made go.
        made.Undo();
    } catch (...) {
    }
    Log(QStringLiteral("Unable to extract file. Error while extracting file."));
    return false;
}

bool TZip::EntriesLieApart()
{
    if (!FOpened || FZipperMode)
        return false;
    // Only an opened reader is checked; the size is that of the bytes in memory or of the file on
    // disk.
    return EntriesFitTheFile(FArchive, FInMemory ? FArchiveBytes.size() : QFileInfo(FZipPath).size());
}

bool TZip::EntrySizes(int index, qint64& size, qint64& packedSize)
{
    // index is a FileList position; both sizes must be known and fit in qint64.
    if (!FOpened || FZipperMode || index < 0 || index >= FFileIndexes.size())
        return false;
    zip_stat_t st;
    Libzip().StatInit(&st);
    if (Libzip().StatIndex(FArchive, zip_uint64_t(FFileIndexes.at(index)), 0, &st) != 0
        || !(st.valid & ZIP_STAT_SIZE) || !(st.valid & ZIP_STAT_COMP_SIZE)
        || st.size > zip_uint64_t(std::numeric_limits<qint64>::max())
        || st.comp_size > zip_uint64_t(std::numeric_limits<qint64>::max()))
        return false;
    size = qint64(st.size);
    packedSize = qint64(st.comp_size);
    return true;
}

bool TZip::ExtractStream(const QString& fileName, QIODevice* stream)
{
    if (!Usable(false, QStringLiteral("Unable to extract stream. ExtractStream function is available only for Unzipper."),
                QStringLiteral("Unable to extract stream. Zip file is not opened.")))
        return false;
    if (fileName.isEmpty()) {
        Log(QStringLiteral("Unable to extract stream. File name is empty."));
        return false;
    }
    if (!stream) {
        Log(QStringLiteral("Unable to extract stream. Stream is not assigned"));
        return false;
    }
    bool read = false;
    try {
        // The entry is looked up by its name in the archive itself, not in FileList.
        const zip_int64_t index = Libzip().NameLocate(FArchive, fileName.toUtf8().constData(), 0);
        qint64 declared = 0;
        // A stream not yet open is opened for writing; no folder is given, so only the limit
        // applies.
        read = index >= 0 && DeclaredSize(FArchive, zip_uint64_t(index), declared) && WithinExtractionBudget(declared, {})
            && (stream->isOpen() || stream->open(QIODevice::WriteOnly)) && ReadEntry(index, *stream);
    } catch (...) {
    }
    return StreamExtracted(read);
}

bool TZip::ExtractToMemory(int index, qint64 limit, QByteArray& out, bool* tooLarge)
{
    out.clear();
    if (tooLarge)
        *tooLarge = false;
    if (!Usable(false, QStringLiteral("Unable to extract stream. ExtractStream function is available only for Unzipper."),
                QStringLiteral("Unable to extract stream. Zip file is not opened.")))
        return false;
    if (index < 0 || index >= FFileIndexes.size()) {
        Log(QStringLiteral("Unable to extract stream. Index out of range."));
        return false;
    }
    bool read = false;
    try {
        const qint64 entry = FFileIndexes.at(index);
        qint64 declared = 0;
        if (DeclaredSize(FArchive, zip_uint64_t(entry), declared)) {
            // An entry declaring more than limit sets *tooLarge and is not read: with a limit of 1
            // MiB, a 2 MiB entry is refused.
            if (declared > limit) {
                if (tooLarge)
                    *tooLarge = true;
            } else if (WithinExtractionBudget(declared, {})) {
                read = ReadDeclared(entry, declared, out);
            }
        }
    } catch (...) {
    }
    if (StreamExtracted(read))
        return true;
    // Nothing of a failed read is left in out.
    out.clear();
    return false;
}

bool TZip::StreamExtracted(bool read)
{
    // A success reports 100 percent; should OnProgress throw, the success turns into a logged
    // failure.
    try {
        if (read) {
            if (OnProgress)
                OnProgress(100);
            return true;
        }
    } catch (...) {
    }
    Log(QStringLiteral("Unable to extract stream. Error while extracting to stream."));
    return false;
}

bool TZip::ExtractFiles(const QString& fileMask, const QString& dirName)
{
    if (!Usable(false, QStringLiteral("Unable to extract files. ExtractFiles function is available only for Unzipper."),
                QStringLiteral("Unable to extract files. Zip file is not opened.")))
        return false;
    if (fileMask.isEmpty()) {
        Log(QStringLiteral("Unable to extract files. File mask is empty"));
        return false;
    }
    const QString failed = QStringLiteral("Unable to extract files. Error while extracting files.");
    bool ok = true;
    try {
        if (dirName.isEmpty()) {
            Log(failed);
            return false;
        }
        // First the plan: which entries, and how much they declare. The
        // whole extraction must fit the limit and the free space before
        // anything is written.
        struct TPlanned {
            zip_int64_t Index;
            QString Original;
            QString Name;
        };
        QList<TPlanned> planned;
        qint64 total = 0;
        bool sizesKnown = true;
        const zip_int64_t count = Libzip().GetNumEntries(FArchive, 0);
        for (zip_int64_t i = 0; i < count; ++i) {
            // A nameless entry counts as a failure but does not stop the plan.
            const char* raw = Libzip().GetName(FArchive, zip_uint64_t(i), 0);
            if (!raw) {
                ok = false;
                continue;
            }
            const QString original = QString::fromUtf8(raw);
            QString name = original;
            // Backslashes become slashes before the checks, so a Windows-style name that climbs
            // with .. is caught too.
            name.replace(QLatin1Char('\\'), QLatin1Char('/'));
            if (name.endsWith(QLatin1Char('/')))
                continue; // folders are made as their files need them
            // The mask is matched against the last part of the name only: *.png takes pics/a.png.
            if (!MatchesFileMask(name.section(QLatin1Char('/'), -1), fileMask))
                continue;
            // An unsafe or unreadable entry is skipped and marks the call as failed, but the
            // others are still planned.
            if (IsUnsafeEntry(FArchive, zip_uint64_t(i), name)) {
                Log(QStringLiteral("Unable to extract files. Unsafe entry skipped: ") + Printable(original));
                ok = false;
                continue;
            }
            if (!OpenableEntry(i)) {
                ok = false;
                continue;
            }
            qint64 declared = 0;
            // An unknown size, or a total that would overflow qint64, ends the plan and refuses
            // the whole extraction.
            if (!DeclaredSize(FArchive, zip_uint64_t(i), declared) || declared > std::numeric_limits<qint64>::max() - total) {
                sizesKnown = false;
                break;
            }
            total += declared;
            planned.append({i, original, name});
        }
        if (!sizesKnown || !WithinExtractionBudget(total, dirName)) {
            Log(failed);
            return false;
        }
        TMadeFolders madeFolders;
        // Noted before CreateDir, so an overrun can take the target folder away again when it is
        // left empty.
        madeFolders.Note(dirName);
        if (!CreateDir(dirName)) {
            Log(failed);
            return false;
        }
        // canonicalFilePath resolves links, so base is the real folder every entry's folder is
        // checked against.
        const QString base = QFileInfo(dirName).canonicalFilePath();

        // Then the entries. An entry that yields more than it declared
        // stops the extraction, and what this call made is taken away.
        QStringList made;
        bool overrun = false;
        int done = 0;
        for (const TPlanned& entry : planned) {
            // cleanPath folds . parts and doubled slashes; .. parts were already refused while
            // planning.
            const QString target = base + QLatin1Char('/') + QDir::cleanPath(entry.Name);
            const QString folder = QFileInfo(target).absolutePath();
            madeFolders.Note(folder);
            // The folder must still lie inside the target after links in it
            // are resolved.
            const QString realFolder = CreateDir(folder) ? QFileInfo(folder).canonicalFilePath() : QString();
            // Example: with base /out, a folder that resolves to /out2 fails, because the prefix
            // tested is /out/ with its slash.
            if (realFolder.isEmpty() || (realFolder != base && !realFolder.startsWith(base + QLatin1Char('/')))) {
                Log(QStringLiteral("Unable to extract files. Unsafe entry skipped: ") + Printable(entry.Original));
                ok = false;
                continue;
            }
            const QString realTarget = realFolder + QLatin1Char('/') + QFileInfo(target).fileName();
            // A link at the target is removed first, so the entry is written at this path rather
            // than wherever the link points.
            if (QFileInfo(realTarget).isSymLink())
                QFile::remove(realTarget);
            // Only files this call newly created are removed after an overrun; files it wrote over
            // are not restored.
            const bool existed = QFileInfo::exists(realTarget);
            QSaveFile out(realTarget);
            if (!out.open(QIODevice::WriteOnly)) {
                ok = false;
            } else if (!ReadEntry(entry.Index, out, &overrun)) {
                out.cancelWriting();
                ok = false;
                // An overrun stops all further entries; other failures go on to the next entry.
                if (overrun)
                    break;
            } else if (!out.commit()) {
                ok = false;
            } else if (!existed) {
                made << realTarget;
            }
            // done counts every entry tried, failed ones too: 3 of 4 gives 75 percent.
            ++done;
            if (OnProgress)
                OnProgress(quint8(qBound(0, int(done * 100 / planned.size()), 100)));
        }
        // Only an overrun takes back what was made; after other failures the written entries stay.
        if (overrun) {
            for (const QString& file : made)
                QFile::remove(file);
            madeFolders.Undo();
        }
    } catch (...) {
        ok = false;
    }
    if (!ok)
        Log(failed);
    return ok;
}

bool TZip::IsEncrypted()
{
    if (!FOpened) {
        Log(QStringLiteral("Unable to get encryption flag. Zip file is not opened."));
        return false;
    }
    // A writer answers from its password, since entries are encrypted only when one is set.
    if (FZipperMode)
        return !FPassword.isEmpty();
    try {
        const zip_int64_t count = Libzip().GetNumEntries(FArchive, 0);
        // An archive without entries counts as not encrypted.
        if (count == 0)
            return false;
        zip_stat_t st;
        Libzip().StatInit(&st);
        // Only the first entry is asked, and its answer stands for the whole archive.
        if (count > 0 && Libzip().StatIndex(FArchive, 0, 0, &st) == 0 && (st.valid & ZIP_STAT_ENCRYPTION_METHOD))
            return st.encryption_method != ZIP_EM_NONE;
    } catch (...) {
    }
    Log(QStringLiteral("Unable to get encryption flag. Error."));
    return false;
}

bool TZip::IsEntryEncrypted(int index)
{
    // Any failure, an out-of-range position or a writer among them, reads as not encrypted.
    if (!FOpened || FZipperMode || index < 0 || index >= FFileIndexes.size())
        return false;
    zip_stat_t st;
    Libzip().StatInit(&st);
    return Libzip().StatIndex(FArchive, zip_uint64_t(FFileIndexes.at(index)), 0, &st) == 0
        && (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
}

bool TZip::IsValid(const QString& filePath, bool canLogging)
{
    try {
        if (filePath.isEmpty() || !QFileInfo::exists(filePath)) {
            if (canLogging)
                LogFileAdd(filePath + QStringLiteral(" not exists"));
            return false;
        }
        QFile file(filePath);
        if (file.open(QIODevice::ReadOnly)) {
            char header[4];
            // Reads the first four bytes; a shorter file is not valid, and a readable one is
            // judged without being logged.
            const qint64 n = file.read(header, 4);
            if (n >= 0)
                return n == 4 && header[0] == 'P' && header[1] == 'K' && header[2] == 3 && header[3] == 4;
        }
        // Reached only when the file cannot be opened or its first bytes cannot be read.
        if (canLogging)
            LogFileAdd(QStringLiteral("Unable to read the header of file ") + filePath);
    } catch (...) {
    }
    return false;
}

} // namespace qm
