// The destination editor's Export and Import through the real service: the
// question and its answers, the code-page warning, the private file handed
// to the file-transfer dialog and gone after, and files received or picked
// that are taken over whole or not at all.
#include "../editor/EditorFixture.h"
#include "CraftedZip.h"
#include "Screenshot.h"
#include "core/ErrorReporter.h"
#include "core/services/FileTransferService.h"
#include "core/ui/ChoiceButton.h"
#include "core/ui/DialogForm.h"
#include "core/ui/ExplorerForm.h"
#include "core/ui/ModalResults.h"
#include "records/destfile/DestinationFile.h"
#include "records/destfile/DestinationTransfer.h"
#include "records/editor/DestinationFilesSeam.h"
#include "records/transfer/DestinationFilesService.h"
#include "records/editor/RecordEditorService.h"
#include "ModalAnswer.h"

#include <QDir>
#include <QFile>
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>

namespace qm::test {
namespace {

// Drives the destination editor's Export and Import buttons, and files handed straight to the
// editor service, against the real destination-files service, with the file-transfer dialog and
// modal questions faked. TFakeTransfer records into a TTransferLog what the service sends, and
// returns a preset result when the service asks to receive a file, so each test fills
// Transfer.Received before a click and reads the log after. OnModal and the AnswerQuestion and
// Answer helpers decide every question the service raises. The fixture's Errors and Asked lists
// collect error messages and question texts for the checks. HeldIdentityTest adds a stored
// destination whose identity the imported files reuse.
const QString kQuestion = QStringLiteral("Include critical, identifying personal data?");

// What the file-transfer dialog was given: at the moment of sending, the
// file as it stood (read back, its mode and its folder's mode).
struct TTransferLog {
    // Counts SendFile calls; a backed-out export must leave it at 0.
    int Sent = 0;
    QString SentPath;
    bool ReadBack = false;
    TImportedDestination Content;
    QFileDevice::Permissions FileMode;
    QFileDevice::Permissions FolderMode;
    // One entry per ReceiveFile call, as the extension, a space and the download folder, so
    // Receives[0].mid(4) is the folder when the extension is "qid".
    QStringList Receives;
    // Preset by the test and returned unchanged on each ReceiveFile call; its ModalResult chooses
    // between a received file (mrYes) and the local picker (mrContinue).
    TReceivedFile Received;
};

// Stands in for the file-transfer dialog, checking the exported file only while it still exists,
// because the service deletes it and its folder once SendFile returns.
class TFakeTransfer final : public IFileTransferService {
public:
    explicit TFakeTransfer(TTransferLog& log) : FLog(log) {}
    // Takes the file mode, the folder mode and a full read-back at the moment of the call, since
    // none of them can be checked afterwards.
    void SendFile(QWidget*, const QString& attachment) override
    {
        ++FLog.Sent;
        FLog.SentPath = attachment;
        const QFileInfo file(attachment);
        FLog.FileMode = file.permissions();
        FLog.FolderMode = QFileInfo(file.absolutePath()).permissions();
        // ReadBack is true only when ReadImportFile returns ioOk; the test asserts on it before it
        // reads Content.
        FLog.ReadBack = ReadImportFile(attachment, FLog.Content) == ioOk;
    }
    // Ignores the dialog itself: it logs what it was asked for and returns the preset result.
    TReceivedFile ReceiveFile(const QString& extension, const QString& downloadPath) override
    {
        FLog.Receives << extension + QLatin1Char(' ') + downloadPath;
        return FLog.Received;
    }

private:
    TTransferLog& FLog;
};

// No group or other bits, so a mode that grants anyone else access fails the equality checks. The
// User bits sit beside the Owner bits because Qt reports both when the file belongs to the user
// running the test.
constexpr QFileDevice::Permissions kOwnerOnlyFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser |
    QFileDevice::WriteUser | QFileDevice::ExeUser;
// The file mode that export must give the file: read and write for the owner only, with no execute
// bit, unlike the folder, which needs execute to be entered.
constexpr QFileDevice::Permissions kOwnerOnlyFile =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;

// Each test starts with the fake transfer, the real destination-files service and an error sink
// that appends to Errors, so any error message the service shows can be counted.
class DestinationFilesServiceTest : public TEditorTest {
protected:
    void SetUp() override
    {
        TEditorTest::SetUp();
        // The fake holds a reference to Transfer, a member of this fixture, so it must not outlive
        // the fixture; TearDown removes it.
        SetFileTransferService(std::make_unique<TFakeTransfer>(Transfer));
        SetDestinationFiles(nullptr); // the real service
        SetErrorMessageSink([this](const QString& text) { Errors << text; });
    }
    // The error sink is cleared first because its lambda captures this fixture, and the transfer
    // service is dropped before the base teardown ends the editor environment.
    void TearDown() override
    {
        SetErrorMessageSink({});
        SetFileTransferService(nullptr);
        TEditorTest::TearDown();
    }
    // Answers the export question: Yes or No chosen, then confirmed (6) or
    // backed out of (7); notes what it asked.
    void AnswerQuestion(bool yes, int result = mrYes)
    {
        // OnModal fires for each modal the editor opens in this test, and only a TDialogForm is
        // accepted; any other dialog fails the test and is answered mrNo so the flow still ends.
        OnModal = [this, yes, result](QDialog* form) {
            auto* question = qobject_cast<TDialogForm*>(form);
            EXPECT_NE(question, nullptr);
            if (!question)
                return int(mrNo);
            // Asked grows by one text per question shown, which lets tests check both the wording
            // and that the question came exactly once.
            Asked << question->TextLabel()->text();
            EXPECT_TRUE(question->FYesChecked); // Yes is chosen first
            // The choice is set before the dialog's result is returned, so the service reads the
            // Yes or No choice together with the confirming or backing-out result.
            question->SetYesChecked(yes);
            return result;
        };
    }
    // A destination file as another device exports it, copied to a place of
    // its own (the exported one goes away with its object).
    QString FileOf(const TDest& d, const QString& as)
    {
        // The export file writes into a place it owns, and that place goes away with the object,
        // so the file is copied out before this function returns.
        TDestinationExportFile file;
        QString error;
        EXPECT_TRUE(file.Write(d.Name, ScriptOf(d), &error)) << error.toStdString();
        // The copy goes under the fixture's home root, and QFile::copy fails if the target exists,
        // so each name may be used only once per test.
        const QString target = Home.Root() + QLatin1Char('/') + as;
        EXPECT_TRUE(QFile::copy(file.FilePath(), target));
        return target;
    }
    // Writes the given bytes as a file with no checks on its content, to give the import code
    // files it must reject.
    QString Crafted(const QString& as, const QByteArray& bytes)
    {
        const QString path = Home.Root() + QLatin1Char('/') + as;
        // Opening WriteOnly truncates any earlier file of that name, and the QFile closes at the
        // end of the scope, so the bytes are on disk before the path is used.
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    // The test log shared with TFakeTransfer.
    TTransferLog Transfer;
    QStringList Errors;
    QStringList Asked;
};

TEST_F(DestinationFilesServiceTest, ExportAsksWhatToIncludeAndHandsOverAPrivateFileThatThenGoes)
{
    // Each case sets how the question is answered and what the exported file should hold: Pass and
    // User are the sign-in values read back from the script, and Sent tells whether the dialog is
    // reached at all.
    const struct {
        const char* Case;
        bool Yes;
        int Result;
        bool Sent;
        QString Pass; // in the file
        QString User;
    } cases[] = {
        {"yes", true, mrYes, true, QStringLiteral("Secret-1"), QStringLiteral("sam")},
        {"no masks", false, mrYes, true, QStringLiteral("Tryouts9087"), QStringLiteral("Tryouts9087")},
        {"backed out", true, mrNo, false, {}, {}},
    };
    // One editor per case, so the export of one case cannot see the fields or state of another.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        // Resets the whole log, including Sent and Content, so the counts checked below belong to
        // this case only.
        Transfer = {};
        Asked.clear();
        TDest d = Sample;
        // A different name per case gives a different exported file name, which the check on
        // SentPath's file name then relies on.
        d.Name = QStringLiteral("Mail ") + QLatin1String(c.Case);
        TRecordEditorForm* form = Edit(d);
        AnswerQuestion(c.Yes, c.Result);
        form->ExportBtnClick();
        // Asked exactly once, even when backed out, so the question always comes before any
        // sending.
        EXPECT_EQ(Asked, QStringList{kQuestion});
        EXPECT_TRUE(Questions.isEmpty()); // nothing to warn of
        EXPECT_TRUE(form->isVisible());   // back after the dialog
        // An empty Errors list also covers the backed-out case: backing out is not an error.
        EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(Transfer.Sent, c.Sent ? 1 : 0);
        if (c.Sent) {
            // The exported file is named after the destination plus ".qid", e.g. "Mail yes.qid"
            // for the first case.
            EXPECT_EQ(QFileInfo(Transfer.SentPath).fileName(), d.Name + QStringLiteral(".qid"));
            EXPECT_EQ(Transfer.FileMode, kOwnerOnlyFile);
            EXPECT_EQ(Transfer.FolderMode, kOwnerOnlyFolder);
            ASSERT_TRUE(Transfer.ReadBack);
            EXPECT_EQ(Transfer.Content.Name, d.Name);
            TScriptParser p;
            p.ParseOperationsText(Transfer.Content.Script);
            // The lookups pass true as the last argument for all three operations; the checks
            // below need each of them found in the exported script.
            const TOperation* pass = p.GetFirstOperationByName(QStringLiteral("PASSWORD"), true);
            const TOperation* user = p.GetFirstOperationByName(QStringLiteral("USERNAME"), true);
            ASSERT_TRUE(pass && user);
            // With Yes both values are the record's own ("Secret-1" and "sam"). With No, password
            // and user name both come back as the same fixed string, not the record's values.
            EXPECT_EQ(pass->GetValue(), c.Pass);
            EXPECT_EQ(user->GetValue(), c.User);
            const TOperation* url = p.GetFirstOperationByName(QStringLiteral("WEBURL"), true);
            ASSERT_TRUE(url);
            EXPECT_EQ(url->GetValue(), Sample.Url); // only sign-in values are masked
            // nothing of it stays after the hand-over
            EXPECT_FALSE(QFileInfo::exists(Transfer.SentPath));
            // Both the file and the folder that held it must be gone once SendFile returns.
            EXPECT_FALSE(QFileInfo::exists(QFileInfo(Transfer.SentPath).absolutePath()));
        }
        delete form;
    }
}

TEST_F(DestinationFilesServiceTest, ValuesThatWouldLoseCharactersAreWarnedOfAndTheExportCanBeCancelled)
{
    TDest d = Sample;
    // A Cyrillic name and password are values the export warns about, while Sample's other values
    // raise no warning.
    d.Name = QStringLiteral("Почта");
    d.Pass = QStringLiteral("ключ-1");
    TRecordEditorForm* form = Edit(d);
    // The warning is answered No first, so no file is sent, then Yes, so one is sent; the same
    // editor serves both runs.
    for (const int answer : {int(mrNo), int(mrYes)}) {
        SCOPED_TRACE(answer);
        Transfer = {};
        Questions.clear();
        AnswerQuestion(true);
        // Answers feeds the warning; the export question is handled separately by AnswerQuestion,
        // so each click meets two modals.
        Answers = {answer};
        form->ExportBtnClick();
        ASSERT_EQ(Questions.size(), 1);
        // names the values, never their characters
        EXPECT_TRUE(Questions[0].contains(QStringLiteral("name"))) << Questions[0].toStdString();
        EXPECT_TRUE(Questions[0].contains(QStringLiteral("password"))) << Questions[0].toStdString();
        EXPECT_TRUE(Questions[0].endsWith(QStringLiteral("Export anyway?")));
        // The warning must not quote the password's characters, only name the value.
        EXPECT_FALSE(Questions[0].contains(QStringLiteral("ключ")));
        EXPECT_EQ(Transfer.Sent, answer == mrYes ? 1 : 0);
        EXPECT_TRUE(form->isVisible());
    }
    // masked, the password loses nothing any more
    Transfer = {};
    Questions.clear();
    // Choosing No replaces the password with a fixed string before the check, so only the name is
    // left to warn about and the warning still comes once.
    AnswerQuestion(false);
    Answers = {int(mrYes)};
    form->ExportBtnClick();
    ASSERT_EQ(Questions.size(), 1);
    EXPECT_FALSE(Questions[0].contains(QStringLiteral("password"))) << Questions[0].toStdString();
    EXPECT_EQ(Transfer.Sent, 1);
    delete form;
}

TEST_F(DestinationFilesServiceTest, AReceivedFileIsTakenOverAsANewDestination)
{
    // A destination made as another device would export it, with every value the editor shows set,
    // so each field can be checked after the import.
    const TDest other = TDest(QStringLiteral("Bank"), 0, 1, imDef, QStringLiteral("https://bank.example/"))
                            .WithUser(QStringLiteral("jane"))
                            .WithPass(QStringLiteral("Vault-7"));
    const QString path = FileOf(other, QStringLiteral("Bank.qid"));
    // Taken before the import so the count can show that importing alone stores nothing.
    const int before = RecordCount();
    TRecordEditorForm* form = New();
    // mrYes with a path makes the fake behave as if the dialog delivered that file.
    Transfer.Received.ModalResult = mrYes;
    Transfer.Received.FilePath = path;
    form->ImportBtnClick();
    ASSERT_EQ(Transfer.Receives.size(), 1);
    EXPECT_TRUE(Transfer.Receives[0].startsWith(QStringLiteral("qid ")));
    // The download folder must exist by the time the service asks for a file, not only after one
    // arrives.
    EXPECT_TRUE(QFileInfo(Transfer.Receives[0].mid(4)).isDir()); // the folder is made first
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->Edit(QStringLiteral("NameEdit"))->text(), QStringLiteral("Bank"));
    EXPECT_EQ(form->Edit(QStringLiteral("UrlEdit"))->text(), QStringLiteral("https://bank.example/"));
    EXPECT_EQ(form->Edit(QStringLiteral("UserNameEdit"))->text(), QStringLiteral("jane"));
    EXPECT_EQ(form->Edit(QStringLiteral("PassEdit"))->text(), QStringLiteral("Vault-7"));
    // The imported values sit only in the editor; the row count does not change until SaveScript.
    EXPECT_EQ(RecordCount(), before); // nothing stored until saved

