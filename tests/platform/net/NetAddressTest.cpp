// An address is read once, by libcurl's URL API, and that reading is what
// the program both judges and asks. Each table compares the program's
// reading with libcurl's own reading of the same text, as libcurl's easy
// interface takes an address (a scheme guessed when none is given, any
// scheme, a user part allowed): where libcurl reads a user part the program
// refuses the address, and where the program takes it, libcurl reads the
// same scheme, host, port and zone.
#include "platform/net/NetAddress.h"
#include "tests/support/CurlReading.h"

#include <QString>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <cstring>
#include <string>

using namespace qm;
using test::CurlReads;
using test::TCurlReading;

namespace {

// The program's reading stands where libcurl's does; a user part libcurl
// reads is refused; a host libcurl reads as elsewhere is never this machine.
void ExpectSameAsCurl(const QByteArray& text, const TNetAddress& a)
{
    const TCurlReading c = CurlReads(text);
    if (c.HasUser()) {
        EXPECT_FALSE(a.IsValid()) << text.constData() << ": libcurl reads a user part, at " << c.Host;
    }
    if (!a.IsValid())
        return;
    ASSERT_TRUE(c.Ok || a.IsBracketed()) << text.constData();
    if (c.Ok) {
        EXPECT_EQ(a.Scheme().toStdString(), c.Scheme) << text.constData();
        EXPECT_EQ(a.Host().toStdString(), c.Host) << text.constData();
        EXPECT_EQ(std::to_string(a.Port()), c.Port) << text.constData();
        EXPECT_EQ(a.Zone().toStdString(), c.Zone) << text.constData();
    }
    // What libcurl is handed reads back the same.
    const TCurlReading asked = CurlReads(a.Text());
    ASSERT_TRUE(asked.Ok) << text.constData();
    EXPECT_EQ(asked.Host, a.Host().toStdString()) << text.constData();
    EXPECT_EQ(asked.Port, std::to_string(a.Port())) << text.constData();
    EXPECT_TRUE(asked.User.empty() && asked.Password.empty()) << text.constData();
}

} // namespace

