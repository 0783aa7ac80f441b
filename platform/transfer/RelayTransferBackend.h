#pragma once
#include "platform/transfer/TransferBackend.h"

#include <QStringList>
#include <memory>

namespace qm {

struct TRelayClientOptions {
    // Where the relay listens: a host name or an IPv4 or IPv6 address, read
    // as the network client reads it (TNetAddress): "127.1", "2130706433"
    // and "::1" are this computer as "127.0.0.1" is.
    QString Host = QStringLiteral("127.0.0.1");
    quint16 Port = 19461;
    // A sender gives up when no receiver has claimed its key by then.
    int WaitSeconds = 600;
    // Started, detached, when nothing answers on a relay of this computer
    // (a loopback Host), told to listen on the Host's address when that is
    // not the relay's own 127.0.0.1; empty: never.
    QString RelayProgram;
    QStringList RelayArguments;
    // How long to look for a relay that was just started.
    int StartRetryMs = 3000;
};

// The file-transfer service of this program: a client of the relay
// (TTransferRelay, the qm-transfer-relay program) on this computer or on
// another one of the network, over libcurl. Each Start runs one transfer on
// a worker thread of its own; the events are called from that thread.
//
// Nothing readable leaves this computer: the sender makes a fresh key
// (TransferKey.h) and seals the file's name, size and bytes with it
// (TransferCipher.h); the relay gets the offer's id, the check of the
// receiver's proof and the sealed bytes, none of which tells the key.
// The receiver derives the same values from the typed key, shows the proof,
// and opens every chunk before a byte of it reaches the disk.
//
// Start first asks the relay whether it is there; when nothing answers on a
// loopback host it starts the relay program detached and looks again for
// StartRetryMs. Sending: teErrorNoExistFile for a missing file; the key
// (tePreparingUpdatedKey, GetKey in groups of five digits); a wait of up to
// WaitSeconds for the receiver (teErrorNoRequest, also when the relay lets
// the key expire); teTransferring while the bytes move; teFinishedSuccess
// once the relay has handed every byte on. Receiving:
// teErrorFileNoDownloadPath for a missing folder; teErrorNoExistKey for a
// mistyped key (its check digit, told without asking the relay), a key
// nobody offers, or one that was taken, used or has expired; a file of a
// kind not asked for is refused as the interface says (nothing written, the
// offer cancelled at the relay); teErrorFileNoDiskSpace when the folder's
// file system lacks the room; then tePreparingUpdatedFileList with the file's safe bare name
// (ReceivedName.h) and its path <folder>/<name>; the bytes go
// into <path>.sendanywhere (mode 0600), which is renamed to <path> once
// complete and never replaces an existing file. A transfer that ends
// otherwise leaves no partial file behind. teErrorServer when the relay
// cannot be reached, refuses the client's API key, or hands on bytes that
// were not sealed with the key
// (changed, cut short or out of order). A relay that refuses an offer for
// its limits (too many offers of the installation, of its address, or in
// all) is no server error: the transfer ends with teFinishedError alone.
// Every transfer ends with exactly one finishing event; a cancel from
// either side ends both with teFinishedCancel. GetEndReason then says in
// words why it ended where the events do not: the relay's refusal, the
// relay's host that does not answer, what the relay saw of the other side
// (cancelled, refused the kind, stopped taking or sending the file, went
// away), a file that could not be written.
class TRelayTransferBackend final : public ITransferBackend {
public:
    explicit TRelayTransferBackend(TRelayClientOptions options);
    ~TRelayTransferBackend() override;

    void Init(const QString& apiKey, const QString& tokenPath) override;
    void SetCallback(TTransferEvent event, TCallback callback) override;
    void Send(const QString& filePath) override;
    void Receive(const QString& key, const QString& folder, const QStringList& kinds = {}) override;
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
    QString GetEndReason() override;

    // The suffix of a file still being received.
    static QString PartialSuffix() { return QStringLiteral(".sendanywhere"); }
    // Whether the host names this computer's loopback interface, as the
    // network client reads it.
    static bool IsLoopbackHost(const QString& host);
    // The relay's base URL ("http://host:port" as libcurl writes it: an
    // IPv4 address in its dotted form, an IPv6 address in brackets); empty
    // when the host is not a plain host name or address.
    static std::string BaseUrl(const QString& host, quint16 port);

    struct TImpl;

private:
    std::unique_ptr<TImpl> FImpl;
};

} // namespace qm
