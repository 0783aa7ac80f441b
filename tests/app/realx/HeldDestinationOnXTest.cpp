// A user opens the file of a destination the vault still holds: the
// destination's own export, handed to the running program. The editor asks
// whether to replace that destination or keep both, on a plain X server,
// driven with real pointer events; no answer leaves two destinations with
// one identity.
#include "RealXFixture.h"
#include "SqlRows.h"
#include "core/model/StoredScript.h"
#include "core/script/ScriptParser.h"
#include "records/destfile/DestinationTransfer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

using namespace qm;
using namespace qm::test;

namespace {

const QString kIdentity = QStringLiteral("HELDMAILDESTINATION0000000000001");

class HeldDestinationOnXTest : public RealXFixture {
protected:
    static bool IsHeldQuestion(const TShownWindow& w)
    {
        return w.Class == QLatin1String("qm::TDialogForm") && w.HasText(QStringLiteral("is in the vault already"));
    }
    // The vault holds the destination before the way in.
    void SeedVault() override { StoreHeld(); }
    // Waits (bounded) for the main window with no other window over it.
    bool MainWindowBack() const
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 30000 && Program->state() == QProcess::Running) {
            bool main = false;
            bool other = false;
            for (const TShownWindow& w : Report()) {
                main = main || IsMainWindow(w);
                other = other || IsEditor(w) || w.Class == QLatin1String("qm::TDialogForm");
            }
            if (main && !other)
                return true;
            Program->waitForFinished(100);
        }
        ADD_FAILURE() << "the main window did not come back alone";
        return false;
    }

    // The destination the vault holds, as the editor stores one.
    void StoreHeld()
    {
        TScriptParser parser;
        parser.ServiceInfo()->SetUnickID(kIdentity);
        for (const auto& [word, value] : {std::pair{"WEBURL", "https://mail.example.org/"},
                                          std::pair{"USERNAME", "sam"}, std::pair{"PASSWORD", "Secret-1"}}) {
            auto op = parser.GetOperationTemplateByName(QLatin1String(word));
            op->SetValue(QLatin1String(value));
            parser.OperationList().push_back(std::move(op));
        }
        const TStoredScript stored = EncryptStoredScript(parser.GetOperationsText());
        TSqliteConnection db;
        db.Open(UserDb(), TSqliteConnection::TOpenMode::ReadWrite);
        db.Exec(QStringLiteral("INSERT INTO RECORDS (NAME, GROUPID, POS, COMMANDTEXT, COMMANDTEXT2, CT2ENCRYPTED, "
                               "UNICKID, LASTUPDATED, ISMANUAL, ISDEFAULT) VALUES ('Mail', 0, 11, :CT, :CT2, 1, :U, "
                               "45000.5, 1, 0)"),
                {{QStringLiteral("CT"), stored.CommandText},
                 {QStringLiteral("CT2"), stored.CommandText2},
                 {QStringLiteral("U"), kIdentity}});
    }
    // The destination exported as the editor exports it (the stored name and
    // script), with the address changed when given (another device's edit).
    QString Export(const QString& as, const QString& address = {}) const
    {
        TSqliteConnection db;
        db.Open(UserDb(), TSqliteConnection::TOpenMode::ReadWrite);
        auto st = db.Prepare(QStringLiteral("SELECT NAME, COMMANDTEXT, COMMANDTEXT2, CT2ENCRYPTED FROM RECORDS "
                                            "WHERE UNICKID = :U ORDER BY ID LIMIT 1"));
        st.BindText(QStringLiteral("U"), kIdentity);
        EXPECT_TRUE(st.Next());
        QString script = DecryptStoredScript(st.Text(1), st.Text(2), int(st.Int(3)));
        if (!address.isEmpty()) {
            TScriptParser parser;
            parser.ParseOperationsText(script);
            parser.GetFirstOperationByName(QStringLiteral("WEBURL"), true)->SetValue(address);
            script = parser.GetOperationsText();
        }
        TDestinationExportFile file;
        EXPECT_TRUE(file.Write(st.Text(0), script));
        const QString path = Root + QStringLiteral("/Downloads/") + as;
        QDir().mkpath(QFileInfo(path).absolutePath());
        EXPECT_TRUE(QFile::copy(file.FilePath(), path));
        return path;
    }
    // "quillmere FILE" while the program runs: the file goes to it.
    void Hand(const QString& file) const
    {
        QProcess second;
        second.setProcessEnvironment(XEnvironment());
        second.start(BinaryDir() + QStringLiteral("/bin/quillmere"), {file});
        ASSERT_TRUE(second.waitForFinished(30000));
        EXPECT_EQ(second.exitCode(), 0);
    }
    // Rows as NAME|UNICKID|address, by ID.
    QStringList Stored() const
    {
        TSqliteConnection db;
        db.Open(UserDb(), TSqliteConnection::TOpenMode::ReadWrite);
        QStringList rows;
        auto st = db.Prepare(QStringLiteral("SELECT NAME, UNICKID, COMMANDTEXT, COMMANDTEXT2, CT2ENCRYPTED FROM RECORDS "
                                            "WHERE NAME LIKE 'Mail%' ORDER BY ID"));
        while (st.Next()) {
            TScriptParser parser;
            parser.ParseOperationsText(DecryptStoredScript(st.Text(2), st.Text(3), int(st.Int(4))));
            const TOperation* url = parser.GetFirstOperationByName(QStringLiteral("WEBURL"), true);
            rows << QStringLiteral("%1|%2|%3").arg(st.Text(0), st.Text(1) == kIdentity ? QStringLiteral("held") : st.Text(1),
                                                   url ? url->GetValue() : QString());
        }
        return rows;
    }
    // The question answered: a choice clicked (when given) until it lights
    // up, then the check button, until the editor is in front.
    bool Answer(const TShownWindow& question, const char* choice)
    {
        if (choice) {
            const auto at = question.Control(QLatin1String(choice));
            if (!at)
                return false;
            const QImage before = X.Screen(*at);
            if (!ClickUntil(at->center(), [&] { return X.Screen(*at) != before; }, QLatin1String(choice)))
                return false;
        }
        const auto confirm = question.Control(QStringLiteral("SaveBtn"));
        return confirm
            && ClickUntilWindow(confirm->center(), [](const TShownWindow& w) { return IsEditor(w) && w.Active; },
                                QStringLiteral("the editor"));
    }
    // The editor's save button, then "Save Changes?" confirmed with its Yes.
    bool SaveInEditor(const QString& step)
    {
        TShownWindow editor, save;
        if (!WaitForWindow([](const TShownWindow& w) { return IsEditor(w) && w.Active; }, QStringLiteral("the editor"),
                           &editor))
            return false;
        const auto saveButton = editor.Control(QStringLiteral("SaveBtn"));
        if (!saveButton || !ClickUntilWindow(saveButton->center(), IsSaveQuestion, QStringLiteral("the save question"))
            || !ScreenShowsWindow(IsSaveQuestion, step, &save))
            return false;
        const auto confirm = save.Control(QStringLiteral("SaveBtn"));
        return confirm && ClickUntil(confirm->center(), [this] { return !SaveQuestionUp(); }, QStringLiteral("the answer"));
    }
    bool SaveQuestionUp() const
    {
        for (const TShownWindow& w : Report())
            if (IsSaveQuestion(w))
                return true;
        return false;
    }
};

