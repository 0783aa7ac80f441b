#pragma once
#include "records/main/RecordEditorSeam.h"

namespace qm {

class TRecordEditorForm;

// The destination editor as the main window opens it: makes the editor,
// loads Model::CurrentPath() (edit) or fills a new destination from the
// request, shows it modally and frees it.
class TRecordEditorService final : public IRecordEditor {
public:
    int ShowEditor(QWidget* caller, const TRecordEditorRequest& request) override;
    // The new destination of the editor takes the values of a
    // single-destination file; false when the file cannot be read (said to
    // the user) or the user backed out of the question about a destination
    // that holds its identity.
    static bool TakeFile(TRecordEditorForm& editor, const QString& fileName);
};

} // namespace qm
