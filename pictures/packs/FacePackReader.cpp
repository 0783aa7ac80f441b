/*
 * Reads face packs into memory under running budgets. Open resets all state, opens the zip with
 * the pack password, refuses archives whose entries share data or are too many, and parses the
 * index into picture lines. Each ReadPicture goes through ReadPictureBytes and ReadEntry, which
 * charge extracted bytes to FBytesRead. ReadPicture then charges the pixels a header declares to
 * FPixelsRead before decoding. Reads need a successful Open first, and Close releases the archive.
 */
#include "pictures/packs/FacePackReader.h"
#include "core/AppSettings.h"
#include "core/LogFile.h"
#include "core/text/Windows1252.h"
#include "pictures/packs/FacePackFormat.h"

#include <QBuffer>
#include <QIODevice>
#include <QImageReader>

namespace qm {
namespace {

// A write-only device that holds what is written in memory and refuses to
// grow past its limit, so that an entry is counted as it is read, whatever
// its header declares.
class TBoundedBuffer final : public QIODevice {
public:
    TBoundedBuffer(QByteArray& data, qint64 limit) : FData(data), FLimit(limit) {}
    bool Overflowed() const { return FOverflowed; }

protected:
    // The device only receives data; every read fails.
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 len) override
    {
        // Comparing len with the room left, rather than adding it to the size held, keeps the sum
        // from overflowing. With a limit of 100, 90 bytes held and a write of 20, the write is
        // refused and marks the overflow.
        if (len > FLimit - FData.size()) {
            FOverflowed = true;
            return -1;
        }
        FData.append(data, len);
        return len;
    }

private:
    QByteArray& FData;
    qint64 FLimit;
    bool FOverflowed = false;
};

} // namespace

TFacePackReader::TFacePackReader(const QString& path) : FPath(path), FZip(TZip::CreateUnzipper()) {}

TFacePackReader::TEntryRead TFacePackReader::ReadEntry(const QString& name, qint64 limit, QByteArray& data)
{
    data.clear();
    // The whole read of one pack stays within the extraction limit too.
    const qint64 packLeft = std::max<qint64>(0, AppSettings::ZipExtractionLimit() - FBytesRead);
    qint64 declared = 0;
    qint64 packed = 0;
    // When EntrySizes reports sizes, a declared size beyond either bound refuses the entry before
    // anything is extracted; otherwise only the sink below bounds it.
    if (FZip.EntrySizes(FEntryNames.value(name, -1), declared, packed)) {
        if (declared > limit)
            return erTooLarge;
        if (declared > packLeft)
            return erPackTooLarge;
    }
    // The sink gets the smaller bound, so an entry whose header understates its size is still
    // stopped while it is extracted.
    TBoundedBuffer sink(data, std::min(limit, packLeft));
    sink.open(QIODevice::WriteOnly);
    const bool ok = FZip.ExtractStream(name, &sink);
    // Bytes count against the pack even when the extraction fails, so partial reads use up the
    // budget as well.
    FBytesRead += data.size();
    if (ok)
        return erRead;
    data.clear();
    if (!sink.Overflowed())
        return erUnreadable;
    // After an overflow the smaller bound is the cause: an entry limit not above packLeft means
    // the entry was too large, otherwise the pack was.
    return limit <= packLeft ? erTooLarge : erPackTooLarge;
}

bool TFacePackReader::Open()
{
    // Every field is reset, so one reader can be opened again and starts with fresh budgets.
    FError = TPackReadError::preNone;
    FLines.clear();
    FLineCount = 0;
    FEntryNames.clear();
    FReadNames.clear();
    FBytesRead = 0;
    FPixelsRead = 0;
    if (!FZip.Open(FPath, AppSettings::FacePackPassword())) {
        FError = TPackReadError::preNotOpened;
        return false;
    }
    // Entries that share one stored picture are no pack of ours.
    if (!FZip.EntriesLieApart()) {
        LogFileAdd(QStringLiteral("TBaseMainForm.ImportZIPFile: %1: entries share their data").arg(FPath));
        FError = TPackReadError::preNotOpened;
        Close();
        return false;
    }
    const QStringList& names = FZip.FileList();
    if (names.size() > FacePack::MaxEntries) {
        FError = TPackReadError::preTooManyEntries;
        Close();
        return false;
    }
    QString indexName;
    // A name listed twice keeps the position of its first appearance, because value() returns the
    // stored position. The index entry is matched case-insensitively, and the first match wins.
    for (int i = 0; i < int(names.size()); ++i) {
        const QString& name = names.at(i);
        FEntryNames.insert(name, FEntryNames.value(name, i));
        if (indexName.isEmpty() && name.toLower() == FacePack::IndexEntryName)
            indexName = name;
    }
    if (indexName.isEmpty()) {
        FError = TPackReadError::preNoIndex;
        Close();
        return false;
    }
    QByteArray index;
    const TEntryRead indexRead = ReadEntry(indexName, FacePack::MaxIndexBytes, index);
    if (indexRead != erRead) {
        // Any failure other than erUnreadable, including the pack-wide byte budget, is reported as
        // preIndexTooLarge.
        FError = indexRead == erUnreadable ? TPackReadError::preIndexUnreadable : TPackReadError::preIndexTooLarge;
        Close();
        return false;
    }
    // Marking the index as read means no index line can fetch it as a picture.
    FReadNames.insert(indexName);

    // Lines end in CR LF; a bare LF is taken as well.
    QStringList lines = Windows1252::Decode(index).split(QLatin1Char('\n'));
    // A final line break leaves an empty last piece, which is dropped. For example, "a\r\nTAGS
    // LIST:\r\n" counts two lines.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    FLineCount = int(lines.size());
    for (int q = 0; q < FLineCount; ++q) {
        QString line = lines.at(q);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // The end line and lines without a backslash are skipped but still counted in FLineCount
        // and LineNo.
        if (line.trimmed() == FacePack::IndexEndLine)
            continue;
        const qsizetype slash = line.indexOf(QLatin1Char('\\'));
        if (slash < 0)
            continue;
        QString tag = line.mid(slash + 1);
        if (tag.startsWith(QLatin1Char(' ')))
            tag.remove(0, 1);
        FLines.append({q, line.left(slash).trimmed(), FacePack::CutTag(tag)});
    }
    return true;
}

