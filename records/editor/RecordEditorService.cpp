#include "records/editor/RecordEditorService.h"

#include "core/ErrorReporter.h"
#include "core/LogFile.h"
#include "core/model/Model.h"
#include "core/ui/DialogRoutines.h"
#include "core/ui/ModalResults.h"
#include "records/editor/RecordEditorForm.h"

#include <QLineEdit>
#include <QSpinBox>

namespace qm {

int TRecordEditorService::ShowEditor(QWidget* caller, const TRecordEditorRequest& request)
{
    Q_UNUSED(caller);
    auto* editor = TRecordEditorForm::Instance() ? TRecordEditorForm::Instance() : new TRecordEditorForm;
    editor->NeedBrowserNewTask = request.NeedBrowserNewTask;
    if (request.EditMode == emEdit) {
        editor->SetEditMode(emEdit);
        if (!editor->ParseScript()) {
            ShowErrorMessage(QStringLiteral("This destination cannot be edited: its steps cannot be read."));
            FreeForm(editor);
            return mrCancel;
        }
        editor->ExecuteDestination = request.ExecuteDestination;
    } else {
        editor->SetEditMode(request.EditMode);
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
    }
    const int result = editor->exec();
    FreeForm(editor);
    return result;
}

} // namespace qm
