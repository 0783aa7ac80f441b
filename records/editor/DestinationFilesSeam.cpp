/*
 * Keeps one process-wide IDestinationFiles in a function-local static that is created as
 * TDestinationFilesService on first use. SetDestinationFiles replaces it, and an empty pointer
 * installs a fresh TDestinationFilesService instead.
 */
#include "records/editor/DestinationFilesSeam.h"

#include "records/transfer/DestinationFilesService.h"

namespace qm {
namespace {
std::unique_ptr<IDestinationFiles>& DestinationFilesHolder()
{
    static std::unique_ptr<IDestinationFiles> files = std::make_unique<TDestinationFilesService>();
    return files;
}
} // namespace

IDestinationFiles& DestinationFiles() { return *DestinationFilesHolder(); }

void SetDestinationFiles(std::unique_ptr<IDestinationFiles> files)
{
    DestinationFilesHolder() = files ? std::move(files) : std::make_unique<TDestinationFilesService>();
}

} // namespace qm
