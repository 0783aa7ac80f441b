#pragma once
#include <QString>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace qm {

// Holds back the writes to one database file until a check of the whole
// file (on a thread of its own, beside the lock screen) has given its
// verdict: a damaged file is found before anything is written to it. Every
// connection opened on the file while the gate is held commits only once
// the gate is opened, and never once it is refused (the transaction is
// rolled back, and the connection closes without folding its log into the
// file). Reads are never held back.
//
// A writer waits for the verdict before it takes the file's write lock,
// never while it holds it (another writer would give up on the lock after
// its busy timeout): a transaction waits before it begins
// (TSqliteConnection::Begin), and a statement that writes on its own, which
// reaches the commit only once it holds the lock, is turned back there,
// rolled back, and run again once the verdict is in (Step). On the main
// thread the wait keeps the windows drawing and tells the user why
// (SetMainThreadWaiter).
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
    // waiting thread. (A commit that waits holds the file's write lock: the
    // writers wait before, with WaitToWrite.)
    bool Wait();
    // Waits for the verdict before a write begins, holding no lock of the
    // file: the owner's hook is called first, as Wait does; on the main
    // thread the waiter set for it waits (see SetMainThreadWaiter), on
    // another the thread blocks. True when writes may go on.
    bool WaitToWrite();
    // Waits for the verdict without the owner's hook: for a writer that
    // can wait before it begins (holding no lock of the vault meanwhile)
    // and must not hurry a check that is put off. Never on a thread that
    // the main thread waits for before the check may run.
    bool WaitUnhurried();
    // Waits at most ms milliseconds for the verdict (no hook); true when it
    // is in.
    bool WaitFor(int ms);
    // The hook of a check that may put off its start (VaultCheck): a writer
    // about to wait tells it so.
    void SetOnHeldWait(std::function<void()> hook);
    // Calls fn once the verdict is in, on the thread that gives it; at once,
    // on this thread, when it is in already.
    void OnVerdict(std::function<void()> fn);
    bool IsSettled() const;
    bool IsRefused() const;
    QString Reason() const;
    // The writers waiting for the verdict before they begin (WaitToWrite),
    // and a wait until there are at least n of them: for tests.
    int Waiting() const;
    void AwaitWaiting(int n) const;

    // How the main thread waits for a verdict before it writes: returns
    // once the gate is settled. The windows install one that keeps them
    // drawing while the user's input waits, and shows why
    // (core/ui/VaultCheckWait.h); without one the main thread blocks.
    using TMainThreadWaiter = std::function<void(TWriteGate&)>;
    static void SetMainThreadWaiter(TMainThreadWaiter waiter);

    // The gate's part in a connection's work (TSqliteConnection): the
    // commit hook of a connection opened while the gate was held, its count
    // (HookSet, HookRemoved: without any, Step is a plain step), and one
    // step of a statement, which a statement that writes on its own goes
    // through again once the verdict is in, when its commit was turned back
    // while the gate was held.
    static int CommitHook(void* gate);
    static void HookSet();
    static void HookRemoved();
    static int Step(sqlite3* db, sqlite3_stmt* statement);

    explicit TWriteGate(const QString& path) : FPath(path) {}

private:
    enum class TState { Held, Opened, Refused };
    void Settled();

    QString FPath;
    mutable std::mutex FMutex;
    mutable std::condition_variable FVerdict;
    TState FState = TState::Held;
    QString FReason;
    std::function<void()> FOnHeldWait;
    std::vector<std::function<void()>> FOnVerdict;
    int FWaiting = 0;
};

} // namespace qm
