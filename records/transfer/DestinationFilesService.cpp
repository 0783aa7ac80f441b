#include "records/transfer/DestinationFilesService.h"

#include "core/AppPaths.h"
#include "core/ErrorReporter.h"
#include "core/LogFile.h"
#include "core/MainDM.h"
#include "core/files/DataFolders.h"
#include "core/model/Model.h"
#include "core/script/ScriptParser.h"
#include "core/services/FileTransferService.h"
#include "core/ui/ChoiceButton.h"
#include "core/ui/DialogForm.h"
#include "core/ui/DialogRoutines.h"
#include "core/ui/ExplorerForm.h"
#include "core/ui/ModalResults.h"
#include "records/editor/DestinationStore.h"
#include "records/editor/RecordEditor1Form.h"
#include "records/editor/RecordEditorForm.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <optional>

namespace qm {

QString TDestinationFilesService::ImportFolder() { return AppPaths::DataSubFolder(QLatin1String(DataFolders::Path)); }

QString TDestinationFilesService::OutcomeMessage(TImportOutcome outcome, const QString& reason)
{
    switch (outcome) {
    case ioMissing: return QStringLiteral("Is not valid Quillmere Path file1");
    case ioUnableImport: return QStringLiteral("Unable import destination");
    case ioUnreadable: return QStringLiteral("There is an error while trying to import the Quillmere path");
    case ioTooLarge: return QStringLiteral("This destination file cannot be imported: %1.").arg(reason);
    case ioOk: break;
    }
    return {};
}

namespace {

struct TChoiceAnswer {
    bool Confirmed = false; // the check button, not the back button
    bool Yes = false;       // the first choice was chosen
};

// The shared question window in its choosing form (its two choices only
// choose, the check button confirms, the back button backs out), the
// editor hidden meanwhile. Empty captions keep Yes and No.
TChoiceAnswer AskChoice(TRecordEditorForm& editor, const QString& text, bool yesFirst, const QString& yes = {},
                        const QString& no = {})
{
    auto* question = new TDialogForm;
    question->TextLabel()->setText(text);
    question->FNonStandartDialog = true;
    if (!yes.isEmpty())
        question->YesBtn()->CaptionLabel()->setText(yes);
    if (!no.isEmpty())
        question->NoBtn()->CaptionLabel()->setText(no);
    question->SetYesChecked(yesFirst);
    DialogForm = question;
    editor.hide();
    TChoiceAnswer answer;
    answer.Confirmed = TRecordEditorForm::RunModal(question) == mrYes;
    answer.Yes = question->FYesChecked;
    FreeForm(question);
    return answer;
}

} // namespace

void TDestinationFilesService::Export(TRecordEditorForm& editor)
{
    const TChoiceAnswer answer = AskChoice(editor, QStringLiteral("Include critical, identifying personal data?"), true);
    const bool withCriticalData = answer.Yes;
    if (!answer.Confirmed) {
        editor.ComeBack();
        return;
    }
    // the stored destination, name and steps alike (a change the user chose
    // not to save is not half in the file)
    const QString name = Model::CurrentPath().Name;
    QString script = Model::CurrentPath().Command;
    try {
        if (!withCriticalData)
            script = MaskCredentials(script);
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("ExportScript error: ") + QString::fromUtf8(e.what()));
        ShowErrorMessage(QStringLiteral("This destination cannot be exported: its steps cannot be read."));
        editor.ComeBack();
        return;
    }
    const QStringList lost = ValuesLosingCharacters(name, script);
    if (!lost.isEmpty()) {
        const QString text = QStringLiteral("Some characters of the %1 cannot be written into a destination file "
                                            "and would arrive as \"?\". Export anyway?")
                                 .arg(lost.join(QStringLiteral(", ")));
        if (TRecordEditorForm::Ask(&editor, text) != mrYes) {
            editor.ComeBack();
            return;
        }
    }
    TDestinationExportFile file;
    QString error;
    if (!file.Write(name, script, &error)) {
        LogFileAdd(QStringLiteral("ExportScript error: ") + error);
        ShowErrorMessage(QStringLiteral("The destination file could not be written: %1").arg(error));
        editor.ComeBack();
        return;
    }
    editor.hide();
    SendFile(&editor, file.FilePath());
    file.Remove(); // handed over: nothing of it stays
    editor.ComeBack();
}

TImportOutcome TDestinationFilesService::ReadPathFile(const QString& fileName, TImportedDestination& read,
                                                      QString* reason)
{
    QString why;
    const TImportOutcome outcome = ReadImportFile(fileName, read, &why);
    if (outcome != ioOk)
        LogFileAdd(QStringLiteral("ImportPathFile %1: %2").arg(fileName, why));
    if (reason)
        *reason = why;
    return outcome;
}

QString TDestinationFilesService::HeldQuestion(const QString& heldName)
{
    return QStringLiteral("\"%1\" is in the vault already. Replace it with the file, or keep both?").arg(heldName);
}

