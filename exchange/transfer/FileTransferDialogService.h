#pragma once
#include "core/services/FileTransferService.h"

namespace qm {

// The file-transfer service of the program: TSendAnywhereForm, shown
// modally, once per call (app/InstallServices.cpp installs it).
class TFileTransferDialogService final : public IFileTransferService {
public:
    void SendFile(QWidget* control, const QString& attachment) override;
    TReceivedFile ReceiveFile(const QString& extension, const QString& downloadPath) override;
};

} // namespace qm
