/*
 * Pins the exporter's CSV, TXT, HTML and XML output byte for byte, then checks that stock parsers
 * read awkward values back as plain values. It also checks archive entry names, encryption and
 * file mode, cleanup after a failed write, and what an empty vault gives. SetUp puts the groups'
 * positions in a different order from their ids, AddFixtureRows adds a row without a script and
 * two destinations, and Run exports through a fixed clock. Expected text is assembled from Lines,
 * Personal, CsvRow and CsvOp and compared after Cp1252 encoding, except XML, which is compared as
 * UTF-8.
 */
#include "tests/exchange/destinations/DestinationsFixture.h"
#include "core/AppPaths.h"
#include "exchange/exports/DestinationExport.h"

#include <QDirIterator>
#include <sys/stat.h>

using namespace qm;
using namespace qm::test;

namespace {

const QDateTime kAt(QDate(2025, 7, 15), QTime(9, 30, 0));
// The stamp spells kAt as two-digit year, month, day, hour, minute and second, which is how export
// file and entry names are formed.
const QString kStamp = QStringLiteral("250715093000");

// Every line, the last included, ends in CRLF, and an empty string in the list yields a blank
// line.
QString Lines(const QStringList& lines) { return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"); }

// The thirteen personal labels come in a fixed order, each wrapped in sep and end, and only First
// Name gets a value; Personal("Ann", "", ";") starts "Email:;First Name:Ann;Last Name:;".
QString Personal(const QString& firstName, const QString& sep, const QString& end)
{
    QString out;
    for (const char* label : {"Email:", "First Name:", "Last Name:", "Middle Name:", "Address:", "City:", "State:",
                              "Zip:", "PO Box:", "PO Box City:", "PO Box State:", "PO Box Zip:", "Tel:"}) {
        const QString l = QString::fromLatin1(label);
        out += sep + l + (l == QLatin1String("First Name:") ? firstName : QString()) + end;
    }
    return out;
}

class ExportTest : public DestinationsFixture {
protected:
    void SetUp() override
    {
        DestinationsFixture::SetUp();
        // Groups listed in another order than their identities.
        Db().Exec(QStringLiteral("UPDATE GROUPS SET POS = 20 - ID"));
        Db().Exec(QStringLiteral("UPDATE GROUPS SET NAME = 'Work' WHERE ID = 1"));
        Db().Exec(QStringLiteral("UPDATE GROUPS SET NAME = 'Home' WHERE ID = 2"));
    }
    // Three rows: one without a script (first in order), Alpha at position
    // 0 and Beta at position 3.
    void AddFixtureRows()
    {
        // Aaa has an empty script and appears in no golden output, so Written counts only Alpha
        // and Beta.
        Db().Exec(QStringLiteral("INSERT INTO RECORDS (NAME, GROUPID, POS, COMMANDTEXT) VALUES ('Aaa', 1, 0, '')"));
        AddDestination(QStringLiteral("Alpha"), 1, 0,
                       MakeScript({.UnickID = QStringLiteral("UA"),
                                   .Url = QStringLiteral("https://alpha.example/login"),
                                   .UrlMobi = QStringLiteral("https://m.alpha.example"),
                                   .User = QStringLiteral("al"),
                                   .Password = QStringLiteral("pw1"),
                                   .FirstName = QStringLiteral("Ann")}),
                       QStringLiteral("UA"), QStringLiteral("note"));
        AddDestination(QStringLiteral("Beta"), 2, 3,
                       MakeScript({.UnickID = QStringLiteral("UB"),
                                   .Email = QStringLiteral("b@x.example"),
                                   .Tel = QStringLiteral("555"),
                                   .Custom = QStringLiteral("cust")}),
                       QStringLiteral("UB"));
    }
    TDestinationExport::TResult Run(TExportSettings settings)
    {
        TDestinationExport exporter(Db(), [] { return kAt; });
        return exporter.Export(settings);
    }
    static QByteArray Read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QString TextFolder() const { return AppPaths::DataSubFolder(QStringLiteral("QMText")); }
};

// The euro sign maps to byte 0x80 and every other character to its low byte, which matches cp1252
// for the Latin-1 text these tests use; U+00FC becomes 0xFC.
QByteArray Cp1252(const QString& text)
{
    QByteArray out;
    for (const QChar c : text)
        out += c.unicode() == 0x20AC ? '\x80' : char(c.unicode());
    return out;
}

// A CSV row is the head fields, the thirteen personal fields each ended by ";", the step triples,
// and CRLF.
QString CsvRow(const QString& head, const QString& firstName, const QStringList& ops)
{
    QString out = head + Personal(firstName, QString(), QStringLiteral(";"));
    for (const QString& op : ops)
        out += op;
    return out + QStringLiteral("\r\n");
}
QString CsvOp(const char* word, const char* display, const QString& value)
{
    return QStringLiteral("Operation name:%1;Display name:%2;Value:%3;")
        .arg(QString::fromLatin1(word), QString::fromLatin1(display), value);
}

TEST_F(ExportTest, CsvGoldenBytesMaskedOrNotAndByUrlMethod)
{
    AddFixtureRows();
    const QString ph = QStringLiteral("Tryouts9087");
    const struct {
        const char* what;
        bool icd;
        int method;
        QString url, user, pass, mail, tel, custom;
    } cases[] = {
        {"clear, both addresses", true, 2, "https://alpha.example/login", "al", "pw1", "b@x.example", "555", "cust"},
        {"clear, desktop", true, 0, "https://alpha.example/login", "al", "pw1", "b@x.example", "555", "cust"},
        {"clear, mobile", true, 1, "", "al", "pw1", "b@x.example", "555", "cust"},
        {"masked", false, 0, ph, ph, ph, ph, ph, ph},
        {"masked, mobile", false, 1, ph, ph, ph, ph, ph, ph},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = Run({iemCVS, -1, c.method, c.icd});
        ASSERT_TRUE(result.Ok) << result.Error.toStdString();
        // CSV files go to the QMText data folder under the stamp.
        EXPECT_EQ(result.Path, TextFolder() + QStringLiteral("/") + kStamp + QStringLiteral(".csv"));
        EXPECT_EQ(result.Written, 2);
        const QString expected =
            CsvRow(QStringLiteral("NameAlpha;Group:Work;Pos:0;Notes:note;"), QStringLiteral("Ann"),
                   {CsvOp("WEBURL", "Web shortcut", c.url), CsvOp("USERNAME", "User Name", c.user),
                    CsvOp("PASSWORD", "Password", c.pass)})
            + CsvRow(QStringLiteral("NameBeta;Group:Home;Pos:3;Notes:;"), QString(),
                     {CsvOp("EMAILNAME", "Email", c.mail), CsvOp("TELPHONE", "Tel", c.tel),
                      CsvOp("SENDTEXT", "Custom Field", c.custom)});
        EXPECT_EQ(Read(result.Path), Cp1252(expected));
    }
}

TEST_F(ExportTest, TxtGoldenBytesKeepBothAddressesAndMaskWithoutCriticalData)
{
    AddFixtureRows();
    for (const bool icd : {true, false}) {
        SCOPED_TRACE(icd ? "clear" : "masked");
        const QString ph = QStringLiteral("Tryouts9087");
        const auto v = [&](const char* clear) { return icd ? QString::fromLatin1(clear) : ph; };
        const auto result = Run({iemTXT, -1, 1, icd}); // the URL method does not reach TXT
        ASSERT_TRUE(result.Ok);
        // In TXT, Alpha has no Pos line because its position is 0, step lines use "Label:  value"
        // with two spaces, and each record ends with a blank line.
        const QString expected =
            Lines({QStringLiteral("Alpha"), QStringLiteral("Group:Work"), QStringLiteral("Notes:note")})
            + Personal(QStringLiteral("Ann"), QString(), QStringLiteral("\r\n"))
            + Lines({QStringLiteral("Web shortcut:  ") + v("https://alpha.example/login"),
                     QStringLiteral("User Name:  ") + v("al"), QStringLiteral("Password:  ") + v("pw1"), QString()})
            + Lines({QStringLiteral("Beta"), QStringLiteral("Group:Home"), QStringLiteral("Pos:3"), QStringLiteral("Notes:")})
            + Personal(QString(), QString(), QStringLiteral("\r\n"))
            + Lines({QStringLiteral("Email:  ") + v("b@x.example"), QStringLiteral("Custom Field:  ") + v("cust"),
                     QString()});
        EXPECT_EQ(Read(result.Path), Cp1252(expected));
    }
}

TEST_F(ExportTest, HtmlGoldenBytesHaveOneHeaderWhenTheFirstRowIsSkipped)
{
    AddFixtureRows();
    // Aaa is skipped, yet the titles are numbered 2 and 3, and the document header appears once.
    const auto result = Run({iemHTML, -1, 2, true});
    ASSERT_TRUE(result.Ok);
    const auto title = [](const QString& n, const QString& name) {
        // Clicking a title switches its content div between shown and hidden.
        return QStringLiteral("<div id='div%1' onclick=\"var el=document.getElementById('div%1_content').style; if "
                              "(el.display=='block') el.display='none'; else el.display='block';\"> \r\n%1) %2</div> "
                              "\r\n<div id=\"div%1_content\" style=\"display:none;\">\r\n\r\n")
            .arg(n, name);
    };
    const auto items = [](const QStringList& pairs) {
        QString out;
        for (const QString& p : pairs)
            out += QStringLiteral("<ul>") + p + QStringLiteral("</ul>\r\n");
        return out;
    };
    const auto personal = [](const QString& first) {
        return Personal(first, QStringLiteral("<ul>"), QStringLiteral("</ul>\r\n"));
    };
    const QString expected =
        QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" "
                       "\"http://www.w3.org/TR/html4/loose.dtd\">\r\n<html>\r\n<head>\r\n"
                       "  <title> Quillmere HTML Page </title>\r\n"
                       "  <meta name=\"Author\" content=\"Quillmere\">\r\n"
                       "  <meta name=\"Description\" content=\"Quillmere HTML Page\">\r\n"
                       "  <style type=\"text/css\" title=\"\">\r\n        div {cursor:pointer};\r\n  </style>\r\n"
                       "</head>\r\n<body>\r\n")
        + title(QStringLiteral("2"), QStringLiteral("Alpha"))
        + items({QStringLiteral("Group:Work"), QStringLiteral("Pos:0"), QStringLiteral("Notes:note")})
        + personal(QStringLiteral("Ann"))
        + items({QStringLiteral("Operation name:WEBURL"), QStringLiteral("Display name:Web shortcut"),
                 QStringLiteral("Value:https://alpha.example/login"), QStringLiteral("Operation name:USERNAME"),
                 QStringLiteral("Display name:User Name"), QStringLiteral("Value:al"),
                 QStringLiteral("Operation name:PASSWORD"), QStringLiteral("Display name:Password"),
                 QStringLiteral("Value:pw1")})
        + QStringLiteral("</div>\r\n") + title(QStringLiteral("3"), QStringLiteral("Beta"))
        + items({QStringLiteral("Group:Home"), QStringLiteral("Pos:3"), QStringLiteral("Notes:")}) + personal(QString())
        + items({QStringLiteral("Operation name:EMAILNAME"), QStringLiteral("Display name:Email"),
                 QStringLiteral("Value:b@x.example"), QStringLiteral("Operation name:TELPHONE"),
                 QStringLiteral("Display name:Tel"), QStringLiteral("Value:555"),
                 QStringLiteral("Operation name:SENDTEXT"), QStringLiteral("Display name:Custom Field"),
                 QStringLiteral("Value:cust")})
        + QStringLiteral("</div>\r\n</body>\r\n</html>");
    EXPECT_EQ(Read(result.Path), Cp1252(expected));
}

TEST_F(ExportTest, XmlGoldenBytesAreUtf8WithoutSignature)
{
    AddFixtureRows();
    // A u-umlaut and a euro sign in the group name show that XML is written as UTF-8; toUtf8 adds
    // no byte order mark, so none may appear in the file.
    Db().Exec(QStringLiteral("UPDATE GROUPS SET NAME = 'M\u00fcnchen \u20ac' WHERE ID = 2"));
    // Group 2 holds only Beta, and masked mode replaces each step value with the mask word.
    const auto result = Run({iemXML, 2, 0, false}); // one group, masked
    ASSERT_TRUE(result.Ok);
    const QString six(6, QLatin1Char(' '));
    const QString twelve(12, QLatin1Char(' '));
    const auto e = [](const QString& indent, const char* name, const QString& value) {
        return indent + QStringLiteral("<%1>%2</%1>\r\n").arg(QString::fromLatin1(name), value);
    };
    QString expected = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<items>\r\n<item>\r\n")
        + e(six, "name", QStringLiteral("Beta")) + e(six, "group", QStringLiteral("M\u00fcnchen \u20ac"))
        + e(six, "pos", QStringLiteral("3")) + e(six, "notes", QString());
    for (const char* el : {"mail", "first_name", "last_name", "middle_name", "address", "city", "state", "zip", "po_box",
                           "po_box_city", "po_box_state", "po_box_zip", "tel"})
        expected += e(six, el, QString());
    for (const auto& [word, display] : {std::pair{"EMAILNAME", "Email"}, std::pair{"TELPHONE", "Tel"},
                                        std::pair{"SENDTEXT", "Custom Field"}}) {
        expected += six + QStringLiteral("<script>\r\n") + e(twelve, "operation_name", QString::fromLatin1(word))
            + e(twelve, "display_name", QString::fromLatin1(display))
            + e(twelve, "value", QStringLiteral("Tryouts9087")) + six + QStringLiteral("</script>\r\n");
    }
    expected += QStringLiteral("</item>\r\n</items>");
    EXPECT_EQ(Read(result.Path), expected.toUtf8());
}

TEST_F(ExportTest, HostileValuesStayValuesForTheStockParsers)
{
    // The name carries the CSV delimiter, a quote and a CRLF, the custom value carries markup, and
    // the password carries the CDATA end marker with & and <.
    const QString name = QStringLiteral("a;b\"c\r\nd");
    const QString value = QStringLiteral("<script>x</script>&");
    const QString password = QStringLiteral("]]>&<");
    AddDestination(name, 1, 2,
                   MakeScript({.Url = QStringLiteral("https://h.example/?a=1&b='2'"), .Password = password,
                               .Custom = value}),
                   QStringLiteral("UH"), QStringLiteral("x\x01y"));
    AddDestination(QStringLiteral("Plain"), 1, 3, MakeScript({.User = QStringLiteral("p")}), QStringLiteral("UP"));

    // All three formats export the same two destinations with critical data, so the clear values
    // can be read back.
    const auto csv = Run({iemCVS, -1, 2, true});
    const auto xml = Run({iemXML, -1, 2, true});
    const auto html = Run({iemHTML, -1, 2, true});
    ASSERT_TRUE(csv.Ok && xml.Ok && html.Ok);

    int code = -1;
    const QByteArray csvOut = RunTool(
        QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import csv,sys,json\n"
                        "rows=list(csv.reader(open(sys.argv[1],encoding='cp1252',newline=''),delimiter=';'))\n"
                        "print(json.dumps([len(rows)]+[len(r) for r in rows]+rows[0][:1]+rows[0][-4:]))"),
         csv.Path},
        &code);
    EXPECT_EQ(code, 0) << csvOut.toStdString();
    // Two rows; 4 + 13 + 3 per listed step fields and the empty one after the last ";".
    EXPECT_EQ(QString::fromUtf8(csvOut).trimmed(),
              QStringLiteral("[2, 27, 21, \"Namea;b\\\"c\\r\\nd\", \"Operation name:SENDTEXT\", "
                             "\"Display name:Custom Field\", \"Value:<script>x</script>&\", \"\"]"));

    const QByteArray xmlOut = RunTool(
        QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sys,json,xml.etree.ElementTree as ET\n"
                        "it=ET.parse(sys.argv[1]).getroot().find('item')\n"
                        "print(json.dumps([it.findtext('name'),it.findtext('notes')]+"
                        "[s.findtext('value') for s in it.findall('script')]))"),
         xml.Path},
        &code);
    EXPECT_EQ(code, 0) << xmlOut.toStdString();
    // The control character in the notes is dropped, so "x\x01y" reads back as "xy".
    EXPECT_EQ(QString::fromUtf8(xmlOut).trimmed(),
              QStringLiteral("[\"a;b\\\"c\\r\\nd\", \"xy\", \"https://h.example/?a=1&b='2'\", \"]]>&<\", "
                             "\"<script>x</script>&\"]"));

    const QByteArray htmlOut = RunTool(
        QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sys\nfrom html.parser import HTMLParser\n"
                        "class P(HTMLParser):\n"
                        "  def __init__(s):\n    super().__init__(); s.tags=[]; s.data=''\n"
                        "  def handle_starttag(s,t,a): s.tags.append(t)\n"
                        "  def handle_data(s,d): s.data+=d\n"
                        "p=P(); p.feed(open(sys.argv[1],encoding='cp1252',newline='').read())\n"
                        "print(p.tags.count('script'), p.tags.count('html'), '<script>x</script>&' in p.data, "
                        "']]>&<' in p.data)"),
         html.Path},
        &code);
    EXPECT_EQ(code, 0) << htmlOut.toStdString();
    // The page holds no script element and one html element, and both hostile values survive as
    // text data.
    EXPECT_EQ(QString::fromUtf8(htmlOut).trimmed(), QStringLiteral("0 1 True True"));

    // Values without special characters come out as they are.
    EXPECT_TRUE(Read(csv.Path).contains("NamePlain;Group:Work;Pos:3;"));
    EXPECT_TRUE(Read(xml.Path).contains("<name>Plain</name>"));
}

