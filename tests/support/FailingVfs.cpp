/*
 * Lays a SQLite file system over the default one, so tests can make writes to one database file
 * fail as on a full disk, and make its reads fail or hang. The constructor copies the default file
 * system, replaces only its open routine and registers the copy as the new default. Open marks the
 * target file and puts its own method table in front of the real file, which sits in the same
 * allocation. Read and Write consult a shared TState through the global gState, and the test's
 * calls change that state under its locks.
 */
#include "FailingVfs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <sqlite3.h>

namespace qm::test {

struct TFailingVfs::TState {
    sqlite3_vfs Vfs{};
    sqlite3_vfs* Base = nullptr;
    // This is compared byte for byte with the name SQLite passes to Open, so it must be spelled
    // the way SQLite spells it.
    QByteArray Path; // as SQLite names it: the full path, links resolved
    std::mutex Lock;
    int Allowed = -1; // writes still let through; -1: all
    std::atomic<int>* Refused = nullptr;
    qint64 ReadFailFrom = -1; // reads reaching this offset fail; -1: none
    int ReadFailsLeft = -1;   // how many more; -1: all
    std::atomic<int>* RefusedReads = nullptr;
    // Reads held back (apart from Lock, which a held read does not keep).
    std::mutex HoldLock;
    std::condition_variable HoldChanged;
    qint64 HoldFrom = -1; // reads reaching this offset wait; -1: none
    int Held = 0;         // reads waiting now
};

// (named, not anonymous: the support files are compiled in unity batches)
namespace FailingVfsLayer {

// The I/O routines receive only the file, not the file system, so they reach the state through
// this. Each constructor replaces it and the destructor clears it.
TFailingVfs::TState* gState = nullptr;

// The file as this layer hands it to SQLite: its own methods, then the
// file of the layer below.
struct TFile {
    sqlite3_file Base;
    bool Target;
    // The lower layer's file lies just past this struct, in the block SQLite allocates for both at
    // once.
    sqlite3_file* Real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

TFile* Own(sqlite3_file* f) { return reinterpret_cast<TFile*>(f); }
sqlite3_file* Real(sqlite3_file* f) { return Own(f)->Real(); }

int Close(sqlite3_file* f)
{
    const int rc = Real(f)->pMethods->xClose(Real(f));
    f->pMethods = nullptr;
    return rc;
}
int Read(sqlite3_file* f, void* data, int amount, sqlite3_int64 offset)
{
    if (Own(f)->Target && gState) {
        std::unique_lock<std::mutex> hold(gState->HoldLock);
        // A read holds when it ends past HoldFrom. With HoldFrom 4096, a 4096-byte read at 0
        // passes and one at 4096 waits.
        if (gState->HoldFrom >= 0 && offset + amount > gState->HoldFrom) {
            // Counting the read and notifying lets AwaitHeldRead return. The wait releases
            // HoldLock until ReleaseReads makes HoldFrom negative.
            ++gState->Held;
            gState->HoldChanged.notify_all();
            gState->HoldChanged.wait(hold, [] { return gState->HoldFrom < 0; });
            --gState->Held;
        }
    }
    if (Own(f)->Target && gState) {
        std::lock_guard<std::mutex> guard(gState->Lock);
        // ReadFailsLeft counts down and lets reads pass once it reaches 0; a negative value never
        // runs out. With times 2, the first two reads past the offset fail and the third goes
        // through.
        if (gState->ReadFailFrom >= 0 && offset + amount > gState->ReadFailFrom && gState->ReadFailsLeft != 0) {
            if (gState->ReadFailsLeft > 0)
                --gState->ReadFailsLeft;
            ++*gState->RefusedReads;
            errno = EIO; // what the disk says; SQLite's layer asks errno for it
            return SQLITE_IOERR_READ;
        }
    }
    return Real(f)->pMethods->xRead(Real(f), data, amount, offset);
}
int Write(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset)
{
    if (Own(f)->Target && gState) {
        std::lock_guard<std::mutex> guard(gState->Lock);
        // With allowed 2, the counter goes 2, 1, 0 over two writes and the third is refused; -1
        // lets every write through and stays -1.
        if (gState->Allowed == 0) {
            ++*gState->Refused;
            errno = ENOSPC; // what the disk says; SQLite's own layer answers it so
            return SQLITE_FULL;
        }
        if (gState->Allowed > 0)
            --gState->Allowed;
    }
    return Real(f)->pMethods->xWrite(Real(f), data, amount, offset);
}
// The remaining methods forward unchanged to the layer below; only Read and Write differ.
int Truncate(sqlite3_file* f, sqlite3_int64 size) { return Real(f)->pMethods->xTruncate(Real(f), size); }
int Sync(sqlite3_file* f, int flags) { return Real(f)->pMethods->xSync(Real(f), flags); }
int FileSize(sqlite3_file* f, sqlite3_int64* size) { return Real(f)->pMethods->xFileSize(Real(f), size); }
int Lock(sqlite3_file* f, int level) { return Real(f)->pMethods->xLock(Real(f), level); }
int Unlock(sqlite3_file* f, int level) { return Real(f)->pMethods->xUnlock(Real(f), level); }
int CheckReservedLock(sqlite3_file* f, int* out) { return Real(f)->pMethods->xCheckReservedLock(Real(f), out); }
int FileControl(sqlite3_file* f, int op, void* arg) { return Real(f)->pMethods->xFileControl(Real(f), op, arg); }
int SectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
int DeviceCharacteristics(sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); }
int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out)
{
    return Real(f)->pMethods->xShmMap(Real(f), region, size, extend, out);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) { return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags); }
