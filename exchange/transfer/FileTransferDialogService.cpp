/*
 * Each call shows a fresh TSendAnywhereForm modally, calling FreeForm on the global form pointer
 * before and after. A receive returns the form's modal result, and the received path only when
 * that result is mrYes.
 */
#include "exchange/transfer/FileTransferDialogService.h"
#include "core/ui/DialogRoutines.h"
#include "core/ui/ModalResults.h"
#include "exchange/transfer/SendAnywhereForm.h"

namespace qm {

void TFileTransferDialogService::SendFile(QWidget*, const QString& attachment)
{
    FreeForm(SendAnywhereForm);
    auto* form = new TSendAnywhereForm;
    form->FilePath = attachment;
    form->setMode(mSend);
    form->exec();
    FreeForm(SendAnywhereForm);
}

TReceivedFile TFileTransferDialogService::ReceiveFile(const QString& extension, const QString& downloadPath)
{
    FreeForm(SendAnywhereForm);
    auto* form = new TSendAnywhereForm;
    form->Extension = extension;
    form->DownloadPath = downloadPath;
    form->setMode(mReceive);
    TReceivedFile received;
    received.ModalResult = form->exec();
    // The form closes with mrYes after it has reported a finished transfer; any other result
    // leaves FilePath empty.
    if (received.ModalResult == mrYes)
        received.FilePath = form->FilePath;
    FreeForm(SendAnywhereForm);
    return received;
}

} // namespace qm
