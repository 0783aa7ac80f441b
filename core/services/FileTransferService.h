#pragma once
#include <QString>
#include <memory>

class QWidget;

namespace qm {

// What a receive through the file-transfer dialog gave.
struct TReceivedFile {
    // 6: a file arrived (FilePath); 11: the user prefers a file of this
    // computer (the opener then shows its file picker); 1 or 2: the user went
    // back, nothing arrived.
    int ModalResult = 2;
    QString FilePath; // the received file, when ModalResult is 6
};

// The file-transfer dialog, by which every window sends a file to another
// person or device by key, or receives one. The exchange subsystem installs
// the real one (exchange/transfer/FileTransferDialogService.h); windows below
// it call SendFile and ReceiveFile. Both show the dialog modally and return
// when it has closed; the caller hides and shows itself around them.
class IFileTransferService {
public:
    virtual ~IFileTransferService() = default;
    // Offers the file: the dialog shows the key to pass on and the progress.
    // control is the control the user pressed (kept for the dialog's
    // placement; may be null).
    virtual void SendFile(QWidget* control, const QString& attachment) = 0;
    // Takes the key from the user and receives one file, which must have the
    // extension (without the dot, any letter case), into the folder
    // (created by the caller). The received file never replaces one that
    // is there: it gets a free name ("name (1).ext").
    virtual TReceivedFile ReceiveFile(const QString& extension, const QString& downloadPath) = 0;
};

// The installed dialog. Before one is installed (tests of the lower
// folders) nothing is shown: sending does nothing and receiving gives 2;
// both write a line to the log.
IFileTransferService& FileTransfer();
void SetFileTransferService(std::unique_ptr<IFileTransferService> service);

// The one way every window sends a file: FileTransfer().SendFile.
void SendFile(QWidget* control, const QString& attachment);

} // namespace qm