void ShmBarrier(sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); }
int ShmUnmap(sqlite3_file* f, int deleteFlag) { return Real(f)->pMethods->xShmUnmap(Real(f), deleteFlag); }
int Fetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out)
{
    return Real(f)->pMethods->xFetch(Real(f), offset, amount, out);
}
int Unfetch(sqlite3_file* f, sqlite3_int64 offset, void* p) { return Real(f)->pMethods->xUnfetch(Real(f), offset, p); }

// Version 3 lets SQLite use the shared-memory and memory-map methods too, each of them forwarded.
const sqlite3_io_methods kMethods = {
    3,         Close,    Read,   Write,  Truncate, Sync,     FileSize, Lock,  Unlock, CheckReservedLock,
    FileControl, SectorSize, DeviceCharacteristics, ShmMap, ShmLock, ShmBarrier, ShmUnmap, Fetch, Unfetch,
};

int Open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    auto* state = static_cast<TFailingVfs::TState*>(vfs->pAppData);
    TFile* own = Own(file);
    // This is cleared first, so that when the lower open leaves no methods, SQLite sees none here
    // either and does not call this layer's Close.
    own->Base.pMethods = nullptr;
    // Only the main database file of exactly that name is a target; its journal, log and shared
    // memory go through untouched.
    own->Target = name && (flags & SQLITE_OPEN_MAIN_DB) && state->Path == QByteArray(name);
    const int rc = state->Base->xOpen(state->Base, name, own->Real(), flags, outFlags);
    if (own->Real()->pMethods)
        own->Base.pMethods = &kMethods;
    return rc;
}

// The name SQLite gives the file: its full path with links resolved.
QByteArray SqliteName(const QString& path)
{
    const QFileInfo info(path);
    // Only the folder is resolved. A folder that does not exist resolves to empty, and then the
    // absolute path is used as it stands. For example, /tmp/l/v.db, with l a link to /data,
    // becomes /data/v.db.
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return QFile::encodeName((folder.isEmpty() ? info.absolutePath() : folder) + QLatin1Char('/') + info.fileName());
}

} // namespace FailingVfsLayer

TFailingVfs::TFailingVfs(const QString& path, int allowed)
{
    auto* state = new TState;
    // Whatever file system is the default at this moment becomes the layer below.
    state->Base = sqlite3_vfs_find(nullptr);
    state->Path = FailingVfsLayer::SqliteName(path);
    state->Allowed = allowed;
    state->Refused = &FRefused;
    state->RefusedReads = &FRefusedReads;
    // Every field of the lower file system is copied, so everything but opening goes straight to
    // it.
    state->Vfs = *state->Base;
    state->Vfs.pNext = nullptr;
    state->Vfs.zName = "qm-failing";
    // SQLite allocates this many bytes for each open file: this layer's part followed by the lower
    // layer's.
    state->Vfs.szOsFile = int(sizeof(FailingVfsLayer::TFile)) + state->Base->szOsFile;
    state->Vfs.pAppData = state;
    state->Vfs.xOpen = FailingVfsLayer::Open;
    FailingVfsLayer::gState = state;
    FVfs = &state->Vfs;
    // It is registered as the default, so only connections opened after this, without naming a
    // file system, go through it.
    sqlite3_vfs_register(FVfs, 1);
}

TFailingVfs::~TFailingVfs()
{
    // Held reads are let go first, so no thread stays blocked in Read; the state is deleted only
    // after unregistering.
    ReleaseReads();
    sqlite3_vfs_unregister(FVfs);
    FailingVfsLayer::gState = nullptr;
    delete static_cast<TState*>(FVfs->pAppData);
}

void TFailingVfs::Fail(int allowed)
{
    std::lock_guard<std::mutex> guard(FailingVfsLayer::gState->Lock);
    FailingVfsLayer::gState->Allowed = allowed;
}

void TFailingVfs::Heal()
{
    std::lock_guard<std::mutex> guard(FailingVfsLayer::gState->Lock);
    FailingVfsLayer::gState->Allowed = -1;
    // Holds on reads are left as they are; ReleaseReads ends them.
    FailingVfsLayer::gState->ReadFailFrom = -1;
}

void TFailingVfs::HoldReads(qint64 fromOffset)
{
    std::lock_guard<std::mutex> guard(FailingVfsLayer::gState->HoldLock);
    FailingVfsLayer::gState->HoldFrom = fromOffset;
}

void TFailingVfs::AwaitHeldRead()
{
    TState* state = FailingVfsLayer::gState;
    std::unique_lock<std::mutex> hold(state->HoldLock);
    // Returns at once when a read already waits.
    state->HoldChanged.wait(hold, [state] { return state->Held > 0; });
}

void TFailingVfs::ReleaseReads()
{
    {
        std::lock_guard<std::mutex> guard(FailingVfsLayer::gState->HoldLock);
        FailingVfsLayer::gState->HoldFrom = -1;
    }
    // The notification comes after unlocking; each waiting read then rechecks HoldFrom.
    FailingVfsLayer::gState->HoldChanged.notify_all();
}

void TFailingVfs::FailReads(qint64 fromOffset, int times)
{
    std::lock_guard<std::mutex> guard(FailingVfsLayer::gState->Lock);
    FailingVfsLayer::gState->ReadFailFrom = fromOffset;
    FailingVfsLayer::gState->ReadFailsLeft = times;
}

} // namespace qm::test
