/*
 * Builds the device description from a replaceable source. DeviceInfoSource creates the system
 * source in a static slot on first use, and SetDeviceInfoSource replaces it. DescribeDevice asks
 * the source for each value in turn and writes them into a TmyDeviceInfo, using GetAddress to
 * choose the adapter that supplies the MAC and IP. The system source reads gethostname, QSysInfo,
 * getifaddrs, the primary QScreen, the system locale and the local UTC offset.
 */
#include "platform/DeviceInfo.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QLocale>
#include <QMap>
#include <QRegularExpression>
#include <QScreen>
#include <QSysInfo>

#include <algorithm>
#include <arpa/inet.h>
#include <climits>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <unistd.h>

namespace qm {

namespace PlatformDevice {
TmyDeviceInfo DeviceInfo;
}

namespace {

std::unique_ptr<IDeviceInfoSource>& SourceSlot()
{
    // Empty until the first DeviceInfoSource call, or after SetDeviceInfoSource(nullptr); the next
    // DeviceInfoSource call then creates a new system source.
    static std::unique_ptr<IDeviceInfoSource> source;
    return source;
}

// The value of the architecture table for a Qt architecture name; -1 for
// one the table does not know.
int ArchitectureIndex(const QString& arch)
{
    // The values follow the order of sArchitecture, so each index names its own entry there.
    if (arch == QLatin1String("i386"))
        return 0;
    if (arch == QLatin1String("x86_64"))
        return 1;
    if (arch == QLatin1String("arm"))
        return 2;
    if (arch == QLatin1String("arm64"))
        return 3;
    return -1;
}

// "6.1.0-18-amd64" -> "6.1".
QString MajorMinor(const QString& version)
{
    // Only the two leading numbers are kept; a version without them, such as "6", comes back
    // unchanged.
    static const QRegularExpression re(QStringLiteral("^(\\d+)\\.(\\d+)"));
    const auto m = re.match(version);
    return m.hasMatch() ? m.captured(1) + QLatin1Char('.') + m.captured(2) : version;
}

QString MacText(const unsigned char* bytes, int length)
{
    QStringList pairs;
    // Bytes {0x0a, 0xff} give "0A:FF"; an address of only zero bytes gives empty text, which
    // GetAddress treats as no hardware address.
    bool allZero = true;
    for (int i = 0; i < length; ++i) {
        pairs << QStringLiteral("%1").arg(bytes[i], 2, 16, QLatin1Char('0')).toUpper();
        allZero = allZero && bytes[i] == 0;
    }
    return allZero ? QString() : pairs.join(QLatin1Char(':'));
}

} // namespace

// --- the system's values ---------------------------------------------------

QString TSystemDeviceInfoSource::ComputerName()
{
    char name[HOST_NAME_MAX + 1] = {};
    // The buffer is one byte longer than the size passed and starts zeroed, so the name stays
    // terminated even when gethostname truncates it.
    if (gethostname(name, sizeof name - 1) != 0)
        return {};
    return QString::fromLocal8Bit(name).trimmed();
}

QString TSystemDeviceInfoSource::CpuArchitecture() { return QSysInfo::currentCpuArchitecture(); }

QString TSystemDeviceInfoSource::KernelVersion() { return QSysInfo::kernelVersion(); }

QList<TNetworkAdapter> TSystemDeviceInfoSource::Adapters()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return {};
    QMap<QString, TNetworkAdapter> byName;
    QMap<QString, QStringList> v6;
    // getifaddrs lists an interface once per address family, so entries are merged by name, and Up
    // and Loopback become true if any entry sets them.
    for (const ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_name)
            continue;
        const QString name = QString::fromLocal8Bit(a->ifa_name);
        TNetworkAdapter& adapter = byName[name];
        adapter.Name = name;
        adapter.Up = adapter.Up || (a->ifa_flags & IFF_UP);
        adapter.Loopback = adapter.Loopback || (a->ifa_flags & IFF_LOOPBACK);
        // An interface with no address still appears in the result, with only its name and flags.
        if (!a->ifa_addr)
            continue;
        char text[INET6_ADDRSTRLEN] = {};
        switch (a->ifa_addr->sa_family) {
        case AF_PACKET: {
            const auto* ll = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
            // The length is checked against the size of sll_addr before any byte is read.
            if (ll->sll_halen > 0 && ll->sll_halen <= sizeof ll->sll_addr)
                adapter.Mac = MacText(ll->sll_addr, ll->sll_halen);
            break;
        }
        case AF_INET:
            if (inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text))
                adapter.Addresses << QString::fromLatin1(text);
            break;
        case AF_INET6:
            if (inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(a->ifa_addr)->sin6_addr, text, sizeof text))
                v6[name] << QString::fromLatin1(text);
            break;
        default: break;
        }
    }
    freeifaddrs(list);
    QList<TNetworkAdapter> result;
    // QMap iterates in key order, so the result is sorted by interface name.
    for (auto it = byName.begin(); it != byName.end(); ++it) {
        it->Addresses << v6.value(it.key());
        result << *it;
    }
    return result;
}

