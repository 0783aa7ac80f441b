#pragma once
#include <memory>

namespace qm {

class TRecordEditorForm;

// Giving one destination to someone else and taking one over, from the
// destination editor's mode bar (Export in the edit mode, Import for a new
// destination). The real one is TDestinationFilesService
// (records/transfer/DestinationFilesService.h); tests install their own.
class IDestinationFiles {
public:
    virtual ~IDestinationFiles() = default;
    // Exports the destination of the editor (after its save question).
    virtual void Export(TRecordEditorForm& editor) = 0;
    // Takes a destination file over into the editor (as a new destination).
    virtual void Import(TRecordEditorForm& editor) = 0;
};

IDestinationFiles& DestinationFiles();
// nullptr: back to TDestinationFilesService.
void SetDestinationFiles(std::unique_ptr<IDestinationFiles> files);

} // namespace qm
