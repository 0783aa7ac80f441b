#pragma once
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <memory>
#include <stdexcept>

namespace qm {

// The description of the computer the program runs on. The device registry
// fills it when its window is created: the MAC address is a device's key in
// the DEVICES table and in device-identity files, the computer name its
// default display name. The other values are gathered for completeness.
struct TmyDeviceInfo {
    QString diPlatform;       // sPlatform[diPlatformT]
    quint8 diPlatformT = 0;   // 0 Windows, 1 MacOS, 2 IOS, 3 Android, 4 WinRT, 5 Linux
    QString diArchitecture;   // sArchitecture[diArchitectureT]
    QString diArchitecture2;  // never written
    quint8 diArchitectureT = 0; // 0 IntelX86, 1 IntelX64, 2 ARM32, 3 ARM64
    QString diMacAddress;     // "00:1A:2B:3C:4D:5E"
    QString diIPAddress;      // first address of that adapter
    QString diPlatformVer;    // "major.minor" of the running kernel
    QString diDevice;         // the computer's name
    QString diLang;           // language code of the system locale ("en")
    QString diScreenPhis;     // "W x H" in pixels
    QString diScreenLogic;    // "W x H" in logical units
    float diScreenWidth = 0;  // logical
    float diScreenHeight = 0; // logical
    float diScale = 0;
    QString diMobileOperator; // always "unknown"
    int diTimeZone = 0;       // seconds east of UTC
    bool diIsIntel = false;   // diArchitecture contains "IntelX"
};

inline constexpr const char* sPlatform[] = {"Windows", "MacOS", "IOS", "Android", "WinRT", "Linux"};
inline constexpr const char* sArchitecture[] = {"IntelX86", "IntelX64", "ARM32", "ARM64"};
inline constexpr quint8 LinuxPlatform = 5;

// The program's one description, filled by DeviceInfoByPlatform (UI thread).
// (In a namespace of its own: qm::DeviceInfo() is the log file's header.)
namespace PlatformDevice {
extern TmyDeviceInfo DeviceInfo;
}

// "Computer name not detected".
class TDeviceInfoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One network interface as the system lists it.
struct TNetworkAdapter {
    QString Name;
    bool Up = false;
    bool Loopback = false;
    QString Mac;           // upper-case pairs joined by ':'; empty when it has none
    QStringList Addresses; // IPv4 first, then IPv6
};

// Where the description comes from. The real source asks the system; tests
// install one of their own.
class IDeviceInfoSource {
public:
    virtual ~IDeviceInfoSource() = default;
    virtual QString ComputerName() = 0;       // empty when it cannot be read
    virtual QString CpuArchitecture() = 0;    // as QSysInfo::currentCpuArchitecture() names it
    virtual QString KernelVersion() = 0;      // as QSysInfo::kernelVersion() gives it
    virtual QList<TNetworkAdapter> Adapters() = 0;
    // The primary screen in logical units with its scale; false without one.
    virtual bool Screen(QSize& logical, double& scale) = 0;
    virtual QString Language() = 0;
    virtual int UtcOffsetSeconds() = 0;       // of local time now
};

// The running system: gethostname, QSysInfo, getifaddrs, QScreen, QLocale
// and the local time zone.
class TSystemDeviceInfoSource final : public IDeviceInfoSource {
public:
    QString ComputerName() override;
    QString CpuArchitecture() override;
    QString KernelVersion() override;
    QList<TNetworkAdapter> Adapters() override;
    bool Screen(QSize& logical, double& scale) override;
    QString Language() override;
    int UtcOffsetSeconds() override;
};

IDeviceInfoSource& DeviceInfoSource();
// Replaces the source (tests); nullptr goes back to the system's.
void SetDeviceInfoSource(std::unique_ptr<IDeviceInfoSource> source);

// Fills DeviceInfo. Throws TDeviceInfoError "Computer name not detected"
// when the computer has no name; the address, screen, language and time
// zone values are then left as they were.
void DeviceInfoByPlatform();
// Fills info as DeviceInfoByPlatform fills DeviceInfo, from the given source.
void DescribeDevice(IDeviceInfoSource& source, TmyDeviceInfo& info);

// The MAC address and first IP address of the first interface, in name
// order, that is up, is not the loopback and has both; interfaces without a
// hardware address (tunnels, VPNs) are passed over. Both empty when none.
void GetAddress(QString& aMac, QString& aIP);
void GetAddress(const QList<TNetworkAdapter>& adapters, QString& aMac, QString& aIP);

// A single-precision number in the general format (up to 15 significant
// digits) with "." as the decimal separator, whatever the locale.
QString FloatS(float aValue);

} // namespace qm