TEST(NetAddressTest, AddressesAreReadAsLibcurlReadsThem)
{
    const struct {
        const char* Text;
        bool Valid;
        const char* Host; // as libcurl resolves it
        int Port;
        bool Loopback;
        bool Bracketed;
    } cases[] = {
        // user parts: libcurl asks the host after the "@"
        {"http://localhost:8081@10.9.0.2/", false, "", 0, false, false},
        {"http://localhost:8081@10.9.0.2:8081/x", false, "", 0, false, false},
        {"http://127.0.0.1@10.9.0.2/", false, "", 0, false, false},
        {"http://127.0.0.1\\@10.9.0.2/", false, "", 0, false, false},
        {"http://u:p@127.0.0.1/", false, "", 0, false, false},
        {"http://;auth=x@127.0.0.1/", false, "", 0, false, false},
        {"http://[localhost:8081@10.9.0.2]/", false, "", 0, false, false},
        {"http://[a@10.9.0.2]/", false, "", 0, false, false},
        // a "@" after the authority is no user part
        {"http://127.0.0.1#@10.9.0.2/", true, "127.0.0.1", 80, true, false},
        {"http://127.0.0.1?@10.9.0.2/", true, "127.0.0.1", 80, true, false},
        {"http://127.0.0.1/@10.9.0.2/", true, "127.0.0.1", 80, true, false},
        // ports
        {"http://127.0.0.1:/", true, "127.0.0.1", 80, true, false},
        {"https://127.0.0.1:/", true, "127.0.0.1", 443, true, false},
        {"http://127.0.0.1:080/", true, "127.0.0.1", 80, true, false},
        {"http://127.0.0.1:65535/", true, "127.0.0.1", 65535, true, false},
        {"http://127.0.0.1:0/", false, "", 0, false, false},
        {"http://127.0.0.1:65536/", false, "", 0, false, false},
        {"http://127.0.0.1:+80/", false, "", 0, false, false},
        {"http://127.0.0.1:-1/", false, "", 0, false, false},
        {"http://127.0.0.1:8080:90/", false, "", 0, false, false},
        {"http://127.0.0.1:99999999999999999999/", false, "", 0, false, false},
        {"http://[::1]x/", false, "", 0, false, false},
        // IPv6 and zones
        {"https://[::1]:8443/a/b", true, "::1", 8443, true, true},
        {"http://[0:0:0:0:0:0:0:1]/", true, "::1", 80, true, true},
        {"http://[::1%25lo]:8080/", true, "::1", 8080, true, true},
        {"http://[::ffff:127.0.0.1]/", true, "::ffff:127.0.0.1", 80, true, true},
        {"http://[::127.0.0.1]/", true, "::127.0.0.1", 80, false, true},
        {"http://[::ffff:10.0.0.1]/", true, "::ffff:10.0.0.1", 80, false, true},
        {"http://[fe80::1%25eth0]/", true, "fe80::1", 80, false, true},
        {"http://[::]/", true, "::", 80, false, true},
        // IPv4 forms libcurl writes as dotted decimal
        {"http://127.1/", true, "127.0.0.1", 80, true, false},
        {"http://0x7f.1/", true, "127.0.0.1", 80, true, false},
        {"http://0177.0.0.1/", true, "127.0.0.1", 80, true, false},
        {"http://2130706433/", true, "127.0.0.1", 80, true, false},
        {"http://0x7f000001/", true, "127.0.0.1", 80, true, false},
        {"http://%31%32%37.0.0.1/", true, "127.0.0.1", 80, true, false},
        {"http://0/", true, "0.0.0.0", 80, false, false},
        // a host libcurl decodes into one it reads otherwise once written out
        // ("06", then 0.0.0.6), or into bytes that are no text
        {"http://%306/", false, "", 0, false, false},
        {"http:/%306", false, "", 0, false, false},
        {"http://a%bbb/", false, "", 0, false, false},
        {"http://128.0.0.1/", true, "128.0.0.1", 80, false, false},
        // names: only "localhost" itself is this machine
        {"http://localhost/", true, "localhost", 80, true, false},
        {"http://LOCALHOST:8080/a", true, "LOCALHOST", 8080, true, false},
        {"http://localhost./", true, "localhost.", 80, false, false},
        {"http://127.0.0.1./", true, "127.0.0.1.", 80, false, false},
        {"http://x.localhost/", true, "x.localhost", 80, false, false},
        {"http://127.0.0.1.example.com/", true, "127.0.0.1.example.com", 80, false, false},
        {"http://1.2.3.4.5/", true, "1.2.3.4.5", 80, false, false},
        // the program's bracketed names: IPv6 addresses of the name
        {"https://[content.example]/QMPartners/", true, "content.example", 443, false, true},
        {"http://[localhost]:8080/x", true, "localhost", 8080, true, true},
        {"http://[127.0.0.1]/", true, "127.0.0.1", 80, true, true},
        {"http://[127.1]/", false, "", 0, false, false}, // libcurl would ask another host than the one named
        {"http://[]/", false, "", 0, false, false},
        // what libcurl cannot read, or reads only by guessing
        {"HTTP://127.0.0.1/", true, "127.0.0.1", 80, true, false},
        {"http:\\\\127.0.0.1\\x", false, "", 0, false, false},
        {"http://127.0.0.1 /", false, "", 0, false, false},
        {"http:// 127.0.0.1/", false, "", 0, false, false},
        {" http://127.0.0.1/", false, "", 0, false, false},
        {"http://127.0.0.1\t/", false, "", 0, false, false},
        {"http://127.0.0.1\r\n/", false, "", 0, false, false},
        {"http://+127.0.0.1/", false, "", 0, false, false},
        {"http://127.0.0.1%00/", false, "", 0, false, false},
        {"127.0.0.1/x", false, "", 0, false, false},
        {"localhost:8081@10.9.0.2", false, "", 0, false, false},
        {"http:///x", true, "x", 80, false, false},          // libcurl's leniency stands:
        {"http:/127.0.0.1/", true, "127.0.0.1", 80, true, false}, // the host is the one it asks
        {"", false, "", 0, false, false},
    };
    for (const auto& c : cases) {
        const QByteArray text(c.Text);
        const TNetAddress a = TNetAddress::Read(QString::fromUtf8(text));
        EXPECT_EQ(a.IsValid(), c.Valid) << c.Text << ": " << a.Error().toStdString();
        if (a.IsValid()) {
            EXPECT_EQ(a.Host(), QString::fromUtf8(c.Host)) << c.Text;
            EXPECT_EQ(a.Port(), c.Port) << c.Text;
            EXPECT_EQ(a.IsLoopback(), c.Loopback) << c.Text;
            EXPECT_EQ(a.IsBracketed(), c.Bracketed) << c.Text;
            EXPECT_FALSE(a.Error().isEmpty() && a.Text().isEmpty()) << c.Text;
        } else {
            EXPECT_FALSE(a.Error().isEmpty()) << c.Text;
        }
        ExpectSameAsCurl(text, a);
    }
    EXPECT_TRUE(TNetAddress::Read(QStringLiteral("http://localhost:8081@10.9.0.2/")).NamesUser());
    EXPECT_FALSE(TNetAddress::Read(QStringLiteral("http://localhost:8081/")).NamesUser());
    // A NUL would end libcurl's reading before the end of what was judged.
    const QByteArray withNul("http://127.0.0.1\0@10.9.0.2/", 27);
    EXPECT_FALSE(TNetAddress::Read(QString::fromUtf8(withNul)).IsValid());
}

