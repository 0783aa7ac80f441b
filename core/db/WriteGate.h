#pragma once
#include <QString>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace qm {

// Holds back the writes to one database file until a check of the whole
// file (on a thread of its own, beside the lock screen) has given its
// verdict: a damaged file is found before anything is written to it. Every
// connection opened on the file while the gate is held commits only once
// the gate is opened, and never once it is refused (the transaction is
// rolled back, and the connection closes without folding its log into the
// file). Reads are never held back.
class TWriteGate {
public:
    // Begins holding back the writes to the file at path (one gate per
    // path; a gate held already is given again).
    static std::shared_ptr<TWriteGate> Hold(const QString& path);
    // The gate held or refused for the file, if any (none once opened).
    static std::shared_ptr<TWriteGate> Of(const QString& path);

    // Writes go on; the gate is forgotten.
    void Open();
    // Every write from now on is refused, for the reason given (what the
    // user is told).
    void Refuse(const QString& reason);
    // Waits for the verdict; true when writes may go on. While the gate is
    // held, the owner's hook (SetOnHeldWait) is called first, on the
    // waiting thread.
    bool Wait();
    // Waits for the verdict without the owner's hook: for a writer that
    // can wait before it begins (holding no lock of the vault meanwhile)
    // and must not hurry a check that is put off. Never on a thread that
    // the main thread waits for before the check may run.
    bool WaitUnhurried();
    // The hook of a check that may put off its start (VaultCheck): a writer
    // about to wait tells it so.
    void SetOnHeldWait(std::function<void()> hook);
    bool IsRefused() const;
    QString Reason() const;

    explicit TWriteGate(const QString& path) : FPath(path) {}

private:
    enum class TState { Held, Opened, Refused };
    QString FPath;
    mutable std::mutex FMutex;
    std::condition_variable FVerdict;
    TState FState = TState::Held;
    QString FReason;
    std::function<void()> FOnHeldWait;
};

} // namespace qm
