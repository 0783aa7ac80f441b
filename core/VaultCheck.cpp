#include "core/VaultCheck.h"
#include "core/DailyBackup.h"
#include "core/ErrorReporter.h"
#include "core/LogFile.h"
#include "core/ProgramExit.h"
#include "core/StartFiles.h"
#include "core/db/DatabaseFileCheck.h"
#include "core/db/SqliteConnection.h"
#include "core/db/WriteGate.h"
#include "core/model/StoredScript.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <condition_variable>
#include <deque>
#include <memory>
#include <atomic>
#include <mutex>
#include <thread>

namespace qm::VaultCheck {
namespace {

struct TCheck {
    std::mutex Mutex;
    std::condition_variable Released;
    bool HoldNext = false; // checks begun from now on wait for the windows
    bool Held = false;     // the check begun waits
    std::thread Thread;
    QString Failure; // what the user is told of a vault found damaged or not checked; empty while none
    bool Reported = false;
    ~TCheck()
    {
        if (Thread.joinable())
            Thread.join();
    }
};

TCheck& Check()
{
    static TCheck check;
    return check;
}

// Lets a check held run.
void Release()
{
    TCheck& check = Check();
    {
        const std::lock_guard<std::mutex> lock(check.Mutex);
        check.Held = false;
    }
    check.Released.notify_all();
}

void Run(const QString& vault, const QDate& backupDay)
{
    {
        std::unique_lock<std::mutex> lock(Check().Mutex);
        Check().Released.wait(lock, [] { return !Check().Held; });
    }
    const std::shared_ptr<TWriteGate> gate = TWriteGate::Of(vault);
    std::optional<DatabaseFileCheck::TProbe> probe = DatabaseFileCheck::Probe(vault, false);
    // A check that this computer kept from reading (a lock held a while, a
    // disk error) is tried once more before it counts.
    if (!probe->Fault.isEmpty() && probe->Local.IsSet())
        probe = DatabaseFileCheck::Probe(vault, false);
    if (!probe->Fault.isEmpty()) {
        // "Damaged" only for what SQLite found unsound; a check this
        // computer kept from running is named as this computer's fault.
        // Either way nothing is written to the vault.
        const bool local = probe->Local.IsSet();
        const QString message = local ? StartFiles::UncheckedVaultMessage(probe->Local)
                                      : StartFiles::DamagedVaultMessage(probe->Fault);
        LogFileAdd(QStringLiteral("VaultCheck: the vault %1 %2: %3")
                       .arg(vault, local ? QStringLiteral("could not be checked") : QStringLiteral("was found unsound"),
                            local ? probe->Local.Message : probe->Fault));
        {
            const std::lock_guard<std::mutex> lock(Check().Mutex);
            Check().Failure = message;
        }
        if (gate)
            gate->Refuse(message);
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [] { ReportDamage(); }, Qt::QueuedConnection);
        return;
    }
    const auto open = [&gate] {
        if (gate)
            gate->Open();
    };
    if (backupDay.isValid())
        TakeBaseBackup(backupDay, open);
    open();
    // Clear script copies that older programs left are encrypted (every
    // destination is read to find them), once writes may go on.
    try {
        TSqliteConnection db;
        db.Open(vault, TSqliteConnection::TOpenMode::ReadWrite);
        const int changed = EncryptClearScriptCopies(db);
        if (changed > 0)
            LogFileAdd(QStringLiteral("VaultCheck: %1 clear script copies encrypted").arg(changed));
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("VaultCheck: clear script copies left unchanged: ") + QString::fromUtf8(e.what()));
    }
}

// The writes put off until the check lets writes go on, and the thread
// that runs them once it has.
struct TPutOff {
    struct TWrite {
        QString Path; // the database written to
        std::function<void(TSqliteConnection&)> Write;
    };
    std::mutex Mutex;
    std::condition_variable Done; // the thread has run every write it was given
    std::deque<TWrite> Writes;
    bool Awaiting = false; // the writes wait for a check's verdict
    bool Running = false;  // the thread runs them
    std::thread Thread;
    std::function<void()> Hook;
    ~TPutOff()
    {
        if (Thread.joinable())
            Thread.join();
    }
};

TPutOff& PutOff()
{
    static TPutOff putOff;
    return putOff;
}

