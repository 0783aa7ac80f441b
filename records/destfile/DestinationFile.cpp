#include "records/destfile/DestinationFile.h"

#include "core/AppSettings.h"
#include "core/files/TempFolders.h"
#include "core/text/Windows1252.h"
#include "core/zip/Zip.h"
#include "records/destfile/BoundedBuffer.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>
#include <algorithm>

namespace qm {
namespace {

void AppendLength(QByteArray& out, qint32 length)
{
    char bytes[4];
    qToLittleEndian<qint32>(length, bytes);
    out.append(bytes, 4);
}

void SetReason(QString* reason, const QString& text)
{
    if (reason)
        *reason = text;
}

// One length-prefixed field at pos; pos moves past it.
bool ReadField(const QByteArray& bytes, qsizetype& pos, QByteArray& field, const char* what, QString* reason)
{
    if (bytes.size() - pos < 4) {
        SetReason(reason, QStringLiteral("the %1 length is missing").arg(QLatin1String(what)));
        return false;
    }
    const qint32 length = qFromLittleEndian<qint32>(bytes.constData() + pos);
    pos += 4;
    if (length < 0) {
        SetReason(reason, QStringLiteral("the %1 length is negative").arg(QLatin1String(what)));
        return false;
    }
    if (qint64(length) > qint64(bytes.size() - pos)) {
        SetReason(reason, QStringLiteral("the %1 length goes beyond the end of the file").arg(QLatin1String(what)));
        return false;
    }
    // The field's bytes where they lie: they are decoded before bytes goes.
    field = QByteArray::fromRawData(bytes.constData() + pos, length);
    pos += length;
    return true;
}

TDestinationFileRead DecodePlain(const QByteArray& bytes, TDestinationFileContent& out, QString* reason)
{
    return DecodeDestinationFile(bytes, out, reason) ? dfrOk : dfrMalformed;
}

// The first entry of an open wrapped file, into memory. An entry whose
// header declares more than a destination file may hold is not read.
TDestinationFileRead ReadFirstEntry(TZip& zip, TDestinationFileContent& out, QString* reason)
{
    qint64 declared = 0;
    qint64 packed = 0;
    if (zip.EntrySizes(0, declared, packed) && declared > MaxDestinationFileBytes) {
        SetReason(reason, QStringLiteral("the destination inside the file is ") + TooLongForADestinationFile(declared));
        return dfrTooLarge;
    }
    QByteArray inner;
    bool tooLarge = false;
    if (!ReadZipEntry(zip, zip.FileList().first(), MaxDestinationFileBytes, inner, &tooLarge)) {
        if (tooLarge) {
            SetReason(reason, QStringLiteral("the destination inside the file is longer than the %1 MiB a destination "
                                             "file may hold")
                                  .arg(MaxDestinationFileBytes >> 20));
            return dfrTooLarge;
        }
        SetReason(reason, QStringLiteral("the wrapped destination cannot be extracted"));
        return dfrWrappedBroken;
    }
    return DecodePlain(inner, out, reason);
}

} // namespace

QString TooLongForADestinationFile(qint64 size)
{
    return QStringLiteral("%1 bytes long, more than the %2 MiB a destination file may hold")
        .arg(size)
        .arg(MaxDestinationFileBytes >> 20);
}

QByteArray EncodeDestinationFile(const QString& name, const QString& script)
{
    const QByteArray nameBytes = Windows1252::Encode(name);
    const QByteArray scriptBytes = Windows1252::Encode(script);
    QByteArray out;
    out.reserve(8 + nameBytes.size() + scriptBytes.size());
    AppendLength(out, qint32(nameBytes.size()));
    out += nameBytes;
    AppendLength(out, qint32(scriptBytes.size()));
    out += scriptBytes;
    return out;
}

bool DecodeDestinationFile(const QByteArray& bytes, TDestinationFileContent& out, QString* reason)
{
    qsizetype pos = 0;
    QByteArray name;
    QByteArray script;
    if (!ReadField(bytes, pos, name, "name", reason) || !ReadField(bytes, pos, script, "script", reason))
        return false;
    // A name ends at its first NUL, as the writer of the file meant it to
    // be read; what follows would be stored and shown nowhere.
    const qsizetype nul = name.indexOf('\0');
    if (nul >= 0)
        name.truncate(nul);
    out.Name = Windows1252::Decode(name);
    out.Script = Windows1252::Decode(script);
    return true;
}

bool IsZipData(const QByteArray& bytes) { return bytes.startsWith(QByteArrayLiteral("PK\x03\x04")); }

TDestinationFileRead ReadDestinationFile(const QString& path, TDestinationFileContent& out, QString* reason)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) {
        SetReason(reason, QStringLiteral("the file does not exist"));
        return dfrMissing;
    }
    TZip zip = TZip::CreateUnzipper();
    zip.CanLogging = false;
    if (zip.Open(path, AppSettings::SingleDestinationPassword()) && !zip.FileList().isEmpty()) {
        zip.CanLogging = true;
        const TDestinationFileRead result = ReadFirstEntry(zip, out, reason);
        zip.Close();
        return result;
    }
    if (zip.IsOpened())
        zip.Close();
    const auto tooLarge = [reason](qint64 size) {
        SetReason(reason, QStringLiteral("the file is ") + TooLongForADestinationFile(size));
        return dfrTooLarge;
    };
    if (info.size() > MaxDestinationFileBytes)
        return tooLarge(info.size());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        SetReason(reason, file.errorString());
        return dfrUnreadable;
    }
    // As much as the file holds (one byte more tells a file that grew past
    // the limit): a read up to the limit itself would take 16 MiB of memory
    // for every file, however small.
    const QByteArray bytes = file.read(std::min(file.size(), MaxDestinationFileBytes) + 1);
    if (bytes.size() > MaxDestinationFileBytes)
        return tooLarge(std::max(file.size(), qint64(bytes.size())));
    return DecodePlain(bytes, out, reason);
}

TDestinationFileRead ReadDestinationData(const QByteArray& data, TDestinationFileContent& out, QString* reason)
{
    if (!IsZipData(data))
        return DecodePlain(data, out, reason);
    // A wrapped file inside an archive: the zip helper reads files, so the
    // bytes go to a folder of our own (mode 0700) for as long as it takes.
    TTempFolder dir(QStringLiteral("file"));
    if (!dir.IsValid()) {
        SetReason(reason, QStringLiteral("no temporary folder"));
        return dfrUnreadable;
    }
    const QString path = dir.FilePath(QStringLiteral("wrapped.qid"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size()) {
            SetReason(reason, file.errorString());
            return dfrUnreadable;
        }
    }
    return ReadDestinationFile(path, out, reason);
}

bool WriteDestinationFile(const QString& path, const QString& name, const QString& script, bool wrapped,
                          QString* error)
{
    const QByteArray plain = EncodeDestinationFile(name, script);
    if (wrapped) {
        TZip zip = TZip::CreateZipper();
        if (!zip.Open(path, AppSettings::SingleDestinationPassword()) || !zip.AddStream(QFileInfo(path).fileName(), plain)
            || !zip.Close()) {
            SetReason(error, QStringLiteral("the archive could not be written"));
            return false;
        }
        return true;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        SetReason(error, file.errorString());
        return false;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(plain) != plain.size() || !file.commit()) {
        SetReason(error, file.errorString());
        file.cancelWriting();
        return false;
    }
    return true;
}

} // namespace qm
