#include "core/VaultCheck.h"
#include "core/DailyBackup.h"
#include "core/ErrorReporter.h"
#include "core/LogFile.h"
#include "core/MainDM.h"
#include "core/ProgramExit.h"
#include "core/StartFiles.h"
#include "core/db/DatabaseFileCheck.h"
#include "core/db/WriteGate.h"
#include "core/db/SqliteConnection.h"
#include "core/model/StoredScript.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>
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

// The writes put off until the check lets writes go on (main thread only).
struct TPutOff {
    struct TWrite {
        QPointer<QObject> Context;
        bool Guarded = false; // (runs only while Context lives)
        std::function<void()> Write;
    };
    std::deque<TWrite> Writes;
    bool Asked = false; // a flush is on its way
};

TPutOff& PutOff()
{
    static TPutOff putOff;
    return putOff;
}

void FlushPutOff(bool refused)
{
    TPutOff& putOff = PutOff();
    if (refused) {
        // nothing is written to a vault found damaged (the program ends)
        putOff.Writes.clear();
        putOff.Asked = false;
        return;
    }
    // A transaction of the main thread's own that an event loop inside it
    // runs beside is not joined: the writes wait for its end.
    if (TMainDM* dm = TMainDM::Instance(); dm && dm->UserDB().IsOpen() && dm->UserDB().InTransaction()) {
        QTimer::singleShot(100, QCoreApplication::instance(), [] { FlushPutOff(false); });
        return;
    }
    putOff.Asked = false;
    // (a write may put off another meanwhile: it comes after the ones here)
    while (!putOff.Writes.empty()) {
        TPutOff::TWrite next = std::move(putOff.Writes.front());
        putOff.Writes.pop_front();
        if (next.Guarded && !next.Context)
            continue;
        try {
            next.Write();
        } catch (const std::exception& e) {
            LogFileAdd(QStringLiteral("VaultCheck: a write put off until the check was done failed: ")
                       + QString::fromUtf8(e.what()));
        }
    }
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

void WhenWritable(const QString& path, QObject* context, std::function<void()> write)
{
    TPutOff& putOff = PutOff();
    const std::shared_ptr<TWriteGate> gate = TWriteGate::Of(path);
    if (!gate && putOff.Writes.empty()) {
        write();
        return;
    }
    // After the writes put off before it, in their order.
    putOff.Writes.push_back({QPointer<QObject>(context), context != nullptr, std::move(write)});
    if (!gate || putOff.Asked)
        return; // (the flush is on its way, or the verdict will bring it)
    putOff.Asked = true;
    // (called on the thread that gives the verdict, or at once here)
    gate->OnVerdict([held = gate.get()] {
        const bool refused = held->IsRefused();
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [refused] { FlushPutOff(refused); }, Qt::QueuedConnection);
    });
}

void WhenWritable(TSqliteConnection& db, std::function<void(TSqliteConnection&)> write)
{
    const QString vault = db.Path();
    // (the connection given only while this call runs)
    const auto atOnce = std::make_shared<bool>(true);
    WhenWritable(vault, nullptr, [&db, atOnce, vault, write] {
        if (*atOnce) {
            write(db);
            return;
        }
        TMainDM* dm = TMainDM::Instance();
        if (dm && dm->UserDB().IsOpen() && dm->UserDB().Path() == vault && !IsProgramExiting())
            write(dm->UserDB());
    });
    *atOnce = false;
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
