/*
 * Checks two export rules: without critical data no secret from any script step reaches the
 * archive, and no CSV cell can start a spreadsheet formula, whichever delimiter is used to split
 * the file. RoboScript builds a script with sign-in values and two RoboLogin steps, each with its
 * own password. Run exports through a fixed clock, and Unpacked extracts an archive with the
 * system unzip and the archive password. Unpacked then joins the bytes of every entry, so a single
 * search covers the whole archive.
 */
#include "tests/exchange/destinations/DestinationsFixture.h"
#include "core/AppPaths.h"
#include "exchange/exports/DestinationExport.h"

#include <QDirIterator>
#include <QTemporaryDir>

using namespace qm;
using namespace qm::test;

namespace {

// Both runs in a test share this time and therefore one archive path, which is why the masked
// archive is removed before the full run.
const QDateTime kSecretsAt(QDate(2025, 7, 15), QTime(9, 30, 0));

// A script with sign-in steps and RoboLogin steps, each RoboLogin carrying
// a password of its own.
QString RoboScript(const QString& unickId, int n)
{
    TScriptParser parser;
    parser.ParseOperationsText(MakeScript({.UnickID = unickId,
                                           .Url = QStringLiteral("https://r%1.example").arg(n),
                                           .User = QStringLiteral("user-secret-%1").arg(n),
                                           .Password = QStringLiteral("pw-secret-%1").arg(n)}));
    // Each script gets two RoboLogin steps whose passwords are tagged with n and k, so five
    // destinations give ten RoboLogin passwords.
    for (int k = 0; k < 2; ++k) {
        auto step = parser.GetOperationTemplateByName(QStringLiteral("ROBOLOGIN"));
        step->SetParamValue(ScriptKeys::RoboLoginPwd, QStringLiteral("robo-secret-%1-%2").arg(n).arg(k));
        parser.OperationList().push_back(std::move(step));
    }
    return parser.GetOperationsText();
}

class ExportSecretsTest : public DestinationsFixture {
protected:
    TDestinationExport::TResult Run(TExportSettings settings)
    {
        TDestinationExport exporter(Db(), [] { return kSecretsAt; });
        return exporter.Export(settings);
    }
    // Every byte of every entry, unpacked by the stock tool.
    QByteArray Unpacked(const QString& archive)
    {
        QTemporaryDir dir;
        int code = -1;
        RunTool(QStringLiteral("unzip"),
                {QStringLiteral("-q"), QStringLiteral("-P"), AppSettings::DestinationArchivePassword(), archive,
                 QStringLiteral("-d"), dir.path()},
                &code);
        // A nonzero exit code means the password or the archive was rejected.
        EXPECT_EQ(code, 0);
        QByteArray all;
        QDirIterator it(dir.path(), QDir::Files, QDirIterator::Subdirectories);
        int entries = 0;
        while (it.hasNext()) {
            QFile f(it.next());
            f.open(QIODevice::ReadOnly);
            all += f.readAll();
            ++entries;
        }
        // One entry is expected for each of the five destinations.
        EXPECT_EQ(entries, 5);
        return all;
    }
};

} // namespace

TEST_F(ExportSecretsTest, AnArchiveWithoutCriticalDataHoldsNoPasswordOfAnyStep)
{
    for (int n = 0; n < 5; ++n)
        AddDestination(QStringLiteral("Robo %1").arg(n), 1, n + 1, RoboScript(QStringLiteral("R%1").arg(n), n),
                       QStringLiteral("R%1").arg(n));

    // The settings are format, group (-1 for every group), URL method (2 keeps both addresses) and
    // whether critical data is included.
    const auto masked = Run({iemQMB, -1, 2, false});
    ASSERT_TRUE(masked.Ok) << masked.Error.toStdString();
    const QByteArray without = Unpacked(masked.Path);
    for (const char* secret : {"robo-secret", "pw-secret", "user-secret"})
        EXPECT_FALSE(without.contains(secret)) << secret;
    // Each of the ten RoboLogin passwords is replaced by the mask word instead of being dropped.
    EXPECT_EQ(without.count("ROBOLOGINPWD=Tryouts9087"), 10) << without.toStdString();
    // The steps themselves travel.
    EXPECT_EQ(without.count("COMMAND=ROBOLOGIN"), 10);

    QFile::remove(masked.Path);
    const auto full = Run({iemQMB, -1, 2, true});
    ASSERT_TRUE(full.Ok) << full.Error.toStdString();
    const QByteArray with = Unpacked(full.Path);
    // With critical data included, all ten RoboLogin passwords and the five sign-in passwords come
    // out unchanged.
    EXPECT_EQ(with.count("robo-secret-"), 10);
    EXPECT_EQ(with.count("pw-secret-"), 5);
}

TEST_F(ExportSecretsTest, NoCsvCellStartsAFormulaInEitherWayOfSplitting)
{
    // Each value starts a formula, either at its start or right after a comma, so splitting on ","
    // exposes more cell starts than splitting on ";".
    AddDestination(QStringLiteral("=cmd|' /C calc'!A0"), 1, 1,
                   MakeScript({.Url = QStringLiteral("https://f.example/?a=1,@x"),
                               .User = QStringLiteral("+1+1"),
                               .Password = QStringLiteral("x, =HYPERLINK(\"https://evil.example\")"),
                               .Email = QStringLiteral("-2,-3"),
                               .Custom = QStringLiteral("@SUM(A1)")}),
                   QStringLiteral("UF"), QStringLiteral("\t=1"));
    const auto csv = Run({iemCVS, -1, 2, true});
    ASSERT_TRUE(csv.Ok) << csv.Error.toStdString();
    // Python's csv reader splits the file with each delimiter and lists any cell whose first
    // non-space character is =, +, -, @, tab or CR; one row and an empty list are expected.
    for (const char* delimiter : {";", ","}) {
        SCOPED_TRACE(delimiter);
        int code = -1;
        const QByteArray out = RunTool(
            QStringLiteral("python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import csv,sys\n"
                            "rows=list(csv.reader(open(sys.argv[1],encoding='cp1252',newline=''),delimiter=sys.argv[2]))\n"
                            "bad=[c for r in rows for c in r if c.lstrip(' ')[:1] in ('=','+','-','@','\\t','\\r')]\n"
                            "print(len(rows), bad)"),
             csv.Path, QLatin1String(delimiter)},
            &code);
        EXPECT_EQ(code, 0) << out.toStdString();
        EXPECT_EQ(QString::fromUtf8(out).trimmed(), QStringLiteral("1 []"));
    }
    // The values are all there, each behind its apostrophe.
    const QByteArray bytes = [&] {
        QFile f(csv.Path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    // The apostrophe goes only where a cell could start: "-2,-3" becomes "-2,'-3" because "-3"
    // starts a cell when the file is split on ",", while "+1+1" stays bare behind "Value:".
    for (const char* kept : {"Value:+1+1", "x, '=HYPERLINK", "Value:-2,'-3", "Value:@SUM(A1)", "Name=cmd|"})
        EXPECT_TRUE(bytes.contains(kept)) << kept << "\n" << bytes.toStdString();
}
