#pragma once
#include "records/main/RecordEditorSeam.h"

namespace qm {

// The destination editor as the main window opens it: makes the editor,
// loads Model::CurrentPath() (edit) or fills a new destination from the
// request, shows it modally and frees it.
class TRecordEditorService final : public IRecordEditor {
public:
    int ShowEditor(QWidget* caller, const TRecordEditorRequest& request) override;
};

} // namespace qm
