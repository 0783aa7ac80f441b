#include "records/editor/DestinationFilesSeam.h"

#include "core/LogFile.h"
#include "records/editor/RecordEditorForm.h"

namespace qm {
namespace {
std::unique_ptr<IDestinationFiles>& Holder()
{
    static std::unique_ptr<IDestinationFiles> files = std::make_unique<TDestinationFilesStandIn>();
    return files;
}
} // namespace

void TDestinationFilesStandIn::Export(TRecordEditorForm& editor)
{
    LogFileAdd(QStringLiteral("DestinationFiles: exporting a destination is not available in this build"));
    editor.ShowBaseHint(QStringLiteral("Exporting a destination is not available in this build"));
}

void TDestinationFilesStandIn::Import(TRecordEditorForm& editor)
{
    LogFileAdd(QStringLiteral("DestinationFiles: importing a destination is not available in this build"));
    editor.ShowBaseHint(QStringLiteral("Importing a destination is not available in this build"));
}

IDestinationFiles& DestinationFiles() { return *Holder(); }

void SetDestinationFiles(std::unique_ptr<IDestinationFiles> files)
{
    Holder() = files ? std::move(files) : std::make_unique<TDestinationFilesStandIn>();
}

} // namespace qm
