#include "core/db/WriteGate.h"
#include "core/MainThread.h"

#include <QFileInfo>
#include <atomic>
#include <chrono>
#include <map>
#include <sqlite3.h>

namespace qm {
namespace {
std::mutex gGatesMutex;
std::map<QString, std::shared_ptr<TWriteGate>>& Gates()
{
    static std::map<QString, std::shared_ptr<TWriteGate>> gates;
    return gates;
}
QString Key(const QString& path) { return QFileInfo(path).absoluteFilePath(); }

std::mutex gWaiterMutex;
TWriteGate::TMainThreadWaiter& MainThreadWaiter()
{
    static TWriteGate::TMainThreadWaiter waiter;
    return waiter;
}

// Connections that have a gate's commit hook: while there are none, a step
// is a plain step.
std::atomic<int> gHooks{0};

// The step under way on this thread: whether its commit may be turned back
// (a statement that writes on its own, run again once the verdict is in),
// and the gate that turned it back.
struct TStepUnderWay {
    bool MayTurnBack = false;
    TWriteGate* TurnedBackBy = nullptr;
};
thread_local TStepUnderWay t_step;
} // namespace

std::shared_ptr<TWriteGate> TWriteGate::Hold(const QString& path)
{
    const std::lock_guard<std::mutex> lock(gGatesMutex);
    auto& gate = Gates()[Key(path)];
    // A gate refused for an earlier opening of the file stays with the
    // connections of that opening; this one gets a gate of its own.
    if (!gate || gate->IsRefused())
        gate = std::make_shared<TWriteGate>(Key(path));
    return gate;
}

std::shared_ptr<TWriteGate> TWriteGate::Of(const QString& path)
{
    if (path.isEmpty())
        return nullptr;
    const std::lock_guard<std::mutex> lock(gGatesMutex);
    if (Gates().empty())
        return nullptr;
    const auto it = Gates().find(Key(path));
    return it == Gates().end() ? nullptr : it->second;
}

void TWriteGate::Settled()
{
    std::vector<std::function<void()>> calls;
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        calls.swap(FOnVerdict);
    }
    FVerdict.notify_all();
    for (const auto& call : calls)
        call();
}

void TWriteGate::Open()
{
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        if (FState == TState::Refused)
            return;
        FState = TState::Opened;
    }
    Settled();
    const std::lock_guard<std::mutex> lock(gGatesMutex);
    const auto it = Gates().find(FPath);
    if (it != Gates().end() && it->second.get() == this)
        Gates().erase(it);
}

void TWriteGate::Refuse(const QString& reason)
{
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        FState = TState::Refused;
        FReason = reason;
    }
    Settled();
}

bool TWriteGate::Wait()
{
    std::function<void()> hook;
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        if (FState == TState::Held)
            hook = FOnHeldWait;
    }
    if (hook)
        hook();
    std::unique_lock<std::mutex> lock(FMutex);
    FVerdict.wait(lock, [this] { return FState != TState::Held; });
    return FState == TState::Opened;
}

bool TWriteGate::WaitToWrite()
{
    std::function<void()> hook;
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        if (FState != TState::Held)
            return FState == TState::Opened;
        hook = FOnHeldWait;
        ++FWaiting;
    }
    FVerdict.notify_all(); // (for AwaitWaiting)
    if (hook)
        hook();
    TMainThreadWaiter waiter;
    if (OnMainThread()) {
        const std::lock_guard<std::mutex> lock(gWaiterMutex);
        waiter = MainThreadWaiter();
    }
    if (waiter)
        waiter(*this);
    std::unique_lock<std::mutex> lock(FMutex);
    FVerdict.wait(lock, [this] { return FState != TState::Held; });
    --FWaiting;
    return FState == TState::Opened;
}

bool TWriteGate::WaitUnhurried()
{
    std::unique_lock<std::mutex> lock(FMutex);
    FVerdict.wait(lock, [this] { return FState != TState::Held; });
    return FState == TState::Opened;
}

bool TWriteGate::WaitFor(int ms)
{
    std::unique_lock<std::mutex> lock(FMutex);
    return FVerdict.wait_for(lock, std::chrono::milliseconds(ms), [this] { return FState != TState::Held; });
}

void TWriteGate::SetOnHeldWait(std::function<void()> hook)
{
    const std::lock_guard<std::mutex> lock(FMutex);
    FOnHeldWait = std::move(hook);
}

void TWriteGate::OnVerdict(std::function<void()> fn)
{
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        if (FState == TState::Held) {
            FOnVerdict.push_back(std::move(fn));
            return;
        }
    }
    fn();
}

bool TWriteGate::IsSettled() const
{
    const std::lock_guard<std::mutex> lock(FMutex);
    return FState != TState::Held;
}

bool TWriteGate::IsRefused() const
{
    const std::lock_guard<std::mutex> lock(FMutex);
    return FState == TState::Refused;
}

QString TWriteGate::Reason() const
{
    const std::lock_guard<std::mutex> lock(FMutex);
    return FReason;
}

int TWriteGate::Waiting() const
{
    const std::lock_guard<std::mutex> lock(FMutex);
    return FWaiting;
}

void TWriteGate::AwaitWaiting(int n) const
{
    std::unique_lock<std::mutex> lock(FMutex);
    FVerdict.wait(lock, [this, n] { return FWaiting >= n; });
}

void TWriteGate::SetMainThreadWaiter(TMainThreadWaiter waiter)
{
    const std::lock_guard<std::mutex> lock(gWaiterMutex);
    MainThreadWaiter() = std::move(waiter);
}

int TWriteGate::CommitHook(void* gate)
{
    auto* self = static_cast<TWriteGate*>(gate);
    if (t_step.MayTurnBack) {
        // A statement that writes on its own holds the write lock here: it
        // does not wait with it, it is rolled back and runs again once the
        // verdict is in.
        const std::lock_guard<std::mutex> lock(self->FMutex);
        if (self->FState == TState::Held)
            t_step.TurnedBackBy = self;
        return self->FState == TState::Opened ? 0 : 1;
    }
    // The commit of a transaction, which waited before it began
    // (TSqliteConnection::Begin): the verdict is in as a rule.
    return self->Wait() ? 0 : 1;
}

void TWriteGate::HookSet() { ++gHooks; }
void TWriteGate::HookRemoved() { --gHooks; }

int TWriteGate::Step(sqlite3* db, sqlite3_stmt* statement)
{
    // Only the first step of a statement that writes outside a transaction
    // and gives no rows may run again: it has given nothing yet, and its
    // rollback undid all it did.
    if (gHooks.load(std::memory_order_relaxed) == 0 || !sqlite3_get_autocommit(db) || sqlite3_stmt_busy(statement)
        || sqlite3_stmt_readonly(statement) || sqlite3_column_count(statement) != 0)
        return sqlite3_step(statement);
    for (;;) {
        t_step = {true, nullptr};
        const int rc = sqlite3_step(statement);
        TWriteGate* turnedBack = t_step.TurnedBackBy;
        t_step = {};
        if (!turnedBack)
            return rc;
        sqlite3_reset(statement); // (its bindings stay)
        // Whatever the verdict: the commit hook answers it on the next run.
        turnedBack->WaitToWrite();
    }
}

} // namespace qm