    // saved: a new row
    ASSERT_TRUE(form->SaveScript());
    EXPECT_EQ(RecordCount(), before + 1);
    // After saving, the current path holds the new row's id, which is then used to read the stored
    // password back.
    const int id = Model::CurrentPath().Id;
    EXPECT_EQ(StoredStep(id, "PASSWORD"), QStringLiteral("Vault-7"));
    delete form;
}

TEST_F(DestinationFilesServiceTest, APickedFileIsTakenOverAndABadOneKeepsThePickerOpen)
{
    const TDest other = TDest(QStringLiteral("Shop"), 0, 1, imDef, QStringLiteral("https://shop.example/"))
                            .WithUser(QStringLiteral("kim"));
    TRecordEditorForm* form = New();
    // With mrContinue the service opens its own picker on the import folder instead of taking a
    // received file.
    Transfer.Received.ModalResult = mrContinue; // a file of this computer instead
    const QString folder = TDestinationFilesService::ImportFolder();
    QDir().mkpath(folder);
    // Old copies are removed first because QFile::copy will not overwrite an existing target.
    QFile::remove(folder + QStringLiteral("/Shop.qid"));
    QFile::remove(folder + QStringLiteral("/Bad.qid"));
    ASSERT_TRUE(QFile::copy(FileOf(other, QStringLiteral("Shop.qid")), folder + QStringLiteral("/Shop.qid")));
    ASSERT_TRUE(QFile::copy(Crafted(QStringLiteral("Bad.qid"), QByteArray("PK\x03\x04 not really", 16)),
                            folder + QStringLiteral("/Bad.qid")));
    QStringList pickerHints;
    // The picker is driven from inside its own modal run: a bad file is clicked first, then the
    // good one, and the test checks whether the picker closes after each click.
    OnModal = [&](QDialog* dialog) {
        auto* picker = qobject_cast<TExplorerForm*>(dialog);
        EXPECT_NE(picker, nullptr);
        if (!picker)
            return int(mrCancel);
        EXPECT_EQ(picker->ActionType(), atPathImport);
        EXPECT_EQ(QDir(picker->CurrentPath()), QDir(folder));
        // Finds a row by its text, ignoring case, and clicks it; it returns false if no row
        // matches, so a file missing from the listing fails the EXPECT around the call.
        const auto click = [picker](const QString& name) {
            for (int row = 0; row < picker->FileBrowserList()->count(); ++row)
                if (picker->FileBrowserList()->item(row)->text().compare(name, Qt::CaseInsensitive) == 0) {
                    picker->FileBrowserListItemClick(row);
                    return true;
                }
            return false;
        };
        EXPECT_TRUE(click(QStringLiteral("Bad.qid")));
        // A file that cannot be taken keeps the picker open, so the user can pick again.
        EXPECT_FALSE(picker->NeedClose());
        // The bad pick must not have touched the current path.
        EXPECT_EQ(Model::CurrentPath().Name, QString()); // nothing taken yet
        EXPECT_TRUE(click(QStringLiteral("Shop.qid")));
        EXPECT_TRUE(picker->NeedClose());
        // mrOk is returned only after the good pick set NeedClose, matching how the picker closes
        // itself.
        return int(mrOk);
    };
    form->ImportBtnClick();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->Edit(QStringLiteral("NameEdit"))->text(), QStringLiteral("Shop"));
    EXPECT_EQ(form->Edit(QStringLiteral("UserNameEdit"))->text(), QStringLiteral("kim"));
    delete form;
}

