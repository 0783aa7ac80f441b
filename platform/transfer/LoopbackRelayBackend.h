#pragma once
#include "platform/transfer/TransferBackend.h"

#include <QStringList>
#include <memory>

namespace qm {

struct TRelayClientOptions {
    quint16 Port = 19461;
    // A sender gives up when no receiver has claimed its key by then.
    int WaitSeconds = 600;
    // Started, detached, when nothing answers on the port; empty: never.
    QString RelayProgram;
    QStringList RelayArguments;
    // How long to look for a relay that was just started.
    int StartRetryMs = 3000;
};

// The file-transfer service of this program: a client of the relay
// (TTransferRelay, the qm-transfer-relay program) on 127.0.0.1, over libcurl.
// Each Start runs one transfer on a worker thread of its own; the events
// are called from that thread.
//
// Start first asks the relay whether it is there; when nothing answers it
// starts the relay program detached and looks again for StartRetryMs.
// Sending: teErrorNoExistFile for a missing file; the key
// (tePreparingUpdatedKey); a wait of up to WaitSeconds for the receiver
// (teErrorNoRequest); teTransferring while the bytes move; teFinishedSuccess
// once the relay has handed every byte on. Receiving: teErrorFileNoDownloadPath
// for a missing folder; teErrorNoExistKey for a key nobody offers (or that
// was taken); teErrorFileNoDiskSpace when the folder's file system lacks the
// room; then tePreparingUpdatedFileList with the file's safe bare name
// (ReceivedName.h) and its path <folder>/<name>; the bytes go into
// <path>.sendanywhere (mode 0600), which is renamed to <path> once complete
// and never replaces an existing file. A transfer that ends otherwise leaves
// no partial file behind. teErrorServer when the relay cannot be reached or
// refuses the client. Every transfer ends with exactly one finishing event;
// a cancel from either side ends both with teFinishedCancel.
class TLoopbackRelayBackend final : public ITransferBackend {
public:
    explicit TLoopbackRelayBackend(TRelayClientOptions options);
    ~TLoopbackRelayBackend() override;

    void Init(const QString& apiKey, const QString& tokenPath) override;
    void SetCallback(TTransferEvent event, TCallback callback) override;
    void Send(const QString& filePath) override;
    void Receive(const QString& key, const QString& folder) override;
    void Start() override;
    void Cancel() override;
    void Wait() override;
    void Close() override;
    void Clean() override;
    QString GetFileName() override;
    QString GetFilePath() override;
    QString GetKey() override;
    quint64 GetFileSize() override;
    quint64 GetFileSent() override;

    // The suffix of a file still being received.
    static QString PartialSuffix() { return QStringLiteral(".sendanywhere"); }

    struct TImpl;

private:
    std::unique_ptr<TImpl> FImpl;
};

} // namespace qm
