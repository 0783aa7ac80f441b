#pragma once
#include "core/images/ImageDecode.h"
#include "core/zip/Zip.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace qm {

// Why a pack could not be opened for reading.
enum class TPackReadError {
    preNone,
    preNotOpened,       // not a zip file, or unreadable
    preTooManyEntries,  // more than FacePack::MaxEntries entries
    preNoIndex,         // no entry named images_tags.txt (any letter case)
    preIndexUnreadable, // the index is there but cannot be read (another password, damage)
    preIndexTooLarge    // the index is larger than FacePack::MaxIndexBytes
};

// One picture line of a pack's index.
struct TPackLine {
    int LineNo = 0;    // position among all lines of the index, from 0
    QString EntryName; // as the index names it, trimmed
    QString Tag;       // cut to a tag code
};

// Reads a face pack without writing anything to disk: the index and each
// picture are read into memory, bounded by the limits of FacePack. Names
// from the index are looked up among the archive's entry names (never used
// as paths). Every picture is decoded within the limits of ImageDecode.
class TFacePackReader {
public:
    explicit TFacePackReader(const QString& path);

    // Opens the archive with the pack password and reads its index. False
    // with Error() set when the pack cannot be read.
    bool Open();
    TPackReadError Error() const { return FError; }
    // A sentence on what went wrong; for a pack beyond a limit of the
    // reader it names the limit (in words that fit after a colon, for the
    // user too).
    QString ErrorText() const;
    // Whether the pack was refused for a limit of the reader (more entries,
    // or a larger index, than a pack may have), not for what it is.
    bool ErrorIsLimit() const;

    // All lines of the index (the closing "TAGS LIST:" included).
    int LineCount() const { return FLineCount; }
    // The lines that name a picture, in index order.
    const QList<TPackLine>& PictureLines() const { return FLines; }

    // The picture a line names: the entry of exactly that name, else of that
    // name with one space in front. Each entry is read once; a second line
    // naming it is refused, and so is every picture once the pack's
    // pictures exceed FacePack::MaxPackPixels. The refusal says why; a
    // refusal for a limit (the pack's pixels, an entry's bytes, the
    // picture's own size) is marked OverLimit and names the limit.
    ImageDecode::TResult ReadPicture(const TPackLine& line);
    // The same without decoding: the entry's bytes, or the refusal (and
    // whether a limit is its cause).
    bool ReadPictureBytes(const TPackLine& line, QByteArray& data, QString* refusal = nullptr,
                          bool* overLimit = nullptr);

    // The bar's value after done of total picture lines, within 0..100
    // (nothing to read counts as done).
    static int ProgressPercent(int done, int total);

    void Close();

private:
    enum TEntryRead { erRead, erUnreadable, erTooLarge, erPackTooLarge };
    // Reads the named entry into data, never more than limit bytes (an
    // entry that declares more is not read), nor more than the pack's
    // whole reading may take.
    TEntryRead ReadEntry(const QString& name, qint64 limit, QByteArray& data);

    QString FPath;
    TZip FZip;
    TPackReadError FError = TPackReadError::preNone;
    QHash<QString, int> FEntryNames; // each name's first place in the zip's file list
    QSet<QString> FReadNames;
    QList<TPackLine> FLines;
    int FLineCount = 0;
    qint64 FBytesRead = 0;
    qint64 FPixelsRead = 0;
};

} // namespace qm