TEST_F(DestinationFilesServiceTest, ACraftedOrMissingFileChangesNothing)
{
    // Three ways a received file can fail: content that is not an archive, zero bytes, and a path
    // with no file at all.
    const struct {
        const char* Case;
        QString Path;
    } cases[] = {
        {"not a zip", Crafted(QStringLiteral("junk.qid"), QByteArray(300, 'x'))},
        {"empty", Crafted(QStringLiteral("empty.qid"), {})},
        {"missing", Home.Root() + QStringLiteral("/gone.qid")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        Errors.clear();
        TRecordEditorForm* form = New();
        // A typed name that must survive the failed import, proving the editor's fields are left
        // untouched.
        form->Edit(QStringLiteral("NameEdit"))->setText(QStringLiteral("Typed"));
        const TPathRecord before = Model::CurrentPath();
        const int rows = RecordCount();
        Transfer.Received.ModalResult = mrYes;
        Transfer.Received.FilePath = c.Path;
        form->ImportBtnClick();
        // Each failure gives exactly one non-empty error message, and the record, its script, the
        // import flag, the field, the row count and the editor are all left as they were.
        ASSERT_EQ(Errors.size(), 1);
        EXPECT_FALSE(Errors[0].isEmpty());
        EXPECT_EQ(Model::CurrentPath().Name, before.Name);
        EXPECT_EQ(Model::CurrentPath().Command, before.Command);
        EXPECT_FALSE(form->IsAfterImport());
        EXPECT_EQ(form->Edit(QStringLiteral("NameEdit"))->text(), QStringLiteral("Typed"));
        EXPECT_EQ(RecordCount(), rows);
        EXPECT_TRUE(form->isVisible());
        delete form;
    }
}

// A destination file beyond a limit of the program is refused with that
// limit and its figure, received or handed to the program; nothing changes.
TEST_F(DestinationFilesServiceTest, AFileBeyondALimitSaysWhichLimit)
{
    const QString longScript = Home.Root() + QStringLiteral("/long.qid");
    // One character over the limit: 4 * 1024 * 1024 + 1 = 4194305, which the expected message
    // names against 4194304.
    ASSERT_TRUE(WriteDestinationFile(longScript, QStringLiteral("Long"), QString(4 * 1024 * 1024 + 1, QLatin1Char('x')),
                                     true));
    const struct {
        const char* Case;
        QString Path;
        const char* Message;
    } cases[] = {
        {"a script over the limit", longScript,
         "This destination file cannot be imported: the script is 4194305 characters long, more than the 4194304 a "
         "script may hold."},
        {"an entry of 2 GiB", Crafted(QStringLiteral("big.qid"), LayOutZip({{1000, qint64(2) << 30, "big.qid"}})),
         "This destination file cannot be imported: the destination inside the file is 2147483648 bytes long, more "
         "than the 16 MiB a destination file may hold."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        // Each file is tried both ways, through the Import button with a received file and through
        // TakeFile as a file handed to the program, and both must give the same single message.
        for (const bool handed : {false, true}) {
            Errors.clear();
            TRecordEditorForm* form = New();
            const TPathRecord before = Model::CurrentPath();
            const int rows = RecordCount();
            if (handed) {
                // TakeFile returns false when it refuses the file.
                EXPECT_FALSE(TRecordEditorService::TakeFile(*form, c.Path));
            } else {
                Transfer.Received.ModalResult = mrYes;
                Transfer.Received.FilePath = c.Path;
                form->ImportBtnClick();
            }
            // Errors must equal the one expected message exactly, so a second message or different
            // wording fails the check.
            EXPECT_EQ(Errors, QStringList{QString::fromUtf8(c.Message)});
            EXPECT_EQ(Model::CurrentPath().Name, before.Name);
            EXPECT_EQ(Model::CurrentPath().Command, before.Command);
            EXPECT_FALSE(form->IsAfterImport());
            EXPECT_EQ(RecordCount(), rows);
            delete form;
        }
    }
}

// A single-destination file handed to the program: the editor of the new
// destination opens with its values, as after Import, and leaving asks
// whether to save them; a file that cannot be read opens nothing.
TEST_F(DestinationFilesServiceTest, AFileHandedToTheProgramOpensTheEditorWithItsValues)
{
    const TDest other = TDest(QStringLiteral("Bank"), 0, 1, imDef, QStringLiteral("https://bank.example/"))
                            .WithUser(QStringLiteral("jane"))
                            .WithPass(QStringLiteral("Vault-7"));
    const struct {
        const char* Case;
        QString Path;
        bool Opens;
    } cases[] = {
        {"a destination file", FileOf(other, QStringLiteral("Bank.qid")), true},
        {"not one", Crafted(QStringLiteral("junk.qid"), QByteArray(300, 'x')), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        Errors.clear();
        // The current path is set to a new, hand-made record at position 2, matching request.Pos,
        // before the editor service is asked to open the file.
        TPathRecord fresh;
        fresh.IsNew = true;
        fresh.IsManual = true;
        fresh.Pos = 2;
        Model::CurrentPath() = fresh;
        TRecordEditorRequest request;
        request.EditMode = emNew;
        request.Pos = 2;
        request.ImportFile = c.Path;
        const int before = RecordCount();
        QStringList shown;
        bool changed = false;
        // Runs once the editor is shown: it reads the four fields, notes whether the editor counts
        // as changed, takes a screenshot and then closes it with Undo so ShowEditor returns.
        test::WhenShown<TRecordEditorForm>([&](TRecordEditorForm* editor) {
            for (const char* edit : {"NameEdit", "UrlEdit", "UserNameEdit", "PassEdit"})
                shown << editor->Edit(QLatin1String(edit))->text();
            changed = editor->WasChanges();
            test::SaveScreenshot(editor, QStringLiteral("destination-editor-handed-file"));
            editor->UndoBtnClick();
        });
        // ShowEditor is modal; it returns only after the callback has closed the editor, or at
        // once, with mrCancel, when the file cannot be read.
        const int result = TRecordEditorService().ShowEditor(nullptr, request);
        if (c.Opens) {
            EXPECT_EQ(shown, (QStringList{QStringLiteral("Bank"), QStringLiteral("https://bank.example/"),
                                          QStringLiteral("jane"), QStringLiteral("Vault-7")}));
            EXPECT_TRUE(changed); // not stored until the user saves
            EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
        } else {
            // No editor was shown for the unreadable file, so the callback never ran and nothing
            // was read into shown.
            EXPECT_TRUE(shown.isEmpty());
            EXPECT_EQ(result, int(mrCancel));
            ASSERT_EQ(Errors.size(), 1);
        }
        EXPECT_EQ(RecordCount(), before);
        // No editor instance may be left over in either case.
        EXPECT_FALSE(TRecordEditorForm::Instance());
        test::ForgetModalAnswers(); // a case that opens no editor leaves its look waiting
    }
}

// The user's own export opened again while the vault still holds the
// destination: the editor asks whether to replace it or keep both, and no
// answer leaves two rows with one identity.
class HeldIdentityTest : public DestinationFilesServiceTest {
protected:
    // The three ways the held-identity question is answered in these tests; aBackOut returns mrNo
    // without setting the choice.
    enum TAnswer { aReplace, aKeepBoth, aBackOut };
    // The held destination and the file another device made of it later.
    void SetUp() override
    {
        DestinationFilesServiceTest::SetUp();
        // Held keeps Sample's values apart from its identity, and HeldId is the row id that Add
        // returns for it.
        Held = Sample;
        Held.UnickID = QStringLiteral("ID-Mail");
        HeldId = Add(Held);
    }
    QString FileOfHeld(bool masked = false)
    {
        // The file differs from the stored row in URL and password, so a replace shows up in both
        // and a masked file in the URL only.
        TDest changed = Held;
        changed.Url = QStringLiteral("https://mail.example.net/");
        changed.Pass = masked ? QStringLiteral("Tryouts9087") : QStringLiteral("Secret-2");
        // The counter gives each file its own name (Mail1.qid, Mail2.qid, …), because FileOf's
        // copy would fail on a name already used.
        return FileOf(changed, QStringLiteral("Mail%1.qid").arg(++Files));
    }
    // Answers the question about the held identity.
    void Answer(TAnswer answer)
    {
        OnModal = [this, answer](QDialog* form) {
            auto* question = qobject_cast<TDialogForm*>(form);
            EXPECT_NE(question, nullptr);
            if (!question)
                return int(mrNo);
            Asked << question->TextLabel()->text();
            // Stored as "Yes caption|No caption", so the test can check that Yes reads "Replace
            // it" and No reads "Keep both".
            Choices << question->YesBtn()->CaptionLabel()->text() + QLatin1Char('|')
                           + question->NoBtn()->CaptionLabel()->text();
            EXPECT_FALSE(question->FYesChecked); // "Keep both" is chosen first
            if (answer == aBackOut)
                return int(mrNo);
            // Yes checked means replace and unchecked means keep both; either way the dialog is
            // confirmed with mrYes.
            question->SetYesChecked(answer == aReplace);
            return int(mrYes);
        };
    }
    QStringList RowsOfIdentity(const QString& unickID)
    {
        QStringList rows;
        // Lists every row carrying the identity, in id order, as "id name", so a second row with
        // the same identity changes the result.
        auto st = Db().Prepare(QStringLiteral("SELECT ID, NAME FROM RECORDS WHERE UNICKID = :U ORDER BY ID"));
        st.BindText(QStringLiteral("U"), unickID);
        while (st.Next())
            rows << QStringLiteral("%1 %2").arg(st.Int(0)).arg(st.Text(1));
        return rows;
    }
    // Every identity on one row, and each row's script saying its own.
    void ExpectOneRowPerIdentity()
    {
        // Counts identities held by more than one row; the result must be 0.
        EXPECT_EQ(Db().QueryValue(QStringLiteral("SELECT COUNT(*) FROM (SELECT UNICKID FROM RECORDS GROUP BY UNICKID "
                                                 "HAVING COUNT(*) > 1)"))
                      .toInt(),
                  0);
        auto st = Db().Prepare(QStringLiteral("SELECT ID, UNICKID FROM RECORDS"));
        while (st.Next()) {
            TScriptParser p;
            // Each stored script must carry the same identity as its row's UNICKID column, so a
            // row and its script cannot disagree.
            p.ParseOperationsText(StoredScript(int(st.Int(0))));
            EXPECT_EQ(p.ServiceInfo()->GetUnickID(), st.Text(1)) << st.Int(0);
        }
    }

    TDest Held = Sample;
    int HeldId = 0;
    QStringList Choices;
    int Files = 0;
};

TEST_F(HeldIdentityTest, AReceivedFileOfAHeldDestinationAsksToReplaceItOrKeepBoth)
{
    const QString question = QStringLiteral("\"Mail\" is in the vault already. Replace it with the file, or keep both?");
    const struct {
        const char* Case;
        TAnswer Answer;
        bool Masked;
        int NewRows;
        QString HeldPass; // the held row's password after the save
        QString HeldUrl;
    } cases[] = {
        {"replace", aReplace, false, 0, QStringLiteral("Secret-2"), QStringLiteral("https://mail.example.net/")},
        // a file without critical data keeps the held sign-in values
        {"replace by a masked file", aReplace, true, 0, QStringLiteral("Secret-1"), QStringLiteral("https://mail.example.net/")},
        {"keep both", aKeepBoth, false, 1, QStringLiteral("Secret-1"), Sample.Url},
        {"backed out", aBackOut, false, 0, QStringLiteral("Secret-1"), Sample.Url},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        // Each case starts from an empty table with only the held row, so HeldId changes from case
        // to case and is read again.
        Db().Exec(QStringLiteral("DELETE FROM RECORDS"));
        HeldId = Add(Held);
        Asked.clear();
        Choices.clear();
        Errors.clear();
        const int before = RecordCount();
        TRecordEditorForm* form = New();
        Transfer.Received.ModalResult = mrYes;
        // The masked case sends a file whose password is the fixed string, with the same changed
        // URL as the other cases.
        Transfer.Received.FilePath = FileOfHeld(c.Masked);
        Answer(c.Answer);
        form->ImportBtnClick();
        EXPECT_EQ(Asked, QStringList{question});
        EXPECT_EQ(Choices, QStringList{QStringLiteral("Replace it|Keep both")});
        EXPECT_TRUE(form->isVisible());
        EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
        if (c.Answer == aBackOut) {
            // nothing was taken over
            EXPECT_EQ(form->Edit(QStringLiteral("NameEdit"))->text(), QString());
            EXPECT_FALSE(form->IsAfterImport());
        } else {
            EXPECT_EQ(form->Edit(QStringLiteral("NameEdit"))->text(), QStringLiteral("Mail"));
            EXPECT_EQ(form->Edit(QStringLiteral("UrlEdit"))->text(), QStringLiteral("https://mail.example.net/"));
            // The editor counts as changed after the import, and SaveScript is what writes the
            // row, or replaces the held one.
            EXPECT_TRUE(form->WasChanges()); // stored only when saved
            ASSERT_TRUE(form->SaveScript());
        }
        // Only keep both adds a row; replace writes into the held row and backing out adds
        // nothing.
        EXPECT_EQ(RecordCount(), before + c.NewRows);
        // the held row keeps its identity (and takes the file when replaced)
        EXPECT_EQ(RowsOfIdentity(QStringLiteral("ID-Mail")), QStringList{QStringLiteral("%1 Mail").arg(HeldId)});
        // A masked file brings no sign-in values, so the held password "Secret-1" survives a
        // replace while the URL still changes.
        EXPECT_EQ(StoredStep(HeldId, "PASSWORD"), c.HeldPass);
        EXPECT_EQ(StoredStep(HeldId, "WEBURL"), c.HeldUrl);
        if (c.Answer == aReplace) {
            EXPECT_EQ(Model::CurrentPath().Id, HeldId);
        }
        if (c.Answer == aKeepBoth) {
            const int id = Model::CurrentPath().Id;
            EXPECT_NE(id, HeldId);
            const QString identity = Db()
                                         .QueryValue(QStringLiteral("SELECT UNICKID FROM RECORDS WHERE ID = :ID"),
                                                     {{QStringLiteral("ID"), id}})
                                         .toString();
            // The kept copy gets a new 32-character identity, not the held one, and keeps the
            // file's password.
            EXPECT_EQ(identity.size(), 32);
            EXPECT_NE(identity, QStringLiteral("ID-Mail"));
            EXPECT_EQ(StoredStep(id, "PASSWORD"), QStringLiteral("Secret-2"));
        }
        ExpectOneRowPerIdentity();
        delete form;
    }
}

// The same question for a file handed to the program ("quillmere Mail.qid").
TEST_F(HeldIdentityTest, AHandedFileOfAHeldDestinationAsksTheSame)
{
    const struct {
        const char* Case;
        TAnswer Answer;
        bool Opens;
        int Rows;
    } cases[] = {
        {"replace", aReplace, true, 1},
        {"keep both", aKeepBoth, true, 2},
        {"backed out", aBackOut, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        // Reset per case as in the received-file test, with a fresh new record set as the current
        // path before the request.
        Db().Exec(QStringLiteral("DELETE FROM RECORDS"));
        HeldId = Add(Held);
        Asked.clear();
        TPathRecord fresh;
        fresh.IsNew = true;
        fresh.IsManual = true;
        Model::CurrentPath() = fresh;
        TRecordEditorRequest request;
        request.EditMode = emNew;
        request.ImportFile = FileOfHeld();
        Answer(c.Answer);
        bool opened = false;
        // When the editor opens, it saves at once and is closed with Undo; opened shows whether
        // the question let it open at all.
        test::WhenShown<TRecordEditorForm>([&](TRecordEditorForm* editor) {
            opened = true;
            EXPECT_TRUE(editor->SaveScript());
            editor->UndoBtnClick();
        });
        TRecordEditorService().ShowEditor(nullptr, request);
        if (!opened) // the poll of WhenShown goes with the next editor
            QCoreApplication::processEvents();
        EXPECT_EQ(Asked.size(), 1);
        EXPECT_EQ(opened, c.Opens);
        EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
        // Replace leaves one row, keep both leaves two, and backing out opens nothing and leaves
        // only the held row.
        EXPECT_EQ(RecordCount(), c.Rows);
        EXPECT_EQ(RowsOfIdentity(QStringLiteral("ID-Mail")), QStringList{QStringLiteral("%1 Mail").arg(HeldId)});
        // Only a replace moves the file's URL into the held row.
        EXPECT_EQ(StoredStep(HeldId, "WEBURL"),
                  c.Answer == aReplace ? QStringLiteral("https://mail.example.net/") : Sample.Url);
        ExpectOneRowPerIdentity();
        EXPECT_FALSE(TRecordEditorForm::Instance());
    }
}

// Whatever brought it, a new destination is never saved with the identity
// another one holds: it gets one of its own.
TEST_F(HeldIdentityTest, ANewDestinationNeverTakesAHeldIdentity)
{
    TRecordEditorForm* form = New();
    TDest copy = Held;
    copy.Name = QStringLiteral("Mail copy");
    // The copy's script still carries ID-Mail; parsing and saving it as a new destination must
    // give the new row an identity of its own.
    Model::CurrentPath().Name = copy.Name;
    Model::CurrentPath().Command = ScriptOf(copy); // says ID-Mail
    ASSERT_TRUE(form->ParseScript());
    ASSERT_TRUE(form->SaveScript());
    // The held row plus the saved copy, and the check below shows only the held row still has
    // ID-Mail.
    EXPECT_EQ(RecordCount(), 2);
    EXPECT_EQ(RowsOfIdentity(QStringLiteral("ID-Mail")), QStringList{QStringLiteral("%1 Mail").arg(HeldId)});
    ExpectOneRowPerIdentity();
    delete form;
}

// The held destination replaced by the file is a change of this device:
// saved, it is stamped past the export point and its part carries the
// file's values under the held identity.
TEST_F(HeldIdentityTest, AReplacedDestinationIsStampedAnewAndItsPartCarriesIt)
{
    // Sets the export point first, so the check below can show the replaced row is stamped after
    // it.
    MarkExported();
    TRecordEditorForm* form = New();
    Transfer.Received.ModalResult = mrYes;
    Transfer.Received.FilePath = FileOfHeld();
    Answer(aReplace);
    form->ImportBtnClick();
    ASSERT_TRUE(form->SaveScript());
    // The held row's LASTUPDATED value is compared with 45000.5 and must be greater than it after
    // the save.
    EXPECT_GT(Db().QueryValue(QStringLiteral("SELECT LASTUPDATED FROM RECORDS WHERE ID = :ID"),
                              {{QStringLiteral("ID"), HeldId}})
                  .toDouble(),
              45000.5);
    // Exactly one sync part is written, and it holds only the held row, under its own id and the
    // identity ID-Mail.
    ASSERT_EQ(SyncParts().size(), 1);
    TSqliteConnection part;
    part.Open(SyncFolder() + QLatin1Char('/') + SyncParts().first(), TSqliteConnection::TOpenMode::ReadOnlyForeign);
    EXPECT_EQ(Rows(part, QStringLiteral("SELECT ID, NAME, UNICKID FROM RECORDS")),
              QStringList{QStringLiteral("%1|Mail|ID-Mail").arg(HeldId)});
    EXPECT_EQ(StoredStep(HeldId, "WEBURL"), QStringLiteral("https://mail.example.net/"));
    delete form;
}

TEST_F(HeldIdentityTest, ScreenshotOfTheQuestion)
{
    TRecordEditorForm* form = New();
    Transfer.Received.ModalResult = mrYes;
    Transfer.Received.FilePath = FileOfHeld();
    // Shows the real question dialog long enough to capture it, then backs out with mrNo, so the
    // table keeps only the held row.
    OnModal = [](QDialog* dialog) {
        dialog->show();
        QCoreApplication::processEvents();
        SaveScreenshot(dialog, QStringLiteral("destination-import-held-identity-question"));
        return int(mrNo);
    };
    form->ImportBtnClick();
    EXPECT_EQ(RecordCount(), 1);
    delete form;
}

TEST_F(DestinationFilesServiceTest, ADefaultDestinationTakesNoImport)
{
    TRecordEditorForm* form = New(0, 3);
    // Marking the destination as default must block Import before any file is asked for, so
    // Receives stays empty.
    form->IsDefaultCB()->setChecked(true);
    form->ImportBtnClick();
    EXPECT_EQ(Errors, QStringList{QStringLiteral("Import is not available for this Destination")});
    EXPECT_TRUE(Transfer.Receives.isEmpty());
    delete form;
}

TEST_F(DestinationFilesServiceTest, ScreenshotOfTheExportQuestion)
{
    TRecordEditorForm* form = Edit(Sample);
    // Captures the export question as shown and backs out with mrNo, so nothing is sent.
    OnModal = [](QDialog* dialog) {
        dialog->show();
        QCoreApplication::processEvents();
        SaveScreenshot(dialog, QStringLiteral("destination-export-question"));
        return int(mrNo);
    };
    form->ExportBtnClick();
    EXPECT_EQ(Transfer.Sent, 0);
    delete form;
}

} // namespace
} // namespace qm::test