// The thread's work: every write put off, in their order, on a connection
// of its own to its file, until none is left. (The connection is closed
// before the thread says it is done: what ends then is only the thread.)
void RunPutOff()
{
    TPutOff& putOff = PutOff();
    TSqliteConnection db;
    for (;;) {
        TPutOff::TWrite next;
        std::function<void()> hook;
        {
            std::unique_lock<std::mutex> lock(putOff.Mutex);
            if (putOff.Writes.empty() && db.IsOpen()) {
                lock.unlock();
                db.Close();
                continue; // (a write may have come meanwhile)
            }
            if (putOff.Writes.empty()) {
                putOff.Running = false;
                putOff.Done.notify_all();
                return;
            }
            next = std::move(putOff.Writes.front());
            putOff.Writes.pop_front();
            hook = putOff.Hook;
        }
        // (a check of that file that has not given its verdict is waited
        // for without hurrying it; nothing is written to a file it refused)
        if (const std::shared_ptr<TWriteGate> gate = TWriteGate::Of(next.Path); gate && !gate->WaitUnhurried())
            continue;
        if (hook)
            hook();
        try {
            if (!db.IsOpen() || db.Path() != next.Path)
                db.Open(next.Path, TSqliteConnection::TOpenMode::ReadWrite);
            next.Write(db);
        } catch (const std::exception& e) {
            LogFileAdd(QStringLiteral("VaultCheck: a write put off until the check was done failed: ")
                       + QString::fromUtf8(e.what()));
        }
    }
}

// Starts the thread on the writes put off (their verdict is in).
void StartPutOffLocked(TPutOff& putOff)
{
    if (putOff.Running || putOff.Writes.empty())
        return;
    // (one that ran before has let go of everything: it only ends)
    if (putOff.Thread.joinable())
        putOff.Thread.join();
    putOff.Running = true;
    putOff.Thread = std::thread(RunPutOff);
}

} // namespace

void HoldUntilShown()
{
    const std::lock_guard<std::mutex> lock(Check().Mutex);
    Check().HoldNext = true;
}

void WindowsShown()
{
    {
        const std::lock_guard<std::mutex> lock(Check().Mutex);
        Check().HoldNext = false;
    }
    Release();
}

void Begin(const QString& vault, const QDate& backupDay)
{
    TCheck& check = Check();
    const std::lock_guard<std::mutex> lock(check.Mutex);
    if (check.Thread.joinable())
        check.Thread.join();
    check.Failure.clear();
    check.Reported = false;
    check.Held = check.HoldNext;
    // A write waits for the verdict before it begins: a check still held
    // would keep it waiting until the windows show (the main thread's own
    // write for ever). A writer lets the check run at once.
    if (check.Held)
        if (const std::shared_ptr<TWriteGate> gate = TWriteGate::Of(vault))
            gate->SetOnHeldWait([] { Release(); });
    check.Thread = std::thread(Run, vault, backupDay);
}

bool Wait()
{
    Release();
    TCheck& check = Check();
    std::thread thread;
    {
        const std::lock_guard<std::mutex> lock(check.Mutex);
        thread = std::move(check.Thread);
    }
    if (thread.joinable())
        thread.join();
    const std::lock_guard<std::mutex> lock(check.Mutex);
    return check.Failure.isEmpty();
}

void WhenWritable(TSqliteConnection& db, std::function<void(TSqliteConnection&)> write)
{
    const QString path = db.Path();
    const std::shared_ptr<TWriteGate> gate = TWriteGate::Of(path);
    TPutOff& putOff = PutOff();
    std::unique_lock<std::mutex> lock(putOff.Mutex);
    if (!gate && putOff.Writes.empty() && !putOff.Running && !putOff.Awaiting) {
        lock.unlock();
        write(db);
        return;
    }
    // After the writes put off before it, in their order.
    putOff.Writes.push_back({path, std::move(write)});
    if (putOff.Running || putOff.Awaiting)
        return; // (the thread takes it, or the verdict starts it)
    if (!gate) {
        StartPutOffLocked(putOff);
        return;
    }
    putOff.Awaiting = true;
    lock.unlock();
    // (called on the thread that gives the verdict, or at once here)
    gate->OnVerdict([] {
        TPutOff& held = PutOff();
        const std::lock_guard<std::mutex> verdict(held.Mutex);
        held.Awaiting = false;
        StartPutOffLocked(held);
    });
}

void WaitForPutOff()
{
    TPutOff& putOff = PutOff();
    std::thread thread;
    {
        std::unique_lock<std::mutex> lock(putOff.Mutex);
        putOff.Done.wait(lock, [&putOff] { return !putOff.Running; });
        thread = std::move(putOff.Thread);
    }
    if (thread.joinable())
        thread.join();
}

void SetPutOffHook(std::function<void()> hook)
{
    TPutOff& putOff = PutOff();
    const std::lock_guard<std::mutex> lock(putOff.Mutex);
    putOff.Hook = std::move(hook);
}

void ReportDamage()
{
    QString message;
    {
        TCheck& check = Check();
        const std::lock_guard<std::mutex> lock(check.Mutex);
        if (check.Failure.isEmpty() || check.Reported)
            return;
        check.Reported = true;
        message = check.Failure;
    }
    LogFileAdd(QStringLiteral("VaultCheck error: ") + message);
    ShowErrorMessage(message);
    ProgramExit();
}

} // namespace qm::VaultCheck