TEST_F(HeldDestinationOnXTest, OpeningTheFileOfAHeldDestinationAsksToReplaceItOrKeepBoth)
{
    TShownWindow main;
    StartUnlockedOnX(&main);
    if (HasFatalFailure())
        return;

    // Exported, changed on another device, opened here: "Replace it".
    Hand(Export(QStringLiteral("Mail.qid"), QStringLiteral("https://mail.example.net/")));
    TShownWindow question;
    ASSERT_TRUE(ScreenShowsWindow(IsHeldQuestion, QStringLiteral("held-4-question"), &question));
    EXPECT_TRUE(question.HasText(QStringLiteral("\"Mail\" is in the vault already. Replace it with the file, or keep "
                                                "both?")));
    EXPECT_TRUE(question.HasText(QStringLiteral("Replace it")));
    EXPECT_TRUE(question.HasText(QStringLiteral("Keep both")));
    ASSERT_TRUE(Answer(question, "YesBtn"));
    ASSERT_TRUE(ScreenShowsWindow([](const TShownWindow& w) { return IsEditor(w) && w.Active; },
                                  QStringLiteral("held-5-editor-replacing")));
    ASSERT_TRUE(SaveInEditor(QStringLiteral("held-6-save-question")));
    ASSERT_TRUE(MainWindowBack());
    EXPECT_EQ(Stored(), QStringList{QStringLiteral("Mail|held|https://mail.example.net/")});

    // The export opened once more: "Keep both" (chosen first). The second
    // Mail is named Mail1 at its first save and stored at the next.
    Hand(Export(QStringLiteral("Mail again.qid")));
    ASSERT_TRUE(WaitForWindow(IsHeldQuestion, QStringLiteral("the question again"), &question));
    ASSERT_TRUE(Answer(question, nullptr));
    ASSERT_TRUE(SaveInEditor(QStringLiteral("held-7-save-question")));
    ASSERT_TRUE(WaitForWindow([](const TShownWindow& w) { return IsEditor(w) && w.HasText(QStringLiteral("Mail1")); },
                              QStringLiteral("the editor with the name Mail1")));
    ASSERT_TRUE(SaveInEditor(QStringLiteral("held-8-save-question")));
    ASSERT_TRUE(MainWindowBack());
    const QStringList rows = Stored();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0], QStringLiteral("Mail|held|https://mail.example.net/"));
    const QStringList second = rows[1].split(QLatin1Char('|'));
    EXPECT_EQ(second[0], QStringLiteral("Mail1"));
    EXPECT_EQ(second[1].size(), 32); // an identity of its own
    EXPECT_NE(second[1], QStringLiteral("held"));

    // Each save left its sync part, whole, in a folder for the user alone:
    // the destinations as saved, and no unfinished file beside them.
    const QString parts = DataFolder() + QStringLiteral("/QMSyncParts");
    EXPECT_EQ(QFileInfo(parts).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther), 0);
    const QStringList files = QDir(parts).entryList(QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    QStringList sent;
    for (const QString& file : files) {
        ASSERT_TRUE(file.endsWith(QStringLiteral(".s3db"))) << qPrintable(file);
        TSqliteConnection part;
        part.Open(parts + QLatin1Char('/') + file, TSqliteConnection::TOpenMode::ReadOnlyForeign);
        EXPECT_EQ(part.QuickCheck(), QStringLiteral("ok")) << qPrintable(file);
        sent << Rows(part, QStringLiteral("SELECT NAME FROM RECORDS"));
    }
    EXPECT_TRUE(sent.contains(QStringLiteral("Mail")) && sent.contains(QStringLiteral("Mail1"))) << qPrintable(sent.join(','));
    Stop(*Program);
}

} // namespace