QString TFacePackReader::ErrorText() const
{
    switch (FError) {
    case TPackReadError::preNone: return {};
    case TPackReadError::preNotOpened: return QStringLiteral("Is not valid file");
    case TPackReadError::preTooManyEntries:
        return QStringLiteral("the pack holds more than the %1 entries a pack may hold").arg(FacePack::MaxEntries);
    case TPackReadError::preNoIndex: return QStringLiteral("Tag file not found");
    case TPackReadError::preIndexUnreadable: return QStringLiteral("The tag file cannot be read");
    case TPackReadError::preIndexTooLarge:
        return QStringLiteral("the tag file is larger than the %1 MiB a pack's tag file may be")
            .arg(FacePack::MaxIndexBytes >> 20);
    }
    return {};
}

bool TFacePackReader::ErrorIsLimit() const
{
    return FError == TPackReadError::preTooManyEntries || FError == TPackReadError::preIndexTooLarge;
}

bool TFacePackReader::ReadPictureBytes(const TPackLine& line, QByteArray& data, QString* refusal, bool* overLimit)
{
    data.clear();
    if (overLimit)
        *overLimit = false;
    // refuse sets both outputs; overLimit is true only when the call passes the limit flag.
    const auto refuse = [refusal, overLimit](const QString& why, bool limit = false) {
        if (refusal)
            *refusal = why;
        if (overLimit)
            *overLimit = limit;
        return false;
    };
    if (!FZip.IsOpened())
        return refuse(QStringLiteral("the pack is not open"));
    QString name = line.EntryName;
    // EntryName was trimmed when the index was parsed, so an entry stored with one leading space
    // is looked up under that form too.
    if (name.isEmpty() || !FEntryNames.contains(name)) {
        name = QLatin1Char(' ') + line.EntryName;
        if (!FEntryNames.contains(name))
            return refuse(QStringLiteral("no such entry in the pack"));
    }
    // The name is marked before it is read, so even a failed read uses it up, and any later line
    // naming it is refused.
    if (FReadNames.contains(name))
        return refuse(QStringLiteral("the entry was named before"));
    FReadNames.insert(name);
    switch (ReadEntry(name, FacePack::MaxEntryBytes, data)) {
    case erRead: return true;
    case erUnreadable: return refuse(QStringLiteral("the entry cannot be read"));
    case erTooLarge:
        return refuse(QStringLiteral("the picture's entry is larger than the %1 MiB a pack's picture may be")
                          .arg(FacePack::MaxEntryBytes >> 20),
                      true);
    case erPackTooLarge:
        return refuse(QStringLiteral("the pack's entries exceed the %1 MiB a pack may hold")
                          .arg(AppSettings::ZipExtractionLimit() >> 20),
                      true);
    }
    return false;
}

ImageDecode::TResult TFacePackReader::ReadPicture(const TPackLine& line)
{
    ImageDecode::TResult result;
    QByteArray data;
    if (!ReadPictureBytes(line, data, &result.Refusal, &result.OverLimit))
        return result;
    // The size its header declares counts against the pack's budget before
    // a pixel is decoded.
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    // Only the header is read here; a size that cannot be read counts as zero pixels.
    const QSize size = QImageReader(&buffer).size();
    const qint64 pixels = size.isValid() ? qint64(size.width()) * size.height() : 0;
    // The subtraction form cannot overflow. Once a picture is refused, FPixelsRead is pinned at
    // the maximum, so every later picture that declares a size is refused too.
    if (pixels > FacePack::MaxPackPixels - FPixelsRead) {
        FPixelsRead = FacePack::MaxPackPixels;
        result.Refusal = QStringLiteral("the pack's pictures exceed the %1 million pixels a pack may hold")
                             .arg(FacePack::MaxPackPixels / 1000000);
        result.OverLimit = true;
        return result;
    }
    FPixelsRead += pixels;
    return ImageDecode::Decode(data);
}

int TFacePackReader::ProgressPercent(int done, int total)
{
    // The 64-bit product keeps done * 100 from overflowing. For example, 1 of 3 gives 33, and a
    // total of zero gives 100.
    return total <= 0 ? 100 : std::clamp(int(qint64(done) * 100 / total), 0, 100);
}

void TFacePackReader::Close()
{
    // Closing only an opened archive lets Open's error paths and the caller both call Close.
    if (FZip.IsOpened())
        FZip.Close();
}

} // namespace qm