TEST(NetAddressTest, AHostAndPortAreAHostAndAPortAndNothingElse)
{
    const struct {
        const char* Scheme;
        const char* Host;
        int Port;
        bool Valid;
        const char* ReadHost;
        bool Loopback;
    } cases[] = {
        {"http", "127.0.0.1", 80, true, "127.0.0.1", true},
        {"smtp", "localhost", 26, true, "localhost", true},
        {"smtp", "mail.example.org", 26, true, "mail.example.org", false},
        {"smtp", "::1", 26, true, "::1", true},
        {"smtp", "[::1]", 26, true, "::1", true},
        {"smtp", "fe80::1%eth0", 26, true, "fe80::1", false},
        {"http", "0x7f.1", 80, true, "127.0.0.1", true},
        {"http", "2130706433", 80, true, "127.0.0.1", true},
        {"smtp", "localhost:25@10.9.0.2", 26, false, "", false},
        {"smtp", "localhost@10.9.0.2", 26, false, "", false},
        {"http", "127.0.0.1:80", 80, false, "", false},
        {"http", "127.0.0.1/x", 80, false, "", false},
        {"http", "127.0.0.1#x", 80, false, "", false},
        {"http", "127.0.0.1?x", 80, false, "", false},
        {"http", "127.0.0.1 ", 80, false, "", false},
        {"http", "a b", 80, false, "", false},
        {"http", "", 80, false, "", false},
        {"http", "127.0.0.1", 0, false, "", false},
        {"http", "127.0.0.1", 65536, false, "", false},
        {"http", "127.0.0.1", -80, false, "", false},
    };
    for (const auto& c : cases) {
        const TNetAddress a =
            TNetAddress::FromHostPort(QString::fromLatin1(c.Scheme), QString::fromLatin1(c.Host), c.Port);
        EXPECT_EQ(a.IsValid(), c.Valid) << c.Host << ": " << a.Error().toStdString();
        if (!a.IsValid())
            continue;
        EXPECT_EQ(a.Host(), QString::fromLatin1(c.ReadHost)) << c.Host;
        EXPECT_EQ(a.Port(), c.Port) << c.Host;
        EXPECT_EQ(a.IsLoopback(), c.Loopback) << c.Host;
        EXPECT_TRUE(a.IsRoot()) << c.Host;
        const TCurlReading asked = CurlReads(a.Text());
        EXPECT_EQ(asked.Host, std::string(c.ReadHost)) << c.Host;
        EXPECT_TRUE(asked.User.empty()) << c.Host;
    }
}

TEST(NetAddressTest, OnlyLoopbackSocketAddressesAreThisMachine)
{
    const struct {
        const char* Address;
        bool Loopback;
    } cases[] = {
        {"127.0.0.1", true},  {"127.255.255.254", true}, {"126.255.255.255", false}, {"128.0.0.1", false},
        {"0.0.0.0", false},   {"10.9.0.2", false},       {"::1", true},              {"::", false},
        {"::2", false},       {"::ffff:127.0.0.1", true}, {"::ffff:10.9.0.2", false}, {"::127.0.0.1", false},
        {"fe80::1", false},
    };
    for (const auto& c : cases) {
        sockaddr_in v4{};
        sockaddr_in6 v6{};
        if (inet_pton(AF_INET, c.Address, &v4.sin_addr) == 1) {
            v4.sin_family = AF_INET;
            EXPECT_EQ(IsLoopbackSocketAddress(reinterpret_cast<const sockaddr*>(&v4), sizeof v4), c.Loopback) << c.Address;
            EXPECT_FALSE(IsLoopbackSocketAddress(reinterpret_cast<const sockaddr*>(&v4), sizeof v4 - 1)) << c.Address;
        } else {
            ASSERT_EQ(inet_pton(AF_INET6, c.Address, &v6.sin6_addr), 1) << c.Address;
            v6.sin6_family = AF_INET6;
            EXPECT_EQ(IsLoopbackSocketAddress(reinterpret_cast<const sockaddr*>(&v6), sizeof v6), c.Loopback) << c.Address;
            EXPECT_FALSE(IsLoopbackSocketAddress(reinterpret_cast<const sockaddr*>(&v6), sizeof v6 - 1)) << c.Address;
        }
        // The same verdict on the text libcurl resolves.
        EXPECT_EQ(IsLoopbackHostText(QByteArray(c.Address)), c.Loopback) << c.Address;
    }
    EXPECT_FALSE(IsLoopbackSocketAddress(nullptr, 0));
}
