/*
 * Holds the process-wide file-transfer service in a function-local static slot, which starts with
 * a fallback that only logs, and forwards the free SendFile function to whatever is installed.
 * Installing null puts the fallback back, so FileTransfer() never dereferences an empty pointer.
 */
#include "core/services/FileTransferService.h"
#include "core/LogFile.h"

namespace qm {
namespace {

// Without the dialog there is nothing to show; the log says why nothing
// happened.
class TNoFileTransferService final : public IFileTransferService {
public:
    void SendFile(QWidget*, const QString&) override
    {
        LogFileAdd(QStringLiteral("SendFile: the file-transfer dialog is not installed"));
    }
    TReceivedFile ReceiveFile(const QString&, const QString&) override
    {
        LogFileAdd(QStringLiteral("ReceiveFile: the file-transfer dialog is not installed"));
        // A default TReceivedFile: ModalResult 2 and an empty FilePath.
        return {};
    }
};

std::unique_ptr<IFileTransferService>& FileTransferServiceSlot()
{
    static std::unique_ptr<IFileTransferService> s = std::make_unique<TNoFileTransferService>();
    return s;
}

} // namespace

IFileTransferService& FileTransfer() { return *FileTransferServiceSlot(); }

void SetFileTransferService(std::unique_ptr<IFileTransferService> service)
{
    FileTransferServiceSlot() = service ? std::move(service) : std::make_unique<TNoFileTransferService>();
}

void SendFile(QWidget* control, const QString& attachment) { FileTransfer().SendFile(control, attachment); }

} // namespace qm
