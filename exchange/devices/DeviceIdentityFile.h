#pragma once
#include "core/files/TempFolders.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

namespace qm {

// A device as another device learns it: its computer name and its MAC
// address text, the key of the DEVICES table.
struct TDeviceIdentity {
    QString Name;
    QString Mac;
};

// The device-identity file (".qdi"): a zip with the device-identity
// password holding one stored entry, the record: a 4-byte little-endian
// length and the computer name in Windows-1252, then a 4-byte length and the
// MAC text in the same code page. No terminator, no version. Readers also
// take the bare record.
namespace DeviceIdentityFile {

// A record or file above this size is not a device identity.
inline constexpr qint64 MaxRecordBytes = 64 * 1024;

QByteArray Encode(const TDeviceIdentity& identity);
// nullopt when a length runs past the end of the record.
std::optional<TDeviceIdentity> Decode(const QByteArray& record);

// The computer name with \ / ? * | : < > , and " made "_", then ".qdi".
QString FileName(const QString& computerName);

// Writes the record to path and zips it there with the password. Gives
// whether the file was written.
bool Write(const QString& path, const TDeviceIdentity& identity);

struct TReadResult {
    std::optional<TDeviceIdentity> Identity; // nullopt: not a device identity
    bool ExtractFailed = false;              // a zip whose entry could not be read (wrong password, damage)
};
// A zip (first entry, with the password) or the bare record.
TReadResult Read(const QString& path);

} // namespace DeviceIdentityFile

// This device's identity file, written into a private temporary folder that
// goes when the object goes.
class TOwnIdentityFile {
public:
    // nullptr when the file could not be written (logged).
    static std::unique_ptr<TOwnIdentityFile> Create(const TDeviceIdentity& own);
    QString Path() const { return FPath; }

private:
    TOwnIdentityFile();
    TTempFolder FDir;
    QString FPath;
};

} // namespace qm
