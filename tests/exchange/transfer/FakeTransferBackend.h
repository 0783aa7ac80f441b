/*
 * A fake transfer back-end that records each call as a line of text in a state object shared with
 * the test, and keeps one callback per event for the test to fire from any thread. Getters return
 * state fields under the same mutex and count how often they were asked. The state outlives the
 * back-end, whose destructor records "Destroy".
 */
#pragma once
#include "platform/transfer/TransferBackend.h"

#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <mutex>

namespace qm::test {

// A back-end whose events the test calls, from any thread. Its state is
// shared, so the test keeps it after the wrapper (and the back-end) are gone.
struct TFakeTransferState {
    std::mutex Mutex;
    std::array<ITransferBackend::TCallback, TransferEventCount> Callbacks;
    QStringList Calls;
    QString FileName, FilePath, Key;
    quint64 FileSize = 0, FileSent = 0;
    QString EndReason;
    int GetterCalls = 0;
    std::function<void()> OnCancel; // runs inside Cancel (a back-end reports its cancel there)

    void Fire(TTransferEvent event)
    {
        // The callback is copied under the lock and run outside it, so it may call SetCallback or
        // a getter, which take the same non-recursive mutex, without deadlock.
        ITransferBackend::TCallback callback;
        {
            std::lock_guard<std::mutex> lock(Mutex);
            callback = Callbacks[size_t(event)];
        }
        if (callback)
            callback();
    }
    void Call(const QString& call)
    {
        std::lock_guard<std::mutex> lock(Mutex);
        Calls << call;
    }
    // Returns and clears the log, so each check sees only the calls since the last one.
    QStringList TakeCalls()
    {
        std::lock_guard<std::mutex> lock(Mutex);
        QStringList c = Calls;
        Calls.clear();
        return c;
    }
};

class TFakeTransferBackend final : public ITransferBackend {
public:
    explicit TFakeTransferBackend(std::shared_ptr<TFakeTransferState> state) : S(std::move(state)) {}
    ~TFakeTransferBackend() override { S->Call(QStringLiteral("Destroy")); }

    void Init(const QString& apiKey, const QString& tokenPath) override
    {
        S->Call(QStringLiteral("Init %1 %2").arg(apiKey, tokenPath));
    }
    void SetCallback(TTransferEvent event, TCallback callback) override
    {
        S->Call(QStringLiteral("SetCallback %1").arg(int(event)));
        std::lock_guard<std::mutex> lock(S->Mutex);
        S->Callbacks[size_t(event)] = std::move(callback);
    }
    void Send(const QString& filePath) override { S->Call(QStringLiteral("Send ") + filePath); }
    void Receive(const QString& key, const QString& folder, const QStringList& kinds) override
    {
        // With key K, folder F and kinds qmf and qmb this records "Receive K F kinds qmf,qmb";
        // with no kinds the line ends after the folder.
        S->Call(QStringLiteral("Receive %1 %2").arg(key, folder)
                + (kinds.isEmpty() ? QString() : QStringLiteral(" kinds ") + kinds.join(QLatin1Char(','))));
    }
    void Start() override { S->Call(QStringLiteral("Start")); }
    void Cancel() override
    {
        // Recorded before the hook runs, so the log shows Cancel ahead of whatever the hook
        // triggers.
        S->Call(QStringLiteral("Cancel"));
        if (S->OnCancel)
            S->OnCancel();
    }
    void Wait() override { S->Call(QStringLiteral("Wait")); }
    void Close() override { S->Call(QStringLiteral("Close")); }
    void Clean() override { S->Call(QStringLiteral("Clean")); }
    QString GetFileName() override { return Get(S->FileName); }
    QString GetFilePath() override { return Get(S->FilePath); }
    QString GetKey() override { return Get(S->Key); }
    quint64 GetFileSize() override { return Get(S->FileSize); }
    quint64 GetFileSent() override { return Get(S->FileSent); }
    QString GetEndReason() override { return Get(S->EndReason); }

private:
    // The copy is taken while locked; GetterCalls counts calls to all six getters.
    template <class T>
    T Get(const T& value)
    {
        std::lock_guard<std::mutex> lock(S->Mutex);
        ++S->GetterCalls;
        return value;
    }
    std::shared_ptr<TFakeTransferState> S;
};

} // namespace qm::test
