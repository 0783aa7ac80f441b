/*
 * Carries a transfer back-end's events, which arrive on its own thread, over to the UI thread.
 * Each event's callback appends a state code to a locked list. A 10 ms UI timer takes one code per
 * tick, fetches from the back-end the values that code needs, and passes them to OnListen. Every
 * callback holds the list through a shared_ptr, so one that fires after destruction still finds
 * it, now marked closed. Init installs the callbacks, and Start begins polling.
 */
#include "exchange/transfer/SendAnywhere.h"
#include "core/ui/UiClock.h"
#include "exchange/transfer/TransferSettings.h"

namespace qm {

// A value outside the enumeration falls through to STATE_FINISHED_ERROR, so it ends the transfer
// instead of being dropped.
int StateOfEvent(TTransferEvent event)
{
    switch (event) {
    case teFinishedSuccess: return STATE_FINISHED_SUCCESS;
    case teFinishedCancel: return STATE_FINISHED_CANCEL;
    case teFinishedError: return STATE_FINISHED_ERROR;
    case teErrorServer: return STATE_ERROR_SERVER;
    case teErrorNoRequest: return STATE_ERROR_NO_REQUEST;
    case teErrorNoExistKey: return STATE_ERROR_NO_EXIST_KEY;
    case teErrorFileNoDownloadPath: return STATE_ERROR_FILE_NO_DOWNLOAD_PATH;
    case teErrorFileNoDiskSpace: return STATE_ERROR_FILE_NO_DISK_SPACE;
    case teErrorNoExistFile: return STATE_ERROR_NO_EXIST_FILE;
    case tePreparingUpdatedFileList: return STATE_PREPARING_UPDATED_FILE_LIST;
    case tePreparingUpdatedKey: return STATE_PREPARING_UPDATED_KEY;
    case teTransferring: return STATE_TRANSFERRING;
    }
    return STATE_FINISHED_ERROR;
}

void TSendAnywhere::TShared::Append(int state)
{
    std::lock_guard<std::mutex> lock(Mutex);
    // Once the destructor has marked the list closed, late events append nothing.
    if (Closed)
        return;
    // A run of transferring codes is reported once; an unread one at the
    // end already stands for the new one.
    if (state == STATE_TRANSFERRING && States.size() > Last && States.back() == STATE_TRANSFERRING)
        return;
    States.push_back(state);
}

// A null backend means the default from CreateTransferBackend. The timer handler captures this, so
// the destructor detaches it first.
TSendAnywhere::TSendAnywhere(std::unique_ptr<ITransferBackend> backend)
    : FShared(std::make_shared<TShared>())
    , FBackend(backend ? std::move(backend) : CreateTransferBackend())
    , FTimer(UiClock().CreateTimer())
{
    FTimer->SetHandler([this] { OnTimerListener(); });
}

TSendAnywhere::~TSendAnywhere()
{
    // With the timer stopped and its handler gone, no tick can run on an object being destroyed.
    FTimer->Stop();
    FTimer->SetHandler({});
    {
        std::lock_guard<std::mutex> lock(FShared->Mutex);
        FShared->Closed = true;
    }
    // The back-end ends its transfer here; its late events find the list
    // closed.
    FBackend.reset();
}

void TSendAnywhere::Init(const QString& apikey, const QString& tokenpath)
{
    FBackend->Init(apikey, tokenpath);
    // Each callback captures the shared list and its own code by value, never this.
    for (int e = 0; e < TransferEventCount; ++e) {
        const auto event = static_cast<TTransferEvent>(e);
        const int state = StateOfEvent(event);
        FBackend->SetCallback(event, [shared = FShared, state] { shared->Append(state); });
    }
}

void TSendAnywhere::Send(const QString& filePath)
{
    FSendMode = true;
    FBackend->Send(filePath);
}

void TSendAnywhere::Receive(const QString& key, const QString& path, const QStringList& kinds)
{
    FSendMode = false;
    FBackend->Receive(key, path, kinds);
}

void TSendAnywhere::Start()
{
    // Clear comes first so codes from an earlier attempt are not reported. STATE_WAIT has no
    // back-end event, so it is pushed here as the first code.
    Clear();
    {
        std::lock_guard<std::mutex> lock(FShared->Mutex);
        FShared->States.push_back(STATE_WAIT);
    }
    FTimer->Start(10);
    FBackend->Start();
}

void TSendAnywhere::Cancel() { FBackend->Cancel(); }
void TSendAnywhere::Wait() { FBackend->Wait(); }

void TSendAnywhere::Close()
{
    Clear();
    FBackend->Close();
}

void TSendAnywhere::Clean()
{
    Clear();
    FBackend->Clean();
}

void TSendAnywhere::Clear()
{
    FileName.clear();
    FilePath.clear();
    Key.clear();
    FileSize = 0;
    FileSent = 0;
    FEndReason.clear();
    std::lock_guard<std::mutex> lock(FShared->Mutex);
    FShared->States.clear();
    // Last returns to 0 with the list so it stays a valid index into States.
    FShared->Last = 0;
}

bool TSendAnywhere::IsPolling() const { return FTimer->IsActive(); }

int TSendAnywhere::PendingStates() const
{
    std::lock_guard<std::mutex> lock(FShared->Mutex);
    return int(FShared->States.size() - FShared->Last);
}

void TSendAnywhere::OnTimerListener()
{
    // Without a listener nothing is taken from the list, and the codes wait.
    if (!OnListen)
        return;
    int state = 0;
    {
        std::lock_guard<std::mutex> lock(FShared->Mutex);
        std::vector<int>& states = FShared->States;
        size_t& last = FShared->Last;
        if (last >= states.size())
            return;
        // Example: with [12, 12, 12, 1] and Last 0, this tick reports 12 and leaves Last at 3. The
        // next tick reports 1, reaches the end and empties the list.
        state = states[last++];
        if (state == STATE_TRANSFERRING)
            while (last < states.size() && states[last] == STATE_TRANSFERRING)
                ++last;
        if (last == states.size()) {
            // Everything read: the list starts afresh, so it stays small
            // however long the transfer runs.
            states.clear();
            last = 0;
        }
    }
    switch (state) {
    case STATE_FINISHED_SUCCESS:
    case STATE_FINISHED_CANCEL:
    case STATE_FINISHED_ERROR:
        // After the listener returns, the stopped timer makes this tick call Clear, which drops
        // any codes behind the finishing one.
        FTimer->Stop();
        FEndReason = FBackend->GetEndReason();
        break;
    case STATE_PREPARING_UPDATED_FILE_LIST:
        FileName = FBackend->GetFileName();
        FilePath = FBackend->GetFilePath();
        FileSize = FBackend->GetFileSize();
        break;
    case STATE_PREPARING_UPDATED_KEY:
        Key = FBackend->GetKey();
        break;
    case STATE_TRANSFERRING:
        // Only the first transferring code of a send fetches name, path and size. Clearing
        // FSendMode makes later ticks fetch only the bytes sent.
        if (FSendMode) {
            FSendMode = false;
            FileName = FBackend->GetFileName();
            FilePath = FBackend->GetFilePath();
            FileSize = FBackend->GetFileSize();
        }
        FileSent = FBackend->GetFileSent();
        break;
    default:
        break;
    }
    // A copy: the handler may clear OnListen.
    const TListener listener = OnListen;
    listener(state, FileName, FilePath, Key, FileSize, FileSent);
    // This check comes after the listener, so a finishing code's values reach it before Clear
    // empties them.
    if (!FTimer->IsActive())
        Clear();
}

} // namespace qm
