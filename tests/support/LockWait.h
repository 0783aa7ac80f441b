#pragma once
// Tells when a connection finds the vault's write lock held by another: its
// busy handler notes it and keeps asking until the lock is free, so that a
// test can let the other connection go on exactly then (no timing).
#include "core/db/SqliteConnection.h"

#include <condition_variable>
#include <mutex>
#include <sqlite3.h>
#include <thread>

namespace qm::test {

class TLockWait {
public:
    // From now on the connection waits for the lock through this (until its
    // busy timeout is set again).
    void Watch(TSqliteConnection& db) { sqlite3_busy_handler(db.Handle(), &TLockWait::Handler, this); }
    // What might have waited has ended (without waiting, it may be).
    void Finish()
    {
        {
            const std::lock_guard<std::mutex> hold(FLock);
            FDone = true;
        }
        FChanged.notify_all();
    }
    // Returns once the connection waits for the lock, or has finished.
    void Await()
    {
        std::unique_lock<std::mutex> hold(FLock);
        FChanged.wait(hold, [this] { return FWaiting || FDone; });
    }
    bool Waited()
    {
        const std::lock_guard<std::mutex> hold(FLock);
        return FWaiting;
    }

private:
    static int Handler(void* self, int)
    {
        auto* wait = static_cast<TLockWait*>(self);
        {
            const std::lock_guard<std::mutex> hold(wait->FLock);
            wait->FWaiting = true;
        }
        wait->FChanged.notify_all();
        std::this_thread::yield();
        return 1; // ask again
    }

    std::mutex FLock;
    std::condition_variable FChanged;
    bool FWaiting = false;
    bool FDone = false;
};

} // namespace qm::test
