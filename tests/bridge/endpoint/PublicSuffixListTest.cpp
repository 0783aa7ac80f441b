#include "bridge/match/DomainReduction.h"
#include "bridge/match/PublicSuffixList.h"
#include "core/LogFile.h"

#include "TempHome.h"

#include <QDate>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>

using namespace qm;

namespace {

QString TodaysLog()
{
    QFile f(LogFilePath(QDate::currentDate()));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

class PublicSuffixListTest : public qm::test::TTempHomeTest {};

// The library opened on first use answers as the list says.
TEST_F(PublicSuffixListTest, OpensLibpslOnFirstUse)
{
    const TPublicSuffixList& list = TPublicSuffixList::Instance();
    ASSERT_TRUE(list.IsLoaded());
    EXPECT_TRUE(list.IsPublicSuffix("co.uk"));
    EXPECT_TRUE(list.IsPublicSuffix("herokuapp.com"));
    EXPECT_FALSE(list.IsPublicSuffix("example.co.uk"));
    EXPECT_FALSE(list.IsPublicSuffix("intranet")); // the implicit "*" rule does not count
    EXPECT_EQ(list.RegistrableDomain("mail.example.co.uk"), QByteArray("example.co.uk"));
    EXPECT_TRUE(list.RegistrableDomain("co.uk").isNull());
}

// A library that is missing, or is not libpsl, gives no list: nothing is a
// suffix and nothing has a registrable domain.
TEST_F(PublicSuffixListTest, LibraryThatCannotServeGivesNoList)
{
    for (const char* name : {"libpsl-absent.so.0", "libc.so.6"}) {
        SCOPED_TRACE(name);
        const TPublicSuffixList list(name);
        EXPECT_FALSE(list.IsLoaded());
        EXPECT_FALSE(list.IsPublicSuffix("com"));
        EXPECT_TRUE(list.RegistrableDomain("mail.example.com").isNull());
    }
    EXPECT_TRUE(TodaysLog().contains(QStringLiteral("TPublicSuffixList: the Public Suffix List library cannot be loaded")));
    EXPECT_TRUE(TodaysLog().contains(QStringLiteral("lacks a function the program needs")));
}

// Without the list, site matching fails closed: a name gets no site (so no
// two addresses are the same site) rather than a guess; an IP address,
// which needs no list, is still a site of its own.
TEST_F(PublicSuffixListTest, WithoutTheListNoNameHasASite)
{
    if (!SetPublicSuffixLibraryName("libpsl-absent.so.0"))
        GTEST_SKIP() << "the list was opened by an earlier test in this process";
    const struct {
        const char* Address;
        const char* Site;
    } cases[] = {
        {"https://mail.example.com/", ""},
        {"https://example.com/", ""},
        {"http://localhost:8080/", ""},
        {"https://intranet/", ""},
        {"https://com/", ""},
        {"https://192.168.0.1/", "192.168.0.1"},
        {"https://[::1]:8443/", "[::1]:8443"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SiteOfAddress(QString::fromLatin1(c.Address)), QString::fromLatin1(c.Site)) << c.Address;
    EXPECT_FALSE(TPublicSuffixList::Instance().IsLoaded());
    EXPECT_TRUE(TodaysLog().contains(QStringLiteral("no address has a site")));
}
