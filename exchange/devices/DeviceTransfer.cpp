#include "exchange/devices/DeviceTransfer.h"

#include "core/ui/ModalResults.h"
#include "core/ui/ScreenRoutines.h"

namespace qm {
namespace {
std::unique_ptr<IDeviceTransfer>& Holder()
{
    static std::unique_ptr<IDeviceTransfer> transfer = std::make_unique<TDeviceTransferStandIn>();
    return transfer;
}
} // namespace

void TDeviceTransferStandIn::SendFile(QWidget*, const QString&)
{
    ShowPlainMessage(QStringLiteral("Sending files to another device is not available in this version."));
}

int TDeviceTransferStandIn::ReceiveFile(QWidget*, const QString&, const QString&, QString& path)
{
    // The path is emptied so the caller sees no received file.
    path.clear();
    return mrContinue;
}

IDeviceTransfer& DeviceTransfer() { return *Holder(); }

void SetDeviceTransfer(std::unique_ptr<IDeviceTransfer> transfer)
{
    // The holder is never left empty, so DeviceTransfer can always dereference it.
    Holder() = transfer ? std::move(transfer) : std::make_unique<TDeviceTransferStandIn>();
}

} // namespace qm
