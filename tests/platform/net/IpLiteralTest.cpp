#include "platform/net/IpLiteral.h"

#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

using namespace qm;

namespace {

// Inputs on which the helper must answer as QHostAddress does: whether it
// is an address, which kind, whether it is this machine, and its text.
const char* const SameAsQtInputs[] = {
    // IPv4, classic forms included
    "127.0.0.1", "127.255.255.254", "126.255.255.255", "128.0.0.1", "0.0.0.0", "255.255.255.255",
    "192.168.0.1", "10.0.0.1", "8.8.8.8", "127.1", "127.0.1", "127.65535", "127.16777215", "2130706433",
    "0x7f.0.0.1", "0X7F.0.0.1", "0x7f000001", "017.0.0.1", "0177.0.0.1", "0177.1", "00000177.0.0.1",
    "1.2.3.4", "01.02.03.04", "0.0.0.0", "0", "1", "4294967295", "4294967296", "0xffffffff", "0x100000000",
    "256.0.0.1", "1.256.0.0", "1.2.256.0", "1.2.3.256", "1.2.65536", "1.16777216", "127.0.0.1.", ".127.0.0.1",
    "127..0.1", "127.0.0.1.1", "1.2.3.4.5", "08.0.0.1", "09", "0x", "0x.1", "0xg", "1e2", "-1.0.0.1",
    "127.0.0.1a", "a127.0.0.1", "127.0.0.0x1", "127.0.0.01", "127.0.0.08",
    // IPv6
    "::1", "::", "::0", "0::1", "0:0:0:0:0:0:0:1", "0000:0000:0000:0000:0000:0000:0000:0001", "::2", "1::",
    "fe80::1", "FE80::1", "fe80:0:0:0:0:0:0:1", "2001:db8::1", "2001:DB8:0:0:1:0:0:1", "2001:db8:0:1:0:0:0:1",
    "2001:db8::1:0:0:1", "1:0:0:2:0:0:0:3", "1:0:0:2:0:0:3:4", "1:2:3:4:5:6:7:8", "1:2:3:4:5:6:7::", "::2:3:4:5:6:7:8",
    "1:2:3:4:5:6:7:8:9", "1:2:3:4:5:6:7", "1::2::3", ":::1", "1:::2", ":1::2", "1::2:", "12345::1", "g::1",
    "::ffff:127.0.0.1", "::ffff:7f00:1", "::FFFF:127.0.0.1", "::ffff:127.1.2.3", "::ffff:10.0.0.1",
    "::ffff:0.0.0.0", "::ffff:0.0.1.2", "::127.0.0.1", "::7f00:1", "::1.2.3.4", "::0.0.1.0", "::0.1.0.0",
    "::0.0.0.1", "::0.0.0.2", "0:0:0:0:0:ffff:127.0.0.1", "64:ff9b::127.0.0.1", "1:2:3:4:5:6:1.2.3.4",
    "::ffff:127.1", "::ffff:0x7f.0.0.1", "::ffff:017.0.0.1", "::ffff:127.0.0.01", "::ffff:1.2.3.4.5",
    "::ffff:256.0.0.1", "::ffff:1.2.3", "1.2.3.4::", "::ffff:1.2.3.4:5", "::1:2.3.4.5",
    // zones
    "fe80::1%eth0", "fe80::1%1", "::1%lo", "::1%", "fe80::1%eth0%eth1", "::ffff:127.0.0.1%x", "127.0.0.1%eth0",
    "%eth0", "fe80::1%",
    // brackets, ports, names, blanks
    "[::1]", "[127.0.0.1]", "[::1]:80", "127.0.0.1:80", "::1:80", "localhost", "example.com", "1.2.3.com",
    "", " ", "127.0.0.1 x", "x 127.0.0.1", "::1 x", "0x+1.0.0.1", "+::1",
};

// Forms QHostAddress read as an address that the helper does not: blanks
// and signs. libcurl hands such a host to the resolver as a name, so
// calling it this machine would let plain http or SMTP without TLS go
// wherever that name leads; a host taken from a web address never has
// them (QUrl writes the address without).
const char* const RefusedInputs[] = {
    " 127.0.0.1", "127.0.0.1 ", " 127.0.0.1 ", "\t::1\n", "127. 0.0.1", "1. 2.3.4", "::ffff:1.2.3. 4",
    "+127.0.0.1", "+1.0.0.1", "127.+1", "1.2.3.+4", "+0x7f.1", "12.+34.5.6", "::+1", "::ffff:+1.2.3.4",
    "127.0.0.1\xc2\xa0",
};

struct TQtAnswer {
    bool Null = true;
    TIpFamily Family = ipfNone;
    bool Loopback = false;
    QString Text;
};

TQtAnswer QtAnswer(const QString& input)
{
    const QHostAddress a(input);
    TQtAnswer out;
    out.Null = a.isNull();
    if (out.Null)
        return out;
    out.Family = a.protocol() == QAbstractSocket::IPv6Protocol ? ipfV6 : ipfV4;
    out.Loopback = a.isLoopback();
    out.Text = a.toString();
    return out;
}

} // namespace

