#pragma once
#include "TransferTestSupport.h"

#include <memory>

namespace qm::test {

// Passes everything on to a back-end (the relay client) and notes each
// event it calls in a log, so the test waits for news before it advances
// the clock that reports them.
class TWakingBackend final : public ITransferBackend {
public:
    TWakingBackend(std::unique_ptr<ITransferBackend> inner, TEventLog& log) : FInner(std::move(inner)), FLog(log) {}
    void Init(const QString& apiKey, const QString& tokenPath) override { FInner->Init(apiKey, tokenPath); }
    void SetCallback(TTransferEvent event, TCallback callback) override
    {
        FInner->SetCallback(event, [this, event, callback] {
            callback();
            FLog.Add(event);
        });
    }
    void Send(const QString& filePath) override { FInner->Send(filePath); }
    void Receive(const QString& key, const QString& folder, const QStringList& kinds) override
    {
        FInner->Receive(key, folder, kinds);
    }
    void Start() override { FInner->Start(); }
    void Cancel() override { FInner->Cancel(); }
    void Wait() override { FInner->Wait(); }
    void Close() override { FInner->Close(); }
    void Clean() override { FInner->Clean(); }
    QString GetFileName() override { return FInner->GetFileName(); }
    QString GetFilePath() override { return FInner->GetFilePath(); }
    QString GetKey() override { return FInner->GetKey(); }
    quint64 GetFileSize() override { return FInner->GetFileSize(); }
    quint64 GetFileSent() override { return FInner->GetFileSent(); }
    QString GetEndReason() override { return FInner->GetEndReason(); }

private:
    std::unique_ptr<ITransferBackend> FInner;
    TEventLog& FLog;
};

} // namespace qm::test
