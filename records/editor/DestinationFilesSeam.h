#pragma once
#include <memory>

namespace qm {

class TRecordEditorForm;

// Giving one destination to someone else and taking one over, from the
// destination editor's mode bar (Export in the edit mode, Import for a new
// destination). The single-destination file exchange installs the real one;
// until then a stand-in says that it is not available and changes nothing.
class IDestinationFiles {
public:
    virtual ~IDestinationFiles() = default;
    // Exports the destination of the editor (after its save question).
    virtual void Export(TRecordEditorForm& editor) = 0;
    // Takes a destination file over into the editor (as a new destination).
    virtual void Import(TRecordEditorForm& editor) = 0;
};

class TDestinationFilesStandIn final : public IDestinationFiles {
public:
    void Export(TRecordEditorForm& editor) override;
    void Import(TRecordEditorForm& editor) override;
};

IDestinationFiles& DestinationFiles();
// nullptr: back to the stand-in.
void SetDestinationFiles(std::unique_ptr<IDestinationFiles> files);

} // namespace qm
