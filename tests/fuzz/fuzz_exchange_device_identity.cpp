// Reads arbitrary bytes as a device-identity file (the bare record, or the
// record zipped with the device-identity password when the input's first
// byte is odd) and imports it into a registry of one device. An identity is
// taken or refused; a taken one never holds the row separator, and the
// device that was there before stays unless replaced on purpose.
#include "FuzzSupport.h"
#include "core/zip/Zip.h"
#include "exchange/devices/DeviceIdentityFile.h"
#include "exchange/devices/DeviceRegistry.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace qm;
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const bool zipped = size > 0 && data[0] % 2 == 1;
    QString path = fuzz::WriteFile(QStringLiteral("device.qdi"), zipped ? bytes.mid(1) : bytes);
    if (zipped) {
        const QString archive = fuzz::Home() + QStringLiteral("/device-zipped.qdi");
        QFile::remove(archive);
        TZip zip = TZip::CreateZipper();
        zip.CanLogging = false;
        if (zip.Open(archive, AppSettings::DeviceIdentityPassword()) && zip.AddFile(path) && zip.Close())
            path = archive;
    }

    static TSqliteConnection db;
    if (!db.IsOpen()) {
        db.Open(QStringLiteral(":memory:"));
        db.Exec(QStringLiteral("CREATE TABLE DEVICES (ID INTEGER, MAC TEXT, NAME TEXT)"));
    }
    db.Exec(QStringLiteral("DELETE FROM DEVICES"));
    TDeviceRegistry registry(db, {QStringLiteral("This PC"), QStringLiteral("00:11:22:33:44:55")});
    registry.Insert(QStringLiteral("Laptop"), QStringLiteral("AA:BB"));

    const auto read = DeviceIdentityFile::Read(path);
    const bool taken = registry.DoImportDevIDFile(path);
    if (taken && !read.Identity)
        std::abort();
    const QList<TDeviceEntry> devices = registry.Devices();
    for (const TDeviceEntry& d : devices)
        if (d.Mac.contains(TDeviceRegistry::Separator) || d.Name.contains(TDeviceRegistry::Separator)
            || TDeviceRegistry::CellMac(TDeviceRegistry::CellText(d.Mac, d.Name)) != d.Mac)
            std::abort();
    if (devices.isEmpty() || devices.first().Mac != QLatin1String("AA:BB"))
        std::abort();
    return 0;
}
