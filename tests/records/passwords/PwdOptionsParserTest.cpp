/*
 * Checks TPwdOptionsParser, which turns a password options text of KEY=value; items into a
 * TPwdOptions structure and back. Parse resets the options to their defaults, reads each known key
 * and keeps the text. Store writes all fourteen items in a fixed order into the text that AsText
 * returns, and Refresh parses the kept text again. The tests cover round trips, a target password
 * that may hold semicolons, missing and bad values, logging and how the creation date is written.
 */
#include "QtText.h"
#include "TempHome.h"
#include "core/LogFile.h"
#include "records/passwords/PwdOptionsParser.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <gtest/gtest.h>

using namespace qm;

namespace {

// The target password runs from its key up to the closing "/BWIRE_TARGETPWD;" marker. Its value
// here is therefore "a;b=c;", with semicolons and an equals sign inside.
const QString kFull = QStringLiteral("USE_UPPER=0;USE_NUMB=0;USE_LOWER=1;USE_SYMB=0;USE_USERCASE=0;USE_AUTO_NEW=1;"
                                     "DAY_LIMIT=30;CHAR_CNT=12;DATE_CREATED=45853;BWIRE_TYPE=2;BWIRE_TARGETID=user;"
                                     "BWIRE_TARGETCLASS=field;BWIRE_TARGETPWD=a;b=c;/BWIRE_TARGETPWD;"
                                     "BWIRE_GETPWD_METOD=1;");

QString TodaysLog()
{
    // The log file for today's date, or an empty string if it cannot be opened.
    QFile f(LogFilePath(QDate::currentDate()));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

TEST(PwdOptionsParserTest, DefaultsAndTheFourteenItemsInOrder)
{
    TPwdOptionsParser parser;
    EXPECT_EQ(parser.Options(), TPwdOptions());
    // Until Store is called, the text is whatever was last parsed. Store writes every item,
    // defaults included, even an empty target password between its key and its marker.
    parser.Store();
    EXPECT_EQ(parser.AsText(),
              QStringLiteral("USE_UPPER=1;USE_NUMB=1;USE_LOWER=1;USE_SYMB=1;USE_USERCASE=1;USE_AUTO_NEW=0;"
                             "DAY_LIMIT=0;CHAR_CNT=6;DATE_CREATED=0;BWIRE_TYPE=0;BWIRE_TARGETID=;"
                             "BWIRE_TARGETCLASS=;BWIRE_TARGETPWD=/BWIRE_TARGETPWD;BWIRE_GETPWD_METOD=0;"));
}

TEST(PwdOptionsParserTest, EveryItemReadsAndTheTextRoundTrips)
{
    TPwdOptionsParser parser;
    EXPECT_TRUE(parser.Parse(kFull));
    const TPwdOptions& o = parser.Options();
    EXPECT_FALSE(o.UseUpper);
    EXPECT_FALSE(o.UseNumber);
    EXPECT_TRUE(o.UseLower);
    EXPECT_FALSE(o.UseSymbol);
    EXPECT_FALSE(o.UseUserCase);
    EXPECT_TRUE(o.AutoCreateNewOnExpired);
    EXPECT_EQ(o.DayLimit, 30);
    EXPECT_EQ(o.CharCount, 12);
    EXPECT_EQ(o.DateCreated, 45853.0);
    EXPECT_EQ(o.BrightwireType, 2);
    EXPECT_EQ(o.BrightwireTargetID, QStringLiteral("user"));
    EXPECT_EQ(o.BrightwireTargetClass, QStringLiteral("field"));
    EXPECT_EQ(o.BrightwireTargetPwd, QStringLiteral("a;b=c;"));
    EXPECT_EQ(o.BrightwireGetPwdMetode, gtpFromServer);
    parser.Store();
    EXPECT_EQ(parser.AsText(), kFull);
}

TEST(PwdOptionsParserTest, TargetPasswordMayHoldSemicolonsAndKeyLookalikes)
{
    const QString passwords[] = {QStringLiteral(";"), QStringLiteral("x;y;z"),
                                 QStringLiteral("BWIRE_GETPWD_METOD=0;DAY_LIMIT=7;USE_NUMB=0;"),
                                 QStringLiteral("=;=/BWIRE_TARGET")};
    for (const QString& pwd : passwords) {
        TPwdOptionsParser writer;
        writer.Options().BrightwireTargetPwd = pwd;
        writer.Options().BrightwireGetPwdMetode = gtpFromServer;
        writer.Options().DayLimit = 90;
        writer.Store();
        TPwdOptionsParser reader;
        // Each password, including ones that look like other keys or the end marker, must read
        // back into equal options and write the same text again.
        ASSERT_TRUE(reader.Parse(writer.AsText()));
        EXPECT_EQ(reader.Options(), writer.Options()) << S(pwd);
        reader.Store();
        EXPECT_EQ(reader.AsText(), writer.AsText()) << S(pwd);
    }
}

TEST(PwdOptionsParserTest, MissingKeysAndEmptyValuesKeepTheDefaults)
{
    const struct {
        const char* text;
        bool found;
    } cases[] = {
        {"", false},
        {"nothing known here", false},
        {"use_numb=0;", false},        // keys are case-sensitive
        {"USE_NUMB=;DAY_LIMIT=;", false},
        {"DAY_LIMIT=14", true},        // the last value runs to the end of the text
        {"CHAR_CNT=8;", true},
    };
    // Parse returns true only when it read a known key with a value. The kept text is the input
    // unchanged, since Store is not called.
    for (const auto& c : cases) {
        TPwdOptionsParser parser;
        EXPECT_EQ(parser.Parse(QString::fromLatin1(c.text)), c.found) << c.text;
        TPwdOptions expected;
        if (QLatin1String(c.text) == QLatin1String("DAY_LIMIT=14"))
            expected.DayLimit = 14;
        if (QLatin1String(c.text) == QLatin1String("CHAR_CNT=8;"))
            expected.CharCount = 8;
        EXPECT_EQ(parser.Options(), expected) << c.text;
        EXPECT_EQ(parser.AsText(), QString::fromLatin1(c.text));
    }
    // a boolean is true for "1" only
    TPwdOptionsParser parser;
    // Only "1" reads as true: "yes" and "2" leave the flags false, not at their default of true.
    parser.Parse(QStringLiteral("USE_NUMB=yes;USE_SYMB=2;USE_AUTO_NEW=1;"));
    EXPECT_FALSE(parser.Options().UseNumber);
    EXPECT_FALSE(parser.Options().UseSymbol);
    EXPECT_TRUE(parser.Options().AutoCreateNewOnExpired);
}

TEST(PwdOptionsParserTest, ParsingAgainStartsFromTheDefaults)
{
    TPwdOptionsParser parser;
    parser.Parse(kFull);
    // A second Parse starts from the defaults, so nothing from kFull remains.
    EXPECT_TRUE(parser.Parse(QStringLiteral("DAY_LIMIT=7;")));
    TPwdOptions expected;
    expected.DayLimit = 7;
    EXPECT_EQ(parser.Options(), expected);
    // Refresh drops this edit by parsing the kept text again.
    parser.Options().DayLimit = 1;
    parser.Refresh(); // reads the kept text again
    EXPECT_EQ(parser.Options().DayLimit, 7);
}

TEST(PwdOptionsParserTest, BadNumbersKeepTheirDefaultAndAreLoggedWithoutTheText)
{
    test::TTempHome home;
    const struct {
        const char* key;
        const char* value;
    } cases[] = {
        {"DAY_LIMIT", "thirty"}, {"CHAR_CNT", "12x"},          {"CHAR_CNT", "99999999999"},
        {"DATE_CREATED", "soon"}, {"DATE_CREATED", "1e300"},   {"DATE_CREATED", "nan"},
        {"BWIRE_TYPE", "1.5"},   {"BWIRE_GETPWD_METOD", "server"},
    };
    // The bad values include an integer overflow, a huge or non-finite date and a fraction where
    // an integer is wanted. Each one keeps its default while the rest of the text still reads, and
    // the log names only the key.
    for (const auto& c : cases) {
        TPwdOptionsParser parser;
        const QString text = QStringLiteral("USE_SYMB=0;%1=%2;").arg(QLatin1String(c.key), QLatin1String(c.value));
        EXPECT_TRUE(parser.Parse(text)) << c.key;
        TPwdOptions expected;
        expected.UseSymbol = false; // the rest of the text still reads
        EXPECT_EQ(parser.Options(), expected) << c.key << "=" << c.value;
        // The lines about this key, after their time stamp: a stamp such as "00:01.5" may hold the value's text.
        const QString message = QStringLiteral("the value of %1 is not a valid number").arg(QLatin1String(c.key));
        const QStringList lines = TodaysLog().split(QLatin1Char('\n')).filter(message);
        EXPECT_FALSE(lines.isEmpty()) << c.key;
        for (const QString& line : lines) {
            // Only the part after the "] " that ends the time stamp is searched, since the stamp's
            // digits could match a value.
            const QString afterStamp = line.mid(line.indexOf(QLatin1String("] ")) + 2);
            EXPECT_FALSE(afterStamp.contains(QLatin1String(c.value))) << c.value;
        }
    }
}

TEST(PwdOptionsParserTest, DateCreatedReadsWithAPointInAnyLocaleAndIsStoredRoundedHalfToEven)
{
    const QLocale before;
    // Parsing must accept a point whatever the default locale; the previous locale is put back at
    // the end.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); // "," is the locale's separator
    const struct {
        const char* text;
        double read;
        const char* stored;
    } cases[] = {
        {"45853.5", 45853.5, "45854"}, {"45852.5", 45852.5, "45852"}, {"45853.25", 45853.25, "45853"},
        {"45853.75", 45853.75, "45854"}, {"0.5", 0.5, "0"},           {"1.5", 1.5, "2"},
        {"-0.5", -0.5, "0"},             {"-1.5", -1.5, "-2"},        {"45853", 45853, "45853"},
    };
    for (const auto& c : cases) {
        TPwdOptionsParser parser;
        ASSERT_TRUE(parser.Parse(QStringLiteral("DATE_CREATED=%1;").arg(QLatin1String(c.text))));
        EXPECT_DOUBLE_EQ(parser.Options().DateCreated, c.read) << c.text;
        parser.Store();
        EXPECT_TRUE(parser.AsText().contains(QStringLiteral(";DATE_CREATED=%1;").arg(QLatin1String(c.stored))))
            << c.text << " -> " << S(parser.AsText());
    }
    QLocale::setDefault(before);
}
