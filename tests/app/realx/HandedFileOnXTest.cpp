// The program started with a single-destination file on its command line, on
// a plain X server and driven with real pointer events: the lock screen's
// slide, the challenge (the layout "None" in this vault, so that no faces need
// to be known), then the destination editor with the file's values; Save and
// the question's confirm button store it as a new destination.
#include "RealXFixture.h"
#include "core/model/StoredScript.h"
#include "core/script/ScriptParser.h"
#include "records/destfile/DestinationTransfer.h"

using namespace qm;
using namespace qm::test;

namespace {

class HandedFileOnXTest : public RealXFixture {
protected:
    static bool IsActiveEditor(const TShownWindow& w) { return IsEditor(w) && w.Active; }

    // A destination exported by another device, in the downloads.
    QString DestinationFile() const
    {
        TScriptParser parser;
        const auto add = [&parser](const char* word, const QString& value) {
            auto op = parser.GetOperationTemplateByName(QLatin1String(word));
            op->SetValue(value);
            parser.OperationList().push_back(std::move(op));
        };
        add("WEBURL", QStringLiteral("https://bank.example/"));
        add("USERNAME", QStringLiteral("jane.doe"));
        add("PASSWORD", QStringLiteral("Vault-7"));
        TDestinationExportFile file;
        EXPECT_TRUE(file.Write(QStringLiteral("Handed Bank"), parser.GetOperationsText()));
        const QString path = Root + QStringLiteral("/Downloads/Handed Bank.qid");
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(file.FilePath(), path));
        return path;
    }
    // The script stored under the file's name (empty: none yet).
    QString Stored() const
    {
        try {
            TSqliteConnection db;
            db.Open(UserDb(), TSqliteConnection::TOpenMode::ReadWrite);
            auto st = db.Prepare(QStringLiteral(
                "SELECT COMMANDTEXT, COMMANDTEXT2, CT2ENCRYPTED FROM RECORDS WHERE NAME = 'Handed Bank'"));
            if (st.Next())
                return DecryptStoredScript(st.Text(0), st.Text(1), int(st.Int(2)));
        } catch (const std::exception&) {
            // the program is writing: looked at again
        }
        return {};
    }
};

TEST_F(HandedFileOnXTest, StartedWithADestinationFileTheEditorOpensAfterTheChallenge)
{
    StartServer(false);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(RunLibraryTool({QStringLiteral("--if-missing"), QStringLiteral("--count"), QStringLiteral("60")}), 0);
    {
        // a vault made by a first start, its challenge turned off
        auto first = ProgramRunFixture::Start(Environment());
        ASSERT_TRUE(WaitForVault(*first)) << first->readAllStandardError().constData();
        Stop(*first);
        TSqliteConnection db;
        db.Open(UserDb(), TSqliteConnection::TOpenMode::ReadWrite);
        db.Exec(QStringLiteral("UPDATE OPTIONS SET PANELCOUNT = 0"));
    }
    const QString file = DestinationFile();
    Program = ProgramRunFixture::Start(ProgramEnvironment(), {file});
    ASSERT_TRUE(WaitForLog(*Program, "TFileHandOver.Take: " + file.toUtf8(), 1)) << ProgramEnd().toStdString();

    TShownWindow first, editor, question;
    ASSERT_TRUE(ScreenShowsWindow(IsPictureScreen, QStringLiteral("handed-1-first-screen"), &first));
    ASSERT_TRUE(ClickUntilWindow(SlideArrow(first), IsActiveEditor, QStringLiteral("the editor")));
    ASSERT_TRUE(ScreenShowsWindow(IsActiveEditor, QStringLiteral("handed-2-editor"), &editor));
    EXPECT_EQ(LogEntries("TRecordsForm.CheckAttachFile: " + file.toUtf8()), 1);
    EXPECT_TRUE(editor.HasText(QStringLiteral("Handed Bank")));

    // Save, and the question's confirm button (Yes is chosen)
    const auto save = editor.Control(QStringLiteral("SaveBtn"));
    ASSERT_TRUE(save);
    ASSERT_TRUE(ClickUntilWindow(save->center(), IsSaveQuestion, QStringLiteral("the save question")));
    ASSERT_TRUE(ScreenShowsWindow(IsSaveQuestion, QStringLiteral("handed-3-save-question"), &question));
    const auto confirm = question.Control(QStringLiteral("SaveBtn"));
    ASSERT_TRUE(confirm);
    ASSERT_TRUE(ClickUntil(confirm->center(), [this] { return !Stored().isEmpty(); },
                           QStringLiteral("the destination stored")));

    TScriptParser parser;
    parser.ParseOperationsText(Stored());
    for (const auto& [word, value] : {std::pair{"WEBURL", "https://bank.example/"}, std::pair{"USERNAME", "jane.doe"},
                                     std::pair{"PASSWORD", "Vault-7"}}) {
        TOperation* op = parser.GetFirstOperationByName(QLatin1String(word), true);
        ASSERT_NE(op, nullptr) << word;
        EXPECT_EQ(op->GetValue(), QLatin1String(value)) << word;
    }
    Stop(*Program);
}

} // namespace
