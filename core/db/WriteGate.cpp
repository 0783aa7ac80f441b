#include "core/db/WriteGate.h"

#include <QFileInfo>
#include <map>

namespace qm {
namespace {
std::mutex gGatesMutex;
std::map<QString, std::shared_ptr<TWriteGate>>& Gates()
{
    static std::map<QString, std::shared_ptr<TWriteGate>> gates;
    return gates;
}
QString Key(const QString& path) { return QFileInfo(path).absoluteFilePath(); }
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

void TWriteGate::Open()
{
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        if (FState == TState::Refused)
            return;
        FState = TState::Opened;
    }
    FVerdict.notify_all();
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
    FVerdict.notify_all();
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

bool TWriteGate::WaitUnhurried()
{
    std::unique_lock<std::mutex> lock(FMutex);
    FVerdict.wait(lock, [this] { return FState != TState::Held; });
    return FState == TState::Opened;
}

void TWriteGate::SetOnHeldWait(std::function<void()> hook)
{
    const std::lock_guard<std::mutex> lock(FMutex);
    FOnHeldWait = std::move(hook);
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

} // namespace qm
