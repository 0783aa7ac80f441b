#include "records/main/RecordEditorSeam.h"
#include "core/LogFile.h"
#include "core/ui/BaseForm.h"
#include "core/ui/ModalResults.h"

namespace qm {
namespace {
std::unique_ptr<IRecordEditor>& Holder()
{
    static std::unique_ptr<IRecordEditor> editor = std::make_unique<TRecordEditorStandIn>();
    return editor;
}
} // namespace

int TRecordEditorStandIn::ShowEditor(QWidget* caller, const TRecordEditorRequest& request)
{
    LogFileAdd(QStringLiteral("RecordEditor: the destination editor is not installed (mode %1)").arg(request.EditMode));
    if (auto* form = qobject_cast<TBaseForm*>(caller))
        form->ShowBaseHint(QStringLiteral("The destination editor is not available in this build"));
    return mrCancel;
}

IRecordEditor& RecordEditor() { return *Holder(); }

void SetRecordEditor(std::unique_ptr<IRecordEditor> editor)
{
    Holder() = editor ? std::move(editor) : std::make_unique<TRecordEditorStandIn>();
}

} // namespace qm
