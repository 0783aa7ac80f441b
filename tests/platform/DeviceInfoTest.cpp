/*
 * Tests how DescribeDevice fills a TmyDeviceInfo from an IDeviceInfoSource, and two helpers it
 * uses: FloatS for numbers and GetAddress for picking a network interface. TFakeSource answers
 * each question from a public field that a case can set before the call. The last two tests use
 * the system source and the global PlatformDevice::DeviceInfo that DeviceInfoByPlatform fills.
 * Tests that change the locale or the TZ variable put them back, since later tests in the process
 * share them.
 */
#include "platform/DeviceInfo.h"

#include <QLocale>
#include <QRegularExpression>
#include <clocale>
#include <ctime>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace qm;

namespace {

// A computer described by the test.
class TFakeSource final : public IDeviceInfoSource {
public:
    // The defaults describe a complete computer, so each case changes only the value it is about.
    QString Name = QStringLiteral("PC-1");
    QString Arch = QStringLiteral("x86_64");
    QString Kernel = QStringLiteral("6.1.0-18-amd64");
    QList<TNetworkAdapter> List;
    bool HasScreen = true;
    QSize Logical{1920, 1080};
    double Scale = 1.25;
    int Offset = 3600;

    QString ComputerName() override { return Name; }
    QString CpuArchitecture() override { return Arch; }
    QString KernelVersion() override { return Kernel; }
    QList<TNetworkAdapter> Adapters() override { return List; }
    // The return value says whether there is a screen. The sizes are written even when it says no,
    // so the caller must go by the return value.
    bool Screen(QSize& logical, double& scale) override
    {
        logical = Logical;
        scale = Scale;
        return HasScreen;
    }
    QString Language() override { return QStringLiteral("en"); }
    int UtcOffsetSeconds() override { return Offset; }
};

// The interface is up and not loopback unless told otherwise. TNetworkAdapter takes the name, up,
// loopback, hardware address and addresses, in that order.
TNetworkAdapter Adapter(const char* name, const char* mac, QStringList ips, bool up = true, bool loopback = false)
{
    return TNetworkAdapter{QLatin1String(name), up, loopback, QLatin1String(mac), std::move(ips)};
}

} // namespace

TEST(DeviceInfoTest, FloatSWritesAPointWhateverTheLocale)
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // setlocale returns null when the German locale is not installed. The C locale is then left as
    // it was and the reset below is skipped.
    const char* c = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    EXPECT_EQ(QLocale().toString(2.5), QStringLiteral("2,5")); // the locale itself uses a comma
    EXPECT_EQ(FloatS(2047.5f), QStringLiteral("2047.5"));
    // A whole value drops the fraction, so 1920.0 prints as 1920.
    EXPECT_EQ(FloatS(1920.0f), QStringLiteral("1920"));
    EXPECT_EQ(FloatS(1.25f), QStringLiteral("1.25"));
    EXPECT_EQ(FloatS(0.1f), QStringLiteral("0.100000001490116")); // the single's own value, 15 digits
    if (c)
        std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(before);
}

TEST(DeviceInfoTest, ScreenSizesInLogicalUnitsAndPixels)
{
    struct {
        QSize logical;
        double scale;
        const char* logic;
        const char* phis;
    } cases[] = {
        {{1920, 1080}, 1.25, "1920 x 1080", "2400 x 1350"},
        {{1365, 768}, 1.5, "1365 x 768", "2047.5 x 1152"},
        {{1280, 1024}, 1.0, "1280 x 1024", "1280 x 1024"},
    };
    // The pixel size is the logical size times the scale, written with FloatS: 1365 x 1.5 = 2047.5
    // and 768 x 1.5 = 1152. The width, height and scale fields hold the logical values.
    for (const auto& c : cases) {
        TFakeSource source;
        source.Logical = c.logical;
        source.Scale = c.scale;
        TmyDeviceInfo info;
        DescribeDevice(source, info);
        EXPECT_EQ(info.diScreenLogic, QLatin1String(c.logic));
        EXPECT_EQ(info.diScreenPhis, QLatin1String(c.phis));
        EXPECT_FLOAT_EQ(info.diScreenWidth, float(c.logical.width()));
        EXPECT_FLOAT_EQ(info.diScreenHeight, float(c.logical.height()));
        EXPECT_FLOAT_EQ(info.diScale, float(c.scale));
    }
}

