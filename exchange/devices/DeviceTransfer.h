#pragma once
#include <QString>
#include <memory>

class QWidget;

namespace qm {

// How the device registry moves files between devices: the file-transfer
// dialog sends this device's identity file and receives the files of the
// other devices.
class IDeviceTransfer {
public:
    virtual ~IDeviceTransfer() = default;
    virtual void SendFile(QWidget* caller, const QString& path) = 0;
    // Receives a file of the extension into the folder. 6: a file arrived
    // (its path in path); 11: the user prefers a file of this computer;
    // anything else: nothing came.
    virtual int ReceiveFile(QWidget* caller, const QString& extension, const QString& folder, QString& path) = 0;
};

// Until the file-transfer dialog is installed: nothing can be sent (the user
// is told so), and receiving goes straight to choosing a local file.
class TDeviceTransferStandIn final : public IDeviceTransfer {
public:
    void SendFile(QWidget* caller, const QString& path) override;
    int ReceiveFile(QWidget* caller, const QString& extension, const QString& folder, QString& path) override;
};

IDeviceTransfer& DeviceTransfer();
// nullptr goes back to the stand-in.
void SetDeviceTransfer(std::unique_ptr<IDeviceTransfer> transfer);

} // namespace qm
