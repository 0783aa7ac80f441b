#include "records/transfer/DestinationFilesService.h"

#include "core/AppPaths.h"
#include "core/ErrorReporter.h"
#include "core/LogFile.h"
#include "core/files/DataFolders.h"
#include "core/model/Model.h"
#include "core/services/FileTransferService.h"
#include "core/ui/DialogForm.h"
#include "core/ui/DialogRoutines.h"
#include "core/ui/ExplorerForm.h"
#include "core/ui/ModalResults.h"
#include "records/editor/RecordEditor1Form.h"
#include "records/editor/RecordEditorForm.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>

namespace qm {

QString TDestinationFilesService::ImportFolder() { return AppPaths::DataSubFolder(QLatin1String(DataFolders::Path)); }

QString TDestinationFilesService::OutcomeMessage(TImportOutcome outcome)
{
    switch (outcome) {
    case ioMissing: return QStringLiteral("Is not valid Quillmere Path file1");
    case ioUnableImport: return QStringLiteral("Unable import destination");
    case ioUnreadable: return QStringLiteral("There is an error while trying to import the Quillmere path");
    case ioOk: break;
    }
    return {};
}

void TDestinationFilesService::Export(TRecordEditorForm& editor)
{
    auto* question = new TDialogForm;
    question->TextLabel()->setText(QStringLiteral("Include critical, identifying personal data?"));
    question->FNonStandartDialog = true;
    question->SetYesChecked(true);
    DialogForm = question;
    editor.hide();
    const int answer = TRecordEditorForm::RunModal(question);
    const bool withCriticalData = question->FYesChecked;
    FreeForm(question);
    if (answer != mrYes) {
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

TImportOutcome TDestinationFilesService::ImportPathFile(TRecordEditorForm& editor, const QString& fileName)
{
    TImportedDestination read;
    QString reason;
    const TImportOutcome outcome = ReadImportFile(fileName, read, &reason);
    if (outcome != ioOk) {
        LogFileAdd(QStringLiteral("ImportPathFile %1: %2").arg(fileName, reason));
        return outcome;
    }
    TPathRecord& path = Model::CurrentPath();
    path.Command = read.Script;
    path.Name = read.Name;
    editor.SetIsAfterImport(true);
    if (read.HasGroup) {
        path.GroupID = read.GroupID;
        path.Pos = read.Pos;
        editor.SetPosValue(read.Pos);
        editor.IsDefaultCB()->setChecked(read.IsDefault);
        editor.SetGroupID(read.GroupID);
    }
    return ioOk;
}

void TDestinationFilesService::TakeOver(TRecordEditorForm& editor)
{
    TPathRecord& path = Model::CurrentPath();
    editor.Edit(QStringLiteral("NameEdit"))->setText(path.Name);
    if (TRecordEditor1Form* contact = editor.ContactPage())
        contact->Field(QStringLiteral("NameEdit"))->setText(path.Name);
    path.Pos = editor.PosValue();
    path.GroupID = editor.GroupTag();
    editor.ParseScript();
    editor.SetStartRecordName(QString());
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
        const TImportOutcome outcome = ImportPathFile(editor, received.FilePath);
        if (outcome == ioOk) {
            if (!Model::CurrentPath().Name.isEmpty())
                TakeOver(editor);
        } else {
            ShowErrorMessage(OutcomeMessage(outcome));
        }
    } else if (received.ModalResult == mrContinue) {
        auto* picker = new TExplorerForm;
        picker->SetActionType(atPathImport);
        picker->SetCustomPath(folder);
        picker->OnFileSelected = [&editor](TExplorerForm* p) {
            const TImportOutcome outcome = ImportPathFile(editor, p->SelectedFile());
            if (outcome == ioOk)
                p->SetNeedClose(true);
            else
                p->ShowBaseHint(outcome == ioUnreadable ? OutcomeMessage(outcome)
                                                        : QStringLiteral("Is not valid Quillmere Path file"));
        };
        const int result = TRecordEditorForm::RunModal(picker);
        if (result == mrOk && !Model::CurrentPath().Name.isEmpty())
            TakeOver(editor);
        FreeForm(picker);
    }
    editor.ComeBack();
}

} // namespace qm
