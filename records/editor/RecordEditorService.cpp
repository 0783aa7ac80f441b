/*
 * Opens the destination editor modally for the main window, reusing the editor instance that
 * already exists or creating one. In edit mode the editor must first read its steps. Otherwise the
 * request's values fill a new destination, and an optional file can then add its own values
 * through TakeFile. ShowEditor calls FreeForm on every return path: after an early cancel and
 * after exec ends.
 */
#include "records/editor/RecordEditorService.h"

#include "core/ErrorReporter.h"
#include "core/LogFile.h"
#include "core/model/Model.h"
#include "core/ui/DialogRoutines.h"
#include "core/ui/ModalResults.h"
#include "records/editor/RecordEditorForm.h"
#include "records/transfer/DestinationFilesService.h"

#include <QLineEdit>
#include <QSpinBox>

namespace qm {

bool TRecordEditorService::TakeFile(TRecordEditorForm& editor, const QString& fileName)
{
    // The new destination as it stands before the file: what the file
    // brings counts as a change, so leaving asks "Save Changes?".
    editor.TakeStateSnapshot();
    TImportedDestination read;
    QString reason;
    // ReadPathFile fills read and reason. Any outcome other than ioOk ends here with the message
    // built from that outcome, and the editor keeps only the snapshot taken above.
    const TImportOutcome outcome = TDestinationFilesService::ReadPathFile(fileName, read, &reason);
    if (outcome != ioOk) {
        ShowErrorMessage(TDestinationFilesService::OutcomeMessage(outcome, reason));
        return false;
    }
    // false: the user backed out of the question about a held identity
    return TDestinationFilesService::TakeOver(editor, read);
}

int TRecordEditorService::ShowEditor(QWidget* caller, const TRecordEditorRequest& request)
{
    Q_UNUSED(caller);
    // An editor that is already open is reconfigured rather than duplicated.
    auto* editor = TRecordEditorForm::Instance() ? TRecordEditorForm::Instance() : new TRecordEditorForm;
    editor->NeedBrowserNewTask = request.NeedBrowserNewTask;
    if (request.EditMode == emEdit) {
        editor->SetEditMode(emEdit);
        // The steps must be read before ExecuteDestination is set. When they cannot be read, the
        // form is freed and mrCancel is returned without the form ever being shown.
        if (!editor->ParseScript()) {
            ShowErrorMessage(QStringLiteral("This destination cannot be edited: its steps cannot be read."));
            FreeForm(editor);
            return mrCancel;
        }
        editor->ExecuteDestination = request.ExecuteDestination;
    } else {
        editor->SetEditMode(request.EditMode);
        // An empty request value leaves that edit's current text as it is, so an empty Email does
        // not clear whatever the form already holds.
        const auto fill = [editor](const char* name, const QString& value) {
            if (!value.isEmpty())
                editor->Edit(QLatin1String(name))->setText(value);
        };
        fill("NameEdit", request.Name);
        fill("UrlEdit", request.Url);
        fill("UserNameEdit", request.UserName);
        fill("EmailEdit", request.Email);
        fill("PassEdit", request.Pass);
        editor->SetUserEmailState(ltDefault);
        editor->SetAutoLogin(false);
        editor->PosSB()->setValue(request.Pos);
        editor->SetGroupID(request.GroupId);
        // This runs after the request's fields are filled, so TakeFile's snapshot already includes
        // them and only the file's values count as changes.
        if (!request.ImportFile.isEmpty() && !TakeFile(*editor, request.ImportFile)) {
            FreeForm(editor);
            return mrCancel;
        }
    }
    const int result = editor->exec();
    FreeForm(editor);
    return result;
}

} // namespace qm