TEST(DeviceInfoTest, WithoutAScreenTheScreenValuesStayAsTheyWere)
{
    TFakeSource source;
    source.HasScreen = false;
    TmyDeviceInfo info;
    info.diScreenLogic = QStringLiteral("earlier");
    // When Screen returns false, the earlier screen text is left in place rather than cleared.
    DescribeDevice(source, info);
    EXPECT_EQ(info.diScreenLogic, QStringLiteral("earlier"));
}

TEST(DeviceInfoTest, TheAddressComesFromTheFirstUsableInterfaceByName)
{
    struct {
        const char* name;
        QList<TNetworkAdapter> adapters;
        const char* mac;
        const char* ip;
    } cases[] = {
        {"a tunnel without a hardware address comes first",
         {Adapter("eth0", "00:1A:2B:3C:4D:5E", {"192.168.1.20"}), Adapter("a-tun0", "", {"10.8.0.2"})},
         "00:1A:2B:3C:4D:5E", "192.168.1.20"},
        {"the loopback is passed over",
         {Adapter("lo", "", {"127.0.0.1"}, true, true), Adapter("wlan0", "02:00:00:AA:BB:CC", {"10.0.0.5", "fe80::1"})},
         "02:00:00:AA:BB:CC", "10.0.0.5"},
        {"an interface that is down is passed over",
         {Adapter("eth0", "00:00:00:00:00:01", {"192.168.1.2"}, false), Adapter("eth1", "00:1A:2B:3C:4D:5E", {"fe80::2"})},
         "00:1A:2B:3C:4D:5E", "fe80::2"},
        {"an interface without an address is passed over",
         {Adapter("br0", "00:00:00:00:00:02", {}), Adapter("eth0", "00:1A:2B:3C:4D:5E", {"192.168.1.20"})},
         "00:1A:2B:3C:4D:5E", "192.168.1.20"},
        {"name order, not list order",
         {Adapter("eth1", "00:00:00:00:00:11", {"192.168.1.11"}), Adapter("eth0", "00:00:00:00:00:10", {"192.168.1.10"})},
         "00:00:00:00:00:10", "192.168.1.10"},
        {"nothing usable", {Adapter("tun0", "", {"10.8.0.2"}), Adapter("lo", "", {"127.0.0.1"}, true, true)}, "", ""},
    };
    // Interfaces are taken in name order, passing over loopback, down, addressless and
    // hardware-addressless ones. The first one left gives its MAC and its first address, which may
    // be IPv6, as in the eth1 case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from stale text shows that both outputs are overwritten, with empty strings
        // when no interface qualifies.
        QString gotMac = QStringLiteral("stale");
        QString gotIp = QStringLiteral("stale");
        GetAddress(c.adapters, gotMac, gotIp);
        EXPECT_EQ(gotMac, QLatin1String(c.mac));
        EXPECT_EQ(gotIp, QLatin1String(c.ip));
    }
}