namespace {

enum THeldAnswer { haReplace, haKeepBoth, haBackedOut };

// Asks what to do with a file whose identity the destination held has: the
// choices "Replace it" and "Keep both" ("Keep both" chosen first: nothing
// of the vault is overwritten unless the user says so).
THeldAnswer AskAboutHeld(TRecordEditorForm& editor, const QString& heldName)
{
    const TChoiceAnswer answer = AskChoice(editor, TDestinationFilesService::HeldQuestion(heldName), false,
                                           QStringLiteral("Replace it"), QStringLiteral("Keep both"));
    if (!answer.Confirmed)
        return haBackedOut;
    return answer.Yes ? haReplace : haKeepBoth;
}

// The script with an empty row identity: saved, it gets a new one.
QString WithoutIdentity(const QString& script)
{
    TScriptParser parser;
    parser.ParseOperationsText(script);
    parser.ServiceInfo()->SetUnickID(QString());
    return parser.GetOperationsText();
}

QString IdentityOf(const QString& script)
{
    TScriptParser parser;
    parser.ParseOperationsText(script);
    return parser.ServiceInfo()->GetUnickID();
}

} // namespace

bool TDestinationFilesService::TakeOver(TRecordEditorForm& editor, TImportedDestination read)
{
    if (read.Name.isEmpty())
        return false; // read, but there is nothing to take over
    TPathRecord held;
    bool isHeld = false;
    try {
        isHeld = FindDestinationByIdentity(TMainDM::RequireUserDB(), IdentityOf(read.Script), held)
            && held.Id != Model::CurrentPath().Id;
    } catch (const std::exception& e) {
        // The save gives the destination an identity of its own then.
        LogFileAdd(QStringLiteral("ImportPathFile: the vault's destinations cannot be searched: ")
                   + QString::fromUtf8(e.what()));
    }
    bool replacing = false;
    if (isHeld) {
        switch (AskAboutHeld(editor, held.Name)) {
        case haBackedOut: return false;
        case haKeepBoth: read.Script = WithoutIdentity(read.Script); break;
        case haReplace:
            // The editor holds that destination as stored, so that the
            // file's values count as changes to it, then takes the file
            // over it; values the file carries masked keep the stored ones.
            Model::CurrentPath() = held;
            editor.SetEditMode(emEdit);
            editor.SetIsAfterImport(false);
            try {
                read.Script = RestoreMaskedValues(read.Script, held.Command);
            } catch (const std::exception& e) {
                LogFileAdd(QStringLiteral("ImportPathFile: ") + QString::fromUtf8(e.what()));
            }
            if (!editor.ParseScript()) {
                ShowErrorMessage(QStringLiteral("This destination cannot be edited: its steps cannot be read."));
                return false;
            }
            editor.TakeStateSnapshot();
            replacing = true;
            break;
        }
    }
    TPathRecord& path = Model::CurrentPath();
    path.Command = read.Script;
    path.Name = read.Name;
    // A new destination takes the file as the editor takes imports; a
    // replaced one takes the file's values over its own.
    editor.SetIsAfterImport(!replacing);
    if (read.HasGroup) {
        path.GroupID = read.GroupID;
        path.Pos = read.Pos;
        editor.SetPosValue(read.Pos);
        editor.IsDefaultCB()->setChecked(read.IsDefault);
        editor.SetGroupID(read.GroupID);
    }
    editor.Edit(QStringLiteral("NameEdit"))->setText(path.Name);
    if (TRecordEditor1Form* contact = editor.ContactPage())
        contact->Field(QStringLiteral("NameEdit"))->setText(path.Name);
    path.Pos = editor.PosValue();
    path.GroupID = editor.GroupTag();
    editor.ParseScript();
    editor.SetStartRecordName(QString());
    return true;
}

void TDestinationFilesService::Import(TRecordEditorForm& editor)
{
    const TPathRecord& current = Model::CurrentPath();
    if (current.Pos >= 1 && current.Pos <= 10 && editor.IsDefaultCB()->isChecked()) {
        ShowWarningMessage(QStringLiteral("Import is not available for this Destination"));
        return;
    }
    editor.HideOnTimer();
    const QString folder = ImportFolder();
    QDir().mkpath(folder);
    const TReceivedFile received = FileTransfer().ReceiveFile(QStringLiteral("qid"), folder);
    if (received.ModalResult == mrYes) {
        TImportedDestination read;
        QString reason;
        const TImportOutcome outcome = ReadPathFile(received.FilePath, read, &reason);
        if (outcome == ioOk)
            TakeOver(editor, read);
        else
            ShowErrorMessage(OutcomeMessage(outcome, reason));
    } else if (received.ModalResult == mrContinue) {
        auto* picker = new TExplorerForm;
        picker->SetActionType(atPathImport);
        picker->SetCustomPath(folder);
        std::optional<TImportedDestination> picked;
        picker->OnFileSelected = [&picked](TExplorerForm* p) {
            TImportedDestination read;
            QString reason;
            const TImportOutcome outcome = ReadPathFile(p->SelectedFile(), read, &reason);
            if (outcome == ioOk) {
                picked = read;
                p->SetNeedClose(true);
            } else {
                p->ShowBaseHint(outcome == ioUnreadable || outcome == ioTooLarge
                                    ? OutcomeMessage(outcome, reason)
                                    : QStringLiteral("Is not valid Quillmere Path file"));
            }
        };
        const int result = TRecordEditorForm::RunModal(picker);
        FreeForm(picker);
        if (result == mrOk && picked)
            TakeOver(editor, *picked);
    }
    editor.ComeBack();
}

} // namespace qm
