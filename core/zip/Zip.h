#pragma once
#include <QByteArray>
#include <QString>
#include <QList>
#include <QStringList>
#include <functional>
#include <list>

class QIODevice;
struct zip;

namespace qm {

// Every archive the program writes or reads for itself goes through TZip: a
// standard zip file whose entries are stored without compression and, when
// a password is given, encrypted with the traditional PKWARE scheme. A TZip
// is a writer (CreateZipper) or a reader (CreateUnzipper) for its whole life.
//
// No operation throws: every failure is one sentence in the daily log (when
// CanLogging is set) and the operation gives false.
//
// A writer builds the archive in a temporary file beside its target and
// moves it onto the target at Close. When an add failed, or nothing was
// added, Close writes nothing and the target stays as it was.
//
// A reader accepts only files that begin with the local-header signature
// PK\3\4. ExtractFiles never writes outside its folder: entries with
// absolute names, ".." parts or symbolic links are skipped. Only entries
// that are stored or deflated, plain or under the traditional PKWARE
// scheme, are read: one of any other method fails to extract without being
// opened.
//
// Extraction is bounded: an entry never yields more bytes than its header
// declares (a longer one fails, and ExtractFiles then removes what it made
// in that call), and one extraction may not declare more than the limit in
// the settings (AppSettings::ZipExtractionLimit) nor more than the free
// space where it lands; such an extraction writes nothing.
//
// A TZip is used by one thread at a time.
class TZip {
public:
    static TZip CreateZipper();
    static TZip CreateUnzipper();
    ~TZip();
    TZip(TZip&& other) noexcept;
    TZip& operator=(TZip&&) = delete;
    TZip(const TZip&) = delete;
    TZip& operator=(const TZip&) = delete;

    // Opens the archive at filePath (a writer: the archive to be written);
    // an empty password means no encryption.
    bool Open(const QString& filePath, const QString& password = QString());
    // Writer: writes the archive and moves it onto its target. Reader:
    // closes. Gives whether that succeeded.
    bool Close();

    // Names of the entries that are not folders, in archive order.
    const QStringList& FileList();
    const QStringList& GetFileList() { return FileList(); }

    // Writer. AddFile names the entry after the file's bare name unless an
    // entry name is given; the file is read when the archive is written.
    bool AddFile(const QString& filePath, const QString& entryName = QString());
    bool AddStream(const QString& fileName, QIODevice* stream);
    bool AddStream(const QString& fileName, const QByteArray& data);
    // Every file of the folder and its sub-folders whose name matches the
    // mask ("*" and "?"; "*.*" means every file), named relative to it.
    bool AddFiles(const QString& fileMask, const QString& dirName);

    // Reader. ExtractFile's index refers to FileList as last read.
    bool ExtractFile(int index, const QString& filePath);
    bool ExtractStream(const QString& fileName, QIODevice* stream);
    // Reader: the entry (an index of FileList) read whole into out, checked
    // as ExtractStream checks it: never more than its header declares, the
    // declared size within the extraction limit. An entry that declares
    // more than limit is not read (tooLarge set); out is empty whenever the
    // entry is not read whole. Readers of many small entries take this
    // road: no stream and no look-up by name per entry.
    bool ExtractToMemory(int index, qint64 limit, QByteArray& out, bool* tooLarge = nullptr);
    bool ExtractFiles(const QString& fileMask, const QString& dirName);
    // Reader: the size an entry's header declares and the bytes it takes in
    // the archive (encryption header included). False when the archive
    // gives neither.
    bool EntrySizes(int index, qint64& size, qint64& packedSize);
    // Reader: false when the entries need more room than the file has, that
    // is when entries share their data (one stored picture named a thousand
    // times decodes a thousand times). Readers that decode every entry ask.
    bool EntriesLieApart();

    // Writer: whether a password was given. Reader: whether the first entry
    // is encrypted.
    bool IsEncrypted();
    // Reader: whether the entry (an index of FileList, as ExtractFile
    // takes) is encrypted; false when there is no such entry.
    bool IsEntryEncrypted(int index);

    // Whether the file exists and begins with the zip local-header signature.
    static bool IsValid(const QString& filePath, bool canLogging = true);

    bool IsOpened() const { return FOpened; }
    bool IsZipper() const { return FZipperMode; }
    QString ZipPath() const { return FZipPath; }

    bool CanLogging = true;
    // Reader: an archive file of at most this many bytes is read into
    // memory whole when it is opened, and its entries are read from there
    // (no seek and read of the file for each entry); a larger one, or 0,
    // is read from the file. Set before Open.
    qint64 InMemoryLimit = 0;
    // Progress in percent of the whole archive and of the current entry.
    std::function<void(quint8)> OnProgress;
    std::function<void(quint8)> OnItemProgress;

private:
    explicit TZip(bool zipperMode);
    void Log(const QString& sentence) const;
    // The checks before an add (forZipper) or an extract: the archive's mode,
    // then an open archive; logs the matching sentence when one fails.
    bool Usable(bool forZipper, const QString& wrongMode, const QString& notOpened) const;
    bool AddFailed(const QString& sentence);
    void Discard();
    void ReportProgress(double fraction);
    // Whether the entry is of a method the program reads (stored or
    // deflated, plain or under the traditional PKWARE scheme); logs why not.
    // No entry of another method is handed to libzip to open.
    bool OpenableEntry(qint64 index) const;
    // Copies an entry to out, never more than its header declares; a longer
    // entry fails with overrun set.
    bool ReadEntry(qint64 index, QIODevice& out, bool* overrun = nullptr);
    // Reads the entry whole into out, which holds the declared size; false
    // when the entry yields fewer or more bytes, or fails its check.
    bool ReadDeclared(qint64 index, qint64 declared, QByteArray& out);
    // The end of an extraction to a stream or to memory: full progress when
    // the entry was read, else the sentence in the log; gives read.
    bool StreamExtracted(bool read);
    static void ProgressCallback(zip* archive, double fraction, void* self);
    // Opens the file for reading: from memory when InMemoryLimit allows.
    zip* OpenForReading(const QString& filePath);

    zip* FArchive = nullptr;
    QString FZipPath;
    QString FPassword;
    QString FTempZipPath;
    bool FZipperMode = false;
    bool FOpened = false;
    bool FNeedUpdateFileList = false;
    bool FAddFailed = false;
    QStringList FFileList;
    QList<qint64> FFileIndexes; // archive index of each FileList line
    std::list<QByteArray> FBuffers; // stream contents kept until the archive is written
    QByteArray FArchiveBytes;       // a reader's archive file, when it is read from memory
    bool FInMemory = false;
};

// Matches a file name against a mask of "*" and "?" (case-insensitive);
// "*.*" matches every name.
bool MatchesFileMask(const QString& fileName, const QString& mask);

} // namespace qm
