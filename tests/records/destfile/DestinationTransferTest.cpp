// Giving one destination away and taking one over: masking, file names,
// characters the code page lacks, the private export file read back by the
// stock unzip, and crafted files.
#include "TempHome.h"
#include "core/AppSettings.h"
#include "core/script/ScriptParser.h"
#include "core/zip/Zip.h"
#include "records/destfile/DestinationFile.h"
#include "records/destfile/DestinationTransfer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtEndian>

using namespace qm;

namespace {

// Unsigned, so crafted counts such as 0xFFFFFFF0 can be written as they are.
QByteArray Le32(quint32 v)
{
    char b[4];
    qToLittleEndian<quint32>(v, b);
    return QByteArray(b, 4);
}

// A script with one step of each masked kind, a web address and contact data.
QString SampleScript()
{
    TScriptParser parser;
    TServiceInfo* service = parser.ServiceInfo();
    // The city, group 3, position 7 and the default flag are read back by the later tests.
    service->SetCity(QStringLiteral("Springfield"));
    service->SetGroupID(QStringLiteral("3"));
    service->SetPos(QStringLiteral("7"));
    service->SetIsDefault(true);
    // Two PASSWORD steps check that each of them is masked, not only the first.
    for (const auto& [word, value] : std::vector<std::pair<const char*, QString>>{
             {"WEBURL", QStringLiteral("https://bank.example")},
             {"USERNAME", QStringLiteral("jane")},
             {"PASSWORD", QStringLiteral("s3cret!")},
             {"PASSWORD", QStringLiteral("old-one")},
             {"EMAILNAME", QStringLiteral("jane@example.org")},
             {"TELPHONE", QStringLiteral("555-0100")},
             {"SENDTEXT", QStringLiteral("member 42")}}) {
        auto op = parser.GetOperationTemplateByName(QLatin1String(word));
        // Steps come from the parser's templates by keyword; an unknown word fails this check and
        // is skipped so the rest still build.
        EXPECT_NE(op, nullptr) << word;
        if (!op)
            continue;
        op->SetValue(value);
        parser.OperationList().push_back(std::move(op));
    }
    return parser.GetOperationsText();
}

class DestinationTransferTest : public test::TTempHomeTest {
protected:
    QString P(const QString& name) const { return Home.Root() + QLatin1Char('/') + name; }
    // A zip under the password whose one entry holds the bytes.
    QString Wrap(const QString& name, const QByteArray& inner, const QString& password)
    {
        const QString path = P(name);
        TZip zip = TZip::CreateZipper();
        // These are EXPECT checks because ASSERT cannot be used in a function that returns a
        // value; a failed wrap shows here and then again in the case that uses it.
        EXPECT_TRUE(zip.Open(path, password));
        EXPECT_TRUE(zip.AddStream(name, inner));
        EXPECT_TRUE(zip.Close());
        return path;
    }
};

} // namespace

TEST(DestinationTransfer, MaskingReplacesTheSignInValuesAndKeepsTheServiceBlock)
{
    const QString masked = MaskCredentials(SampleScript());
    TScriptParser parser;
    parser.ParseOperationsText(masked);
    int maskedSteps = 0;
    for (const auto& op : parser.OperationList()) {
        switch (op->OperationType()) {
        case otUserName:
        case otPassword:
        case otEmail:
        case otTel:
        case otCustomText:
            // User name, password, e-mail, telephone and custom text steps must all hold the
            // placeholder.
            EXPECT_EQ(op->GetValue(), PlaceholderPassword) << op->OperationName.toStdString();
            ++maskedSteps;
            break;
        // The web address is not masked.
        case otURL: EXPECT_EQ(op->GetValue(), QStringLiteral("https://bank.example")); break;
        default: break;
        }
    }
    // Six steps are masked: one user name, two passwords, e-mail, telephone and text.
    EXPECT_EQ(maskedSteps, 6);
    // The service block is left alone, so the city survives masking.
    EXPECT_EQ(parser.ServiceInfo()->GetCity(), QStringLiteral("Springfield"));
    EXPECT_FALSE(masked.contains(QStringLiteral("s3cret")));
}

TEST(DestinationTransfer, ExportNamesAndValuesTheCodePageCannotHold)
{
    // Path and reserved characters become '_', and a name of ".." or no name at all falls back to
    // destination.qid.
    EXPECT_EQ(ExportFileName(QStringLiteral("Bank/Main: login")), QStringLiteral("Bank_Main_ login.qid"));
    EXPECT_EQ(ExportFileName(QStringLiteral("a\\b?c*d|e<f>g,h\"i")), QStringLiteral("a_b_c_d_e_f_g_h_i.qid"));
    EXPECT_EQ(ExportFileName(QStringLiteral("..")), QStringLiteral("destination.qid"));
    EXPECT_EQ(ExportFileName(QString()), QStringLiteral("destination.qid"));

    // é and € exist in Windows-1252, so no value loses a character.
    EXPECT_TRUE(ValuesLosingCharacters(QStringLiteral("Caf\u00e9 \u20ac"), SampleScript()).isEmpty());
    TScriptParser parser;
    parser.ParseOperationsText(SampleScript());
    for (const auto& op : parser.OperationList())
        if (op->OperationType() == otPassword)
            op->SetValue(QStringLiteral("\u03a9mega"));
    const QStringList lost = ValuesLosingCharacters(QStringLiteral("\u6771\u4eac Bank"), parser.GetOperationsText());
    // The non-Latin name and the Ω password both lose characters; the list names the fields, not
    // their contents, so the password never appears in it.
    EXPECT_EQ(lost, (QStringList{QStringLiteral("name"), QStringLiteral("password")}));
    EXPECT_FALSE(lost.join(QLatin1Char(' ')).contains(QStringLiteral("\u03a9")));
}