bool TSystemDeviceInfoSource::Screen(QSize& logical, double& scale)
{
    // Only a QGuiApplication has screens; without one (or with no application) the method reports
    // no screen.
    const QScreen* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                ? QGuiApplication::primaryScreen()
                                : nullptr;
    if (!screen)
        return false;
    logical = screen->size();
    scale = screen->devicePixelRatio();
    return true;
}

QString TSystemDeviceInfoSource::Language()
{
    return QLocale::languageToCode(QLocale::system().language());
}

int TSystemDeviceInfoSource::UtcOffsetSeconds() { return QDateTime::currentDateTime().offsetFromUtc(); }

IDeviceInfoSource& DeviceInfoSource()
{
    auto& slot = SourceSlot();
    if (!slot)
        slot = std::make_unique<TSystemDeviceInfoSource>();
    return *slot;
}

void SetDeviceInfoSource(std::unique_ptr<IDeviceInfoSource> source) { SourceSlot() = std::move(source); }

// --- the description ------------------------------------------------------------

QString FloatS(float aValue)
{
    // QString::number never uses the locale: the separator is always ".".
    return QString::number(double(aValue), 'g', 15);
}

void GetAddress(const QList<TNetworkAdapter>& adapters, QString& aMac, QString& aIP)
{
    aMac.clear();
    aIP.clear();
    // A copy sorted case-sensitively by name, so "eth0" is checked before "wlan0" whatever order
    // the adapters came in.
    QList<TNetworkAdapter> sorted = adapters;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TNetworkAdapter& a, const TNetworkAdapter& b) { return a.Name < b.Name; });
    for (const TNetworkAdapter& a : sorted) {
        if (!a.Up || a.Loopback || a.Mac.isEmpty() || a.Addresses.isEmpty())
            continue;
        aMac = a.Mac;
        // Addresses list IPv4 first, so this is an IPv4 address whenever the adapter has one.
        aIP = a.Addresses.first();
        return;
    }
}

void GetAddress(QString& aMac, QString& aIP) { GetAddress(DeviceInfoSource().Adapters(), aMac, aIP); }

void DescribeDevice(IDeviceInfoSource& source, TmyDeviceInfo& info)
{
    info.diPlatformT = LinuxPlatform;
    info.diPlatform = QLatin1String(sPlatform[LinuxPlatform]);
    const QString arch = source.CpuArchitecture();
    const int archIndex = ArchitectureIndex(arch);
    if (archIndex >= 0) {
        info.diArchitectureT = quint8(archIndex);
        info.diArchitecture = QLatin1String(sArchitecture[archIndex]);
    } else {
        // A processor the table has no name for: its own name, and the
        // table's value of the same word size.
        info.diArchitectureT = QSysInfo::WordSize == 64 ? 3 : 2;
        info.diArchitecture = arch;
    }
    info.diMobileOperator = QStringLiteral("unknown");
    // True for the table names "IntelX86" and "IntelX64", and for any unknown name that contains
    // the word.
    info.diIsIntel = info.diArchitecture.contains(QLatin1String("IntelX"));

    info.diPlatformVer = MajorMinor(source.KernelVersion());
    const QString name = source.ComputerName();
    // Platform, architecture and kernel version are already written when this throws; the later
    // values keep whatever info held before.
    if (name.isEmpty())
        throw TDeviceInfoError("Computer name not detected");
    info.diDevice = name;
    GetAddress(source.Adapters(), info.diMacAddress, info.diIPAddress);

    QSize logical;
    double scale = 1;
    if (source.Screen(logical, scale)) {
        // Pixel size is logical size times scale in float: 1280 x 800 at scale 1.5 gives "1280 x
        // 800" and "1920 x 1200". Without a screen, all five screen fields keep their earlier
        // values.
        const float w = float(logical.width());
        const float h = float(logical.height());
        const float s = float(scale);
        info.diScreenLogic = FloatS(w) + QStringLiteral(" x ") + FloatS(h);
        info.diScreenPhis = FloatS(w * s) + QStringLiteral(" x ") + FloatS(h * s);
        info.diScreenWidth = w;
        info.diScreenHeight = h;
        info.diScale = s;
    }
    const QString lang = source.Language();
    // An empty language leaves the earlier diLang in place.
    if (!lang.isEmpty())
        info.diLang = lang;
    // Seconds east of UTC, so UTC+2 gives 7200 and UTC-5 gives -18000.
    info.diTimeZone = source.UtcOffsetSeconds();
}

void DeviceInfoByPlatform() { DescribeDevice(DeviceInfoSource(), PlatformDevice::DeviceInfo); }

} // namespace qm
