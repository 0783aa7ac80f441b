/*
 * Writes and reads the device-identity record. Encode puts the name and the MAC as two
 * length-prefixed Windows-1252 fields. Write stores them in a file at the path and then zips that
 * file with the device-identity password. Read tries the zip first and falls back to the bare
 * record, capping what it takes at MaxRecordBytes either way. TOwnIdentityFile owns a temporary
 * folder and writes this device's file into it once, in Create.
 */
#include "exchange/devices/DeviceIdentityFile.h"

#include "core/AppSettings.h"
#include "core/LogFile.h"
#include "core/files/TempFolders.h"
#include "core/text/TextHelpers.h"
#include "core/text/Windows1252.h"
#include "core/zip/FileToZip.h"
#include "core/zip/Zip.h"

#include <QBuffer>
#include <QFile>
#include <QtEndian>

namespace qm {
namespace {

// The length counts encoded bytes, not characters: "PC" becomes the four length bytes 02 00 00 00
// followed by its two code-page bytes.
void AppendField(QByteArray& record, const QString& text)
{
    const QByteArray bytes = Windows1252::Encode(text);
    char length[4];
    qToLittleEndian<quint32>(quint32(bytes.size()), length);
    record.append(length, 4);
    record.append(bytes);
}

// Reads one length-prefixed field at pos; false when the length runs past
// the end.
bool TakeField(const QByteArray& record, qsizetype& pos, QString& text)
{
    // Fewer than four bytes left means there is no length prefix, so a record cut between fields
    // fails here.
    if (record.size() - pos < 4)
        return false;
    const quint32 length = qFromLittleEndian<quint32>(record.constData() + pos);
    pos += 4;
    // Compared in 64 bits so a length near 0xFFFFFFFF cannot wrap. Example: a 6-byte record with
    // one 2-byte field reaches pos 4 with 2 bytes left, so the field is taken and pos ends at 6.
    if (quint64(length) > quint64(record.size() - pos))
        return false;
    text = Windows1252::Decode(record.mid(pos, qsizetype(length)));
    pos += qsizetype(length);
    return true;
}

// A write target that takes at most a fixed number of bytes, so that a
// zip entry cannot fill the memory.
class TCappedBuffer : public QBuffer {
public:
    explicit TCappedBuffer(QByteArray* data, qint64 limit) : QBuffer(data), FLimit(limit) {}

protected:
    qint64 writeData(const char* data, qint64 length) override
    {
        // The write fails with -1 as soon as the buffer would pass the limit, so nothing beyond it
        // is kept.
        if (size() + length > FLimit)
            return -1;
        return QBuffer::writeData(data, length);
    }

private:
    qint64 FLimit;
};

} // namespace

namespace DeviceIdentityFile {

QByteArray Encode(const TDeviceIdentity& identity)
{
    QByteArray record;
    AppendField(record, identity.Name);
    AppendField(record, identity.Mac);
    return record;
}

std::optional<TDeviceIdentity> Decode(const QByteArray& record)
{
    TDeviceIdentity identity;
    qsizetype pos = 0;
    // The MAC is read only when the name succeeded; bytes after the MAC field are not checked.
    if (!TakeField(record, pos, identity.Name) || !TakeField(record, pos, identity.Mac))
        return std::nullopt;
    return identity;
}

QString FileName(const QString& computerName)
{
    return TrimSpecialSymbols(computerName, QStringLiteral("_")) + QStringLiteral(".qdi");
}

bool Write(const QString& path, const TDeviceIdentity& identity)
{
    {
        // The inner scope closes the file, flushing the record, before FileToZip reads the same
        // path.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            LogFileAdd(QStringLiteral("DeviceIdentityFile.Write: cannot write %1: %2").arg(path, file.errorString()));
            return false;
        }
        const QByteArray record = Encode(identity);
        if (file.write(record) != record.size()) {
            LogFileAdd(QStringLiteral("DeviceIdentityFile.Write: cannot write %1: %2").arg(path, file.errorString()));
            return false;
        }
    }
    return FileToZip(path, path, AppSettings::DeviceIdentityPassword());
}

TReadResult Read(const QString& path)
{
    TReadResult result;
    TZip zip = TZip::CreateUnzipper();
    zip.CanLogging = false;
    // A file that does not open as a zip with this password, or holds no entries, is tried below
    // as a bare record.
    if (zip.Open(path, AppSettings::DeviceIdentityPassword()) && !zip.FileList().isEmpty()) {
        QByteArray record;
        TCappedBuffer buffer(&record, MaxRecordBytes);
        buffer.open(QIODevice::WriteOnly);
        if (!zip.ExtractStream(zip.FileList().first(), &buffer)) {
            result.ExtractFailed = true;
            return result;
        }
        result.Identity = Decode(record);
        return result;
    }
    zip.Close();
    QFile file(path);
    // A bare file that cannot be opened, or is larger than the cap, leaves Identity empty.
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxRecordBytes)
        return result;
    result.Identity = Decode(file.readAll());
    return result;
}

} // namespace DeviceIdentityFile

TOwnIdentityFile::TOwnIdentityFile() : FDir(QStringLiteral("identity")) {}

std::unique_ptr<TOwnIdentityFile> TOwnIdentityFile::Create(const TDeviceIdentity& own)
{
    std::unique_ptr<TOwnIdentityFile> file(new TOwnIdentityFile);
    // Without a valid temporary folder the object is dropped and nothing is written.
    if (!file->FDir.IsValid()) {
        LogFileAdd(QStringLiteral("TOwnIdentityFile: no temporary folder"));
        return nullptr;
    }
    // The file is named after this device's computer name and placed inside the object's own
    // folder.
    file->FPath = file->FDir.Path() + QLatin1Char('/') + DeviceIdentityFile::FileName(own.Name);
    if (!DeviceIdentityFile::Write(file->FPath, own))
        return nullptr;
    return file;
}

} // namespace qm
