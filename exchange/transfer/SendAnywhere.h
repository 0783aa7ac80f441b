#pragma once
#include "platform/transfer/TransferBackend.h"

#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace qm {

class IUiTimer;

// State codes a transfer reports, one per back-end event; Start adds
// STATE_WAIT itself.
inline constexpr int STATE_FINISHED_SUCCESS = 1;
inline constexpr int STATE_FINISHED_CANCEL = 2;
inline constexpr int STATE_FINISHED_ERROR = 3;
inline constexpr int STATE_ERROR_SERVER = 4;
inline constexpr int STATE_ERROR_NO_REQUEST = 5;
inline constexpr int STATE_ERROR_NO_EXIST_KEY = 6;
inline constexpr int STATE_ERROR_FILE_NO_DOWNLOAD_PATH = 7;
inline constexpr int STATE_ERROR_FILE_NO_DISK_SPACE = 8;
inline constexpr int STATE_ERROR_NO_EXIST_FILE = 9;
inline constexpr int STATE_PREPARING_UPDATED_FILE_LIST = 10;
inline constexpr int STATE_PREPARING_UPDATED_KEY = 11;
inline constexpr int STATE_TRANSFERRING = 12;
inline constexpr int STATE_WAIT = 13;

// The code of a back-end event.
int StateOfEvent(TTransferEvent event);

using TListener = std::function<void(int aState, const QString& fileName, const QString& filePath, const QString& key,
                                     quint64 fileSize, quint64 fileSent)>;

// The only caller of the file-transfer back-end. It forwards the control
// calls and turns the back-end's events, which arrive on the back-end's own
// thread, into calls of OnListen on the UI thread: each event appends its
// code to a list under a lock, and a 10 ms timer (UiClock) reports at most
// one code per tick, a run of STATE_TRANSFERRING codes counting as one. All
// getter calls to the back-end happen in the tick, for the codes that need
// them: 10 name, path and size; 11 the key; 12 the bytes moved, and on the
// first 12 of a send also name, path and size; a finishing code (1, 2, 3)
// the words that say why the transfer ended (EndReason, for the listener of
// that code; empty where the codes say it all). A finishing code stops the
// timer and drops whatever arrived behind it. Without OnListen
// the codes stay in the list unread and the timer keeps running.
//
// Order of use: Init once; for each attempt Cancel, then Send or Receive,
// then Start; OnListen cleared, then Cancel, when done. Events that arrive
// after the wrapper is gone do nothing.
class TSendAnywhere {
public:
    // The back-end from CreateTransferBackend() unless one is given.
    explicit TSendAnywhere(std::unique_ptr<ITransferBackend> backend = {});
    ~TSendAnywhere();
    TSendAnywhere(const TSendAnywhere&) = delete;
    TSendAnywhere& operator=(const TSendAnywhere&) = delete;

    void Init(const QString& apikey, const QString& tokenpath);
    void Send(const QString& filePath);
    // kinds: the extensions the receiver takes (ITransferBackend::Receive).
    void Receive(const QString& key, const QString& path, const QStringList& kinds = {});
    void Start();
    void Cancel();
    void Wait();
    void Close();
    void Clean();
    // Forgets the transfer record and the codes.
    void Clear();

    TListener OnListen;

    // Why the transfer ended, in words, while its finishing code is
    // reported (ITransferBackend::GetEndReason); empty otherwise.
    const QString& EndReason() const { return FEndReason; }

    bool IsPolling() const;
    bool SendMode() const { return FSendMode; }
    // Codes in the list not yet reported (tests).
    int PendingStates() const;
    ITransferBackend& Backend() { return *FBackend; }

private:
    // What the back-end's threads share with the UI thread: the list alone.
    struct TShared {
        std::mutex Mutex;
        std::vector<int> States;
        size_t Last = 0; // index of the next unread code
        bool Closed = false;
        void Append(int state);
    };

    void OnTimerListener();

    std::shared_ptr<TShared> FShared;
    std::unique_ptr<ITransferBackend> FBackend;
    std::unique_ptr<IUiTimer> FTimer;
    bool FSendMode = false;
    QString FileName;
    QString FilePath;
    QString Key;
    quint64 FileSize = 0;
    quint64 FileSent = 0;
    QString FEndReason;
};

} // namespace qm
