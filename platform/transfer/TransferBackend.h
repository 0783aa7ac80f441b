#pragma once
#include <QString>
#include <QStringList>
#include <functional>

namespace qm {

// The events of a file transfer by key, in the order a client registers
// their callbacks.
enum TTransferEvent : int {
    teFinishedSuccess = 0,       // the transfer finished
    teFinishedCancel,            // the transfer was cancelled (by either side)
    teFinishedError,             // the transfer ended in an error
    teErrorServer,               // the relay cannot be reached or failed
    teErrorNoRequest,            // no receiver asked for the file in time
    teErrorNoExistKey,           // no transfer exists for the key
    teErrorFileNoDownloadPath,   // the receiving folder does not exist
    teErrorFileNoDiskSpace,      // too little free space for the file
    teErrorNoExistFile,          // the file to send does not exist
    tePreparingUpdatedFileList,  // the receiver learned name, path and size
    tePreparingUpdatedKey,       // the sender has its key
    teTransferring,              // bytes are moving
};
inline constexpr int TransferEventCount = 12;

// A file-transfer service reached by key: the sender offers a file and gets
// a key, the receiver names the key and a folder, and the file moves from
// one to the other. Control calls return at once (Cancel excepted, see
// there); every outcome arrives as an event, on the back-end's own thread.
// A transfer reports the reason events (teErrorServer ... teErrorNoExistFile)
// before its finishing event, and exactly one finishing event
// (teFinishedSuccess, teFinishedCancel or teFinishedError) per Start.
//
// Control calls and getters come from one thread (the UI thread); the
// getters may be called while a transfer runs.
class ITransferBackend {
public:
    using TCallback = std::function<void()>;

    virtual ~ITransferBackend() = default;

    // The client's key for the service and the file that keeps this
    // installation's token. Once, before anything else.
    virtual void Init(const QString& apiKey, const QString& tokenPath) = 0;
    // The callback of one event; it runs on the back-end's thread and must
    // return quickly.
    virtual void SetCallback(TTransferEvent event, TCallback callback) = 0;

    // Chooses what the next Start does: offer a file, or fetch the file of a
    // key into a folder. kinds are the extensions the receiver takes
    // (without the dot, any letter case; "" for a name without one), empty
    // for any: a file of another kind is refused as soon as its name is
    // known, before anything of it is written (tePreparingUpdatedFileList
    // with its name and no path, then teFinishedCancel; the sender's side
    // ends with teFinishedCancel too).
    virtual void Send(const QString& filePath) = 0;
    virtual void Receive(const QString& key, const QString& folder, const QStringList& kinds = {}) = 0;
    virtual void Start() = 0;
    // Ends a running transfer (both sides see teFinishedCancel). Returns once
    // the transfer's events have all been delivered; nothing when idle.
    virtual void Cancel() = 0;
    // Blocks until the running transfer has ended.
    virtual void Wait() = 0;
    // Ends any transfer and releases connections (Close), and also forgets
    // the callbacks (Clean).
    virtual void Close() = 0;
    virtual void Clean() = 0;

    // What the transfer knows so far: the file's bare name, its full path
    // on this side, the key, the file's size and the bytes moved.
    virtual QString GetFileName() = 0;
    virtual QString GetFilePath() = 0;
    virtual QString GetKey() = 0;
    virtual quint64 GetFileSize() = 0;
    virtual quint64 GetFileSent() = 0;
    // Why the transfer ended, in words for the user, where its events do
    // not say it all (a refusal of the service, what it saw of the other
    // side, the error of a file); empty when they do. Read once the
    // finishing event came.
    virtual QString GetEndReason() { return {}; }
};

} // namespace qm
