#include "records/editor/DestinationFilesSeam.h"

#include "records/transfer/DestinationFilesService.h"

namespace qm {
namespace {
std::unique_ptr<IDestinationFiles>& Holder()
{
    static std::unique_ptr<IDestinationFiles> files = std::make_unique<TDestinationFilesService>();
    return files;
}
} // namespace

IDestinationFiles& DestinationFiles() { return *Holder(); }

void SetDestinationFiles(std::unique_ptr<IDestinationFiles> files)
{
    Holder() = files ? std::move(files) : std::make_unique<TDestinationFilesService>();
}

} // namespace qm
