/*
 * Holds the process-wide destination editor in a function-local static, created as
 * TRecordEditorService on first use; SetRecordEditor replaces it, and nullptr puts a fresh service
 * back.
 */
#include "records/main/RecordEditorSeam.h"
#include "records/editor/RecordEditorService.h"

namespace qm {
namespace {
std::unique_ptr<IRecordEditor>& RecordEditorHolder()
{
    static std::unique_ptr<IRecordEditor> editor = std::make_unique<TRecordEditorService>();
    return editor;
}
} // namespace

IRecordEditor& RecordEditor() { return *RecordEditorHolder(); }

void SetRecordEditor(std::unique_ptr<IRecordEditor> editor)
{
    RecordEditorHolder() = editor ? std::move(editor) : std::make_unique<TRecordEditorService>();
}

} // namespace qm