TEST_F(ExportTest, ArchiveEntriesAreUniqueFoldedAndReadByTheStockTool)
{
    // Two destinations share a name with / and :, and the third has a Cyrillic name, which
    // exercises name folding and duplicate numbering.
    AddDestination(QStringLiteral("a/b:c"), 1, 1,
                   MakeScript({.Url = QStringLiteral("https://a.example"), .UrlMobi = QStringLiteral("https://m.a.example"),
                               .User = QStringLiteral("u"), .Password = QStringLiteral("p")}),
                   QStringLiteral("U1"));
    AddDestination(QStringLiteral("a/b:c"), 1, 2, MakeScript({.User = QStringLiteral("v")}), QStringLiteral("U2"));
    AddDestination(QStringLiteral("\u041f\u0440\u0438"), 1, 3, MakeScript({.User = QStringLiteral("w")}),
                   QStringLiteral("U3"));
    const auto result = Run({iemQMB, -1, 0, false});
    ASSERT_TRUE(result.Ok) << result.Error.toStdString();
    // Archives go to the QMPath data folder under the stamp with a .qmb extension.
    EXPECT_EQ(result.Path, AppPaths::DataSubFolder(QStringLiteral("QMPath")) + QStringLiteral("/") + kStamp
                               + QStringLiteral(".qmb"));
    EXPECT_EQ(result.Written, 3);

    int code = -1;
    const QString listing = QString::fromUtf8(RunTool(QStringLiteral("zipinfo"), {result.Path}, &code));
    EXPECT_EQ(code, 0);
    const QString folded = QStringLiteral("Pwo"); // 0x41F, 0x440, 0x438 modulo 52: 15, 48, 40
    // Both / and : become _, the stamp follows a double underscore, and the second entry with the
    // same name gets _2.
    for (const QString& entry : {QStringLiteral("a_b_c__250715093000.qid"), QStringLiteral("a_b_c__250715093000_2.qid"),
                                 folded + QStringLiteral("__250715093000.qid")}) {
        EXPECT_TRUE(listing.contains(entry)) << entry.toStdString() << "\n" << listing.toStdString();
    }
    EXPECT_TRUE(listing.contains(QStringLiteral(" stor "))) << listing.toStdString(); // stored, not deflated
    EXPECT_FALSE(listing.contains(QStringLiteral(" defN ")));

    const QByteArray first = RunTool(QStringLiteral("unzip"),
                                     {QStringLiteral("-p"), QStringLiteral("-P"),
                                      AppSettings::DestinationArchivePassword(), result.Path,
                                      QStringLiteral("a_b_c__250715093000.qid")},
                                     &code);
    EXPECT_EQ(code, 0);
    // The first entry decodes back to the original name, and its script keeps group and position
    // in the service info.
    TDestinationFileContent content;
    ASSERT_TRUE(DecodeDestinationFile(first, content));
    EXPECT_EQ(content.Name, QStringLiteral("a/b:c"));
    TScriptParser parser;
    parser.ParseOperationsText(content.Script);
    EXPECT_EQ(parser.GetServiceInfo()->GetGroupID(), QStringLiteral("1"));
    EXPECT_EQ(parser.GetServiceInfo()->GetPos(), QStringLiteral("1"));
    EXPECT_EQ(parser.GetFirstOperationByName(QStringLiteral("WEBURL"), true)->GetValue(), QStringLiteral("https://a.example"));
    // Method 0 keeps the desktop URL but empties the mobile one, and masked mode replaces the user
    // name and password.
    EXPECT_EQ(parser.GetFirstOperationByName(QStringLiteral("WEBURLMOBI"), true)->GetValue(), QString());
    EXPECT_EQ(parser.GetFirstOperationByName(QStringLiteral("USERNAME"), true)->GetValue(), QStringLiteral("Tryouts9087"));
    EXPECT_EQ(parser.GetFirstOperationByName(QStringLiteral("PASSWORD"), true)->GetValue(), QStringLiteral("Tryouts9087"));

    // Without the password nothing comes out.
    RunTool(QStringLiteral("unzip"), {QStringLiteral("-p"), QStringLiteral("-P"), QStringLiteral("wrong"), result.Path},
            &code);
    EXPECT_NE(code, 0);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(result.Path).constData(), &st), 0);
    // The archive can be read and written by its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ExportTest, AFailedWriteLeavesNothingBehindAndSaysWhy)
{
    AddFixtureRows();
    // The target name is taken by a folder: the rename cannot happen.
    ASSERT_TRUE(QDir().mkpath(TextFolder() + QStringLiteral("/") + kStamp + QStringLiteral(".csv")));
    const auto result = Run({iemCVS, -1, 0, false});
    EXPECT_FALSE(result.Ok);
    EXPECT_FALSE(result.Error.isEmpty());
    // Hidden files are listed too, so a leftover temporary file would also fail the check.
    QDirIterator it(TextFolder(), QDir::Files | QDir::Hidden);
    EXPECT_FALSE(it.hasNext()) << it.next().toStdString();

    // With a new file name the TXT export succeeds and gets the same owner-only mode.
    const auto txt = Run({iemTXT, -1, 0, false});
    ASSERT_TRUE(txt.Ok);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(txt.Path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ExportTest, AnEmptyVaultGivesAnEmptyTextFileAndNoArchive)
{
    // With no rows, HTML gives an empty file with no header at all, and Ok stays true.
    const auto txt = Run({iemHTML, -1, 0, false});
    ASSERT_TRUE(txt.Ok);
    EXPECT_EQ(Read(txt.Path), QByteArray());
    const auto qmb = Run({iemQMB, -1, 0, false});
    // An archive export with nothing to export fails, gives this message and leaves no file at its
    // path.
    EXPECT_FALSE(qmb.Ok);
    EXPECT_EQ(qmb.Error, QStringLiteral("There are no destinations to export."));
    EXPECT_FALSE(QFile::exists(qmb.Path));
}

} // namespace
