#include "exchange/devices/DeviceIdentityFile.h"

#include "core/AppSettings.h"
#include "core/LogFile.h"
#include "core/text/TextHelpers.h"
#include "core/zip/FileToZip.h"
#include "core/zip/Zip.h"

#include <QBuffer>
#include <QFile>
#include <QtEndian>
#include <algorithm>

namespace qm {
namespace {

// Windows-1252: the code page of the texts of exchange files. Bytes 0x80 to
// 0x9F carry these characters; the five the code page leaves unassigned
// read as the C1 control of the same number. All other bytes are Latin-1.
constexpr char16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QString FromCp1252(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        text += (b >= 0x80 && b < 0xA0) ? QChar(kHigh[b - 0x80]) : QChar(b);
    }
    return text;
}

// Characters the code page lacks become "?".
QByteArray ToCp1252(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            bytes += char(u);
            continue;
        }
        const char16_t* found = std::find(std::begin(kHigh), std::end(kHigh), u);
        bytes += found != std::end(kHigh) ? char(0x80 + (found - std::begin(kHigh))) : '?';
    }
    return bytes;
}

void AppendField(QByteArray& record, const QString& text)
{
    const QByteArray bytes = ToCp1252(text);
    char length[4];
    qToLittleEndian<quint32>(quint32(bytes.size()), length);
    record.append(length, 4);
    record.append(bytes);
}

// Reads one length-prefixed field at pos; false when the length runs past
// the end.
bool TakeField(const QByteArray& record, qsizetype& pos, QString& text)
{
    if (record.size() - pos < 4)
        return false;
    const quint32 length = qFromLittleEndian<quint32>(record.constData() + pos);
    pos += 4;
    if (quint64(length) > quint64(record.size() - pos))
        return false;
    text = FromCp1252(record.mid(pos, qsizetype(length)));
    pos += qsizetype(length);
    return true;
}

// A write target that takes at most a fixed number of bytes, so that a
// zip entry cannot fill the memory.
class TBoundedBuffer : public QBuffer {
public:
    explicit TBoundedBuffer(QByteArray* data, qint64 limit) : QBuffer(data), FLimit(limit) {}

protected:
    qint64 writeData(const char* data, qint64 length) override
    {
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
    if (zip.Open(path, AppSettings::DeviceIdentityPassword()) && !zip.FileList().isEmpty()) {
        QByteArray record;
        TBoundedBuffer buffer(&record, MaxRecordBytes);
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
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxRecordBytes)
        return result;
    result.Identity = Decode(file.readAll());
    return result;
}

} // namespace DeviceIdentityFile

std::unique_ptr<TOwnIdentityFile> TOwnIdentityFile::Create(const TDeviceIdentity& own)
{
    std::unique_ptr<TOwnIdentityFile> file(new TOwnIdentityFile);
    if (!file->FDir.isValid()) {
        LogFileAdd(QStringLiteral("TOwnIdentityFile: no temporary folder"));
        return nullptr;
    }
    file->FPath = file->FDir.path() + QLatin1Char('/') + DeviceIdentityFile::FileName(own.Name);
    if (!DeviceIdentityFile::Write(file->FPath, own))
        return nullptr;
    return file;
}

} // namespace qm