TEST(DeviceInfoTest, PlatformNameVersionAndArchitecture)
{
    struct {
        const char* arch;
        quint8 value;
        const char* name;
        bool intel;
    } cases[] = {{"x86_64", 1, "IntelX64", true},
                 {"i386", 0, "IntelX86", true},
                 {"arm", 2, "ARM32", false},
                 {"arm64", 3, "ARM64", false}};
    for (const auto& c : cases) {
        TFakeSource source;
        source.Arch = QLatin1String(c.arch);
        source.List = {Adapter("eth0", "00:1A:2B:3C:4D:5E", {"192.168.1.20"})};
        TmyDeviceInfo info;
        DescribeDevice(source, info);
        EXPECT_EQ(info.diPlatformT, 5);
        EXPECT_EQ(info.diPlatform, QStringLiteral("Linux"));
        // The version is the kernel's first two numbers, so 6.1.0-18-amd64 gives 6.1.
        EXPECT_EQ(info.diPlatformVer, QStringLiteral("6.1"));
        // The architecture codes are 1 for x86_64, 0 for i386, 2 for arm and 3 for arm64; only the
        // two Intel ones set diIsIntel.
        EXPECT_EQ(info.diArchitectureT, c.value);
        EXPECT_EQ(info.diArchitecture, QLatin1String(c.name));
        EXPECT_EQ(info.diIsIntel, c.intel);
        EXPECT_TRUE(info.diArchitecture2.isEmpty());
        EXPECT_EQ(info.diMobileOperator, QStringLiteral("unknown"));
        EXPECT_EQ(info.diDevice, QStringLiteral("PC-1"));
        EXPECT_EQ(info.diMacAddress, QStringLiteral("00:1A:2B:3C:4D:5E"));
        EXPECT_EQ(info.diIPAddress, QStringLiteral("192.168.1.20"));
        // This comes straight from UtcOffsetSeconds, which is 3600 in the fake.
        EXPECT_EQ(info.diTimeZone, 3600);
        EXPECT_EQ(info.diLang, QStringLiteral("en"));
    }
}

TEST(DeviceInfoTest, NoComputerNameIsAnErrorAndNothingAfterItIsGathered)
{
    TFakeSource source;
    source.Name.clear();
    source.List = {Adapter("eth0", "00:1A:2B:3C:4D:5E", {"192.168.1.20"})};
    TmyDeviceInfo info;
    try {
        DescribeDevice(source, info);
        FAIL() << "no error";
    } catch (const TDeviceInfoError& e) {
        EXPECT_STREQ(e.what(), "Computer name not detected");
    }
    // The platform is filled before the name is checked and the address and screen after, so the
    // throw leaves those two empty.
    EXPECT_EQ(info.diPlatform, QStringLiteral("Linux"));
    EXPECT_TRUE(info.diMacAddress.isEmpty());
    EXPECT_TRUE(info.diScreenLogic.isEmpty());
}

TEST(DeviceInfoTest, TheSystemsTimeZoneOffset)
{
    const QByteArray before = qgetenv("TZ");
    qputenv("TZ", "Etc/GMT-2"); // two hours east of UTC
    // tzset makes the C library read TZ again; without it the old zone would stay in effect.
    tzset();
    EXPECT_EQ(TSystemDeviceInfoSource().UtcOffsetSeconds(), 7200);
    // Etc/GMT+5 is five hours west of UTC, so the offset is negative: -5 x 3600 = -18000.
    qputenv("TZ", "Etc/GMT+5");
    tzset();
    EXPECT_EQ(TSystemDeviceInfoSource().UtcOffsetSeconds(), -18000);
    // A TZ that was unset is restored as unset, not as an empty value.
    if (before.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", before);
    tzset();
}

TEST(DeviceInfoTest, TheRunningSystemIsDescribed)
{
    // With the source cleared, DeviceInfoByPlatform describes the running machine into
    // PlatformDevice::DeviceInfo.
    SetDeviceInfoSource(nullptr);
    DeviceInfoByPlatform();
    char host[256] = {};
    // The buffer is zeroed and one byte is held back, so the name stays terminated even if
    // gethostname cuts it short.
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    EXPECT_EQ(PlatformDevice::DeviceInfo.diDevice, QString::fromLocal8Bit(host));
    EXPECT_EQ(PlatformDevice::DeviceInfo.diPlatformT, 5);
    EXPECT_FALSE(PlatformDevice::DeviceInfo.diPlatformVer.isEmpty());
    // A MAC, when the machine has a usable interface, is in the form WMI writes.
    if (!PlatformDevice::DeviceInfo.diMacAddress.isEmpty()) {
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^([0-9A-F]{2}:)+[0-9A-F]{2}$"))
                        .match(PlatformDevice::DeviceInfo.diMacAddress)
                        .hasMatch())
            << PlatformDevice::DeviceInfo.diMacAddress.toStdString();
    }
}
