#include "app/InstallServices.h"
#include "core/services/FileTransferService.h"
#include "exchange/transfer/FileTransferDialogService.h"

namespace qm {

void InstallServices()
{
    // Each subsystem that owns a service installs it here, one line each.
    SetFileTransferService(std::make_unique<TFileTransferDialogService>());
}

} // namespace qm
