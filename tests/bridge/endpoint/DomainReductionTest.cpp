#include "bridge/match/DomainReduction.h"

#include <QString>
#include <gtest/gtest.h>

using namespace qm;

TEST(DomainReductionTest, TrimDomenUrlTable)
{
    const QString second = QStringLiteral("acme") + QLatin1String(SecondLevelComEnding);
    const struct {
        QString Host;
        QString Site;
    } cases[] = {
        {"mail.example.com", "example.com"},
        {"example.com", "example.com"},
        {"shop.example.com.ua", "example.com.ua"}, // ".com.ua" before ".ua" and ".com"
        {"example.ua", "example.ua"},
        {"news.example.co.uk", "news.example.co.uk"}, // no ending of the table
        {"localhost", "localhost"},
        {"192.168.0.1", "192.168.0.1"},
        {"a.b.example.org", "example.org"},
        {"example.com:8080", "example.com:8080"},
        {"MAIL.EXAMPLE.COM", "MAIL.EXAMPLE.COM"}, // endings are compared case-sensitively
        {".com", ".com"},
        {"example..com", ".com"}, // the label before the ending is empty
        {QStringLiteral("x.acme") + QLatin1String(SecondLevelComEnding), second}, // one label more under that operator
        {second, second},
        {"portal.university.edu", "university.edu"},
        {"a.b.museum", "b.museum"},
        {"shop.example.travel", "example.travel"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TrimDomenUrl(c.Host), c.Site) << c.Host.toStdString();
}

TEST(DomainReductionTest, TheEndingsAreTriedLongestFirstWhereOneEndsAnother)
{
    ASSERT_EQ(DomenFirstLevel.size(), 24u);
    EXPECT_STREQ(DomenFirstLevel[0], ".com.ua");
    EXPECT_STREQ(DomenFirstLevel[1], SecondLevelComEnding);
    EXPECT_STREQ(DomenFirstLevel[2], ".ua");
    EXPECT_STREQ(DomenFirstLevel[7], ".com");
    EXPECT_STREQ(DomenFirstLevel[23], ".xxx");
    EXPECT_TRUE(QLatin1String(SecondLevelComEnding).endsWith(QLatin1String(".com")));
}

TEST(DomainReductionTest, SiteOfAddressTable)
{
    const struct {
        QString Address;
        QString Site;
    } cases[] = {
        {"https://www.example.org/login?next=/", "example.org"},
        {"HTTP://Accounts.Example.org/", "example.org"},
        {"  https://m.bank.com/  ", "bank.com"},
        {"https://bank.com.evil.org/", "evil.org"},
        {"https://k.co/", "k.co"},
        {"https://notbank.com/", "notbank.com"},
        {"bank.com", "bank.com"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SiteOfAddress(c.Address), c.Site) << c.Address.toStdString();
}