TEST_F(DestinationTransferTest, TheExportFileIsPrivateReadsBackWithUnzipAndGoesAway)
{
    const QString name = QStringLiteral("Bank: Main");
    const QString script = SampleScript();
    QString dir;
    {
        // The export file lives as long as this object, and its folder disappears with it, as
        // checked after the block.
        TDestinationExportFile file;
        QString error;
        ASSERT_TRUE(file.Write(name, script, &error)) << error.toStdString();
        const QFileInfo info(file.FilePath());
        dir = info.absolutePath();
        EXPECT_EQ(info.fileName(), QStringLiteral("Bank_ Main.qid"));
        EXPECT_TRUE(dir.startsWith(QDir::tempPath()));
        // The 0x7077 mask keeps Qt's owner, group and other bits. The folder must be read, write
        // and execute for its owner only, and the file read and write for its owner only.
        EXPECT_EQ(QFileInfo(dir).permissions() & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        EXPECT_EQ(info.permissions() & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

        QProcess unzip;
        unzip.start(QStringLiteral("unzip"),
                    {QStringLiteral("-P"), AppSettings::SingleDestinationPassword(), QStringLiteral("-p"), file.FilePath(),
                     info.fileName()});
        ASSERT_TRUE(unzip.waitForFinished(30000));
        EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAllStandardError().toStdString();
        const QByteArray inner = unzip.readAllStandardOutput();
        // The entry equals the plain encoding byte for byte.
        EXPECT_EQ(inner, EncodeDestinationFile(name, script)); // byte by byte
        // "Bank: Main" has 10 characters, all in Windows-1252, so the character count equals the
        // byte-count prefix.
        EXPECT_EQ(inner.left(4), Le32(quint32(name.size())));

        TImportedDestination back;
        ASSERT_EQ(ReadImportFile(file.FilePath(), back), ioOk);
        EXPECT_EQ(back.Name, name);
        EXPECT_EQ(back.Script, script);
        // The service block's group, position and default flag come back as numbers: 3, 7 and
        // true.
        EXPECT_TRUE(back.HasGroup);
        EXPECT_EQ(back.GroupID, 3);
        EXPECT_EQ(back.Pos, 7);
        EXPECT_TRUE(back.IsDefault);
    }
    EXPECT_FALSE(QFileInfo::exists(dir));
}

TEST_F(DestinationTransferTest, CraftedFilesAreRefusedAndTakeNothingOver)
{
    const QString password = AppSettings::SingleDestinationPassword();
    const QByteArray goodName = QByteArray("Bank");
    struct TCase {
        const char* Title;
        QString Path;
        TImportOutcome Expected;
    };
    QFile empty(P(QStringLiteral("empty.qid")));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    // The zip end-of-central-directory signature followed by zeroes makes an archive with no
    // entries, which cannot be imported.
    empty.write(QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));
    empty.close();
    QFile plain(P(QStringLiteral("plain.qid")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write(EncodeDestinationFile(QStringLiteral("Bank"), SampleScript()));
    plain.close();

    TScriptParser badPos;
    // A group given with a position that is no number makes the whole file unreadable.
    badPos.ServiceInfo()->SetGroupID(QStringLiteral("2"));
    badPos.ServiceInfo()->SetPos(QStringLiteral("seven"));

    const std::vector<TCase> cases = {
        {"no such file", P(QStringLiteral("none.qid")), ioMissing},
        {"an empty zip", P(QStringLiteral("empty.qid")), ioUnableImport},
        {"no zip at all", P(QStringLiteral("plain.qid")), ioUnableImport},
        {"another password", Wrap(QStringLiteral("other.qid"), EncodeDestinationFile(QStringLiteral("Bank"), SampleScript()),
                                  QStringLiteral("not the password")),
         ioUnableImport},
        {"a huge name count", Wrap(QStringLiteral("huge1.qid"), Le32(0xFFFFFFF0u) + goodName, password), ioUnreadable},
        {"a huge script count",
         Wrap(QStringLiteral("huge2.qid"), Le32(4) + goodName + Le32(0x7FFFFFFFu) + QByteArray("COMMAND="), password),
         ioUnreadable},
        {"short data", Wrap(QStringLiteral("short.qid"), Le32(4) + goodName + QByteArray("\x10\x00", 2), password),
         ioUnreadable},
        {"a group with a position that is no number",
         Wrap(QStringLiteral("badpos.qid"), EncodeDestinationFile(QStringLiteral("Bank"), badPos.GetOperationsText()),
              password),
         ioUnreadable},
        {"an entry beyond the size limit",
         Wrap(QStringLiteral("big.qid"), Le32(4) + goodName + Le32(quint32(MaxDestinationFileBytes)) +
                                             QByteArray(int(MaxDestinationFileBytes), 'x'),
              password),
         ioTooLarge},
    };
    // Every refusal must leave the output untouched, Name included, and give a reason.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Title);
        TImportedDestination out;
        out.Name = QStringLiteral("untouched");
        QString reason;
        EXPECT_EQ(ReadImportFile(c.Path, out, &reason), c.Expected) << reason.toStdString();
        EXPECT_EQ(out.Name, QStringLiteral("untouched"));
        EXPECT_FALSE(reason.isEmpty());
        // a file too large names the limit
        if (c.Expected == ioTooLarge) {
            // 16777228 is the whole entry: a 4-byte prefix, "Bank", another 4-byte prefix and
            // 16777216 script bytes. The limit therefore applies to the entry, not to the script
            // alone.
            EXPECT_EQ(reason, QStringLiteral("the destination inside the file is 16777228 bytes long, more than the 16 MiB "
                                             "a destination file may hold"));
        }
    }
}