TEST(IpLiteralTest, AnswersAsQHostAddressDid)
{
    for (const char* input : SameAsQtInputs) {
        const QString text = QString::fromLatin1(input);
        const TQtAnswer qt = QtAnswer(text);
        const TIpLiteral ours = ParseIpLiteral(text);
        SCOPED_TRACE(std::string("input '") + input + "'");
        EXPECT_EQ(ours.IsNull(), qt.Null);
        if (qt.Null || ours.IsNull())
            continue;
        EXPECT_EQ(ours.Family, qt.Family);
        EXPECT_EQ(ours.IsLoopback(), qt.Loopback);
        EXPECT_EQ(ours.ToString(), qt.Text);
    }
}

TEST(IpLiteralTest, BlanksAndSignsAreNoAddress)
{
    for (const char* input : RefusedInputs) {
        const QString text = QString::fromUtf8(input);
        SCOPED_TRACE(std::string("input '") + input + "'");
        EXPECT_FALSE(QHostAddress(text).isNull()); // what the program used to accept
        EXPECT_TRUE(ParseIpLiteral(text).IsNull());
        EXPECT_FALSE(ParseIpLiteral(text).IsLoopback());
    }
}

// Every pattern of zero and non-zero groups, plain and with the IPv4-mapped
// and IPv4-compatible prefixes: the same text as Qt's, which reads back to
// the same address.
TEST(IpLiteralTest, Ipv6TextAsQtWritesIt)
{
    const unsigned values[] = {0x1, 0xab, 0x7f00, 0xffff};
    for (unsigned mask = 0; mask < 256; ++mask) {
        for (unsigned value : values) {
            for (int prefix = 0; prefix < 3; ++prefix) {
                TIpLiteral ip;
                ip.Family = ipfV6;
                for (int g = 0; g < 8; ++g) {
                    const unsigned v = (mask >> g) & 1 ? value + unsigned(g) : 0;
                    ip.Bytes[2 * g] = quint8(v >> 8);
                    ip.Bytes[2 * g + 1] = quint8(v);
                }
                if (prefix > 0) {
                    for (int i = 0; i < 12; ++i)
                        ip.Bytes[i] = 0;
                    if (prefix == 1)
                        ip.Bytes[10] = ip.Bytes[11] = 0xff;
                }
                Q_IPV6ADDR raw;
                for (int i = 0; i < 16; ++i)
                    raw[i] = ip.Bytes[i];
                const QHostAddress qt(raw);
                SCOPED_TRACE(qt.toString().toStdString());
                EXPECT_EQ(ip.ToString(), qt.toString());
                EXPECT_EQ(ip.IsLoopback(), qt.isLoopback());
                const TIpLiteral back = ParseIpLiteral(ip.ToString());
                EXPECT_EQ(back.Family, ipfV6);
                EXPECT_EQ(back.Bytes, ip.Bytes);
            }
        }
    }
}
