#include "core/model/SlotWriter.h"

#include "core/LogFile.h"
#include "core/ProgramExit.h"
#include "core/db/SqlError.h"
#include "core/db/SqliteConnection.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace qm {
namespace {

// The position is stored only while the row holds the group and the
// position the load read, both read as the load reads them (a POS that
// reads as 0 without being a stored 0 counts as -1, as PlacedPos has it).
const QString kSetSlot = QStringLiteral(
    "UPDATE RECORDS SET POS = :POS WHERE ID = :ID AND CAST(GROUPID AS INTEGER) = :GROUPID AND "
    "(CASE WHEN typeof(POS) = 'integer' THEN POS WHEN CAST(POS AS INTEGER) <> 0 THEN CAST(POS AS INTEGER) "
    "WHEN typeof(POS) = 'real' AND POS = 0 THEN 0 ELSE -1 END) = :READ");

struct TJob {
    std::thread Thread;
    std::atomic<bool> Stop{false};
    std::atomic<bool> Done{false};
    std::mutex Joining; // one thread joins it

    void Join()
    {
        std::lock_guard lock(Joining);
        if (Thread.joinable())
            Thread.join();
    }
};

struct TJobs {
    std::mutex Mutex;
    std::map<QString, std::shared_ptr<TJob>> ByPath;
    std::shared_ptr<const TSlotWriter::TRowHook> Hook;

    // A process that ends by another road than the exit routine stops its
    // jobs here rather than leave a thread running.
    ~TJobs()
    {
        for (auto& [path, job] : ByPath) {
            job->Stop.store(true);
            job->Join();
        }
    }
};

TJobs& Jobs()
{
    static TJobs jobs;
    return jobs;
}

void Log(const QString& text) { LogFileAdd(QStringLiteral("TSlotWriter: ") + text); }

void RunJob(const QString& path, std::vector<TSlotWrite> writes, TJob& job,
            const std::shared_ptr<const TSlotWriter::TRowHook>& hook)
{
    const std::size_t total = writes.size();
    TSlotWriteOutcome outcome;
    try {
        // The vault's usual settings (write-ahead log, full syncs, five
        // seconds' wait for a lock): a batch waits for the program's other
        // writes, and a vault locked for longer ends the job, whose rows the
        // next load settles.
        TSqliteConnection db;
        db.Open(path, TSqliteConnection::TOpenMode::ReadWrite);
        outcome = TSlotWriter::Write(db, std::move(writes), [&job, &hook](std::size_t done) {
            if (hook && *hook)
                (*hook)(done);
            return !job.Stop.load();
        });
    } catch (const TSqlError& e) {
        outcome.Error = e.Message();
    } catch (const std::exception& e) {
        outcome.Error = QString::fromUtf8(e.what());
    }
    if (outcome.Finished) {
        Log(QStringLiteral("the positions of %1 destinations stored (%2 changed meanwhile, left to the next load)")
                .arg(outcome.Written)
                .arg(outcome.Skipped));
    } else {
        const QString why = outcome.Error.isEmpty() ? QStringLiteral("stopped for the exit") : outcome.Error;
        Log(QStringLiteral("%1 of the positions of %2 destinations stored, the rest not (%3); the next load "
                           "settles them again")
                .arg(outcome.Written)
                .arg(total)
                .arg(why));
    }
}

// Joins the jobs that are done; the caller holds the jobs' mutex.
void ReapDone(TJobs& jobs)
{
    for (auto it = jobs.ByPath.begin(); it != jobs.ByPath.end();) {
        if (it->second->Done.load()) {
            it->second->Join();
            it = jobs.ByPath.erase(it);
        } else {
            ++it;
        }
    }
}

// Every job of the list (the caller waits for them outside the mutex; they
// stay listed, and running, until they are done).
std::vector<std::shared_ptr<TJob>> All()
{
    TJobs& jobs = Jobs();
    std::lock_guard lock(jobs.Mutex);
    std::vector<std::shared_ptr<TJob>> all;
    for (auto& [path, job] : jobs.ByPath)
        all.push_back(job);
    return all;
}

} // namespace

TSlotWriteOutcome TSlotWriter::Write(TSqliteConnection& db, std::vector<TSlotWrite> writes,
                                     const std::function<bool(std::size_t done)>& goOn)
{
    // The rows given a place first, then those stored without one; each run
    // in the order the rows lie in the file, so that each page is changed
    // once however many of its rows move.
    std::sort(writes.begin(), writes.end(), [](const TSlotWrite& a, const TSlotWrite& b) {
        if ((a.Pos == 0) != (b.Pos == 0))
            return a.Pos != 0;
        return a.Id < b.Id;
    });
    TSlotWriteOutcome outcome;
    std::size_t done = 0;
    try {
        TSqliteStatement update = db.Prepare(kSetSlot);
        const int posIndex = update.ParameterIndex(QStringLiteral("POS"));
        const int idIndex = update.ParameterIndex(QStringLiteral("ID"));
        const int groupIndex = update.ParameterIndex(QStringLiteral("GROUPID"));
        const int readIndex = update.ParameterIndex(QStringLiteral("READ"));
        while (done < writes.size()) {
            const std::size_t end = std::min(writes.size(), done + BatchRows);
            std::size_t written = 0, skipped = 0;
            if (goOn && !goOn(done))
                return outcome;
            TSqliteTransaction tx(db);
            for (std::size_t i = done; i < end; ++i) {
                if (i > done && goOn && !goOn(i)) {
                    update.Reset();
                    return outcome; // the batch is rolled back
                }
                const TSlotWrite& w = writes[i];
                update.Reset();
                update.Bind(posIndex, w.Pos).Bind(idIndex, w.Id).Bind(groupIndex, w.GroupId).Bind(readIndex, w.ReadPos);
                update.Execute();
                if (db.Changes() > 0)
                    ++written;
                else
                    ++skipped;
            }
            update.Reset();
            tx.Commit();
            outcome.Written += written;
            outcome.Skipped += skipped;
            done = end;
        }
    } catch (const TSqlError& e) {
        outcome.Error = e.Message();
        return outcome;
    }
    outcome.Finished = true;
    return outcome;
}

bool TSlotWriter::Start(const QString& path, std::vector<TSlotWrite> writes)
{
    if (IsProgramExiting())
        return false; // no database is opened after the exit
    TJobs& jobs = Jobs();
    std::lock_guard lock(jobs.Mutex);
    ReapDone(jobs);
    if (jobs.ByPath.count(path))
        return false;
    auto job = std::make_shared<TJob>();
    TJob* raw = job.get();
    job->Thread = std::thread([path, writes = std::move(writes), raw, hook = jobs.Hook]() mutable {
        RunJob(path, std::move(writes), *raw, hook);
        raw->Done.store(true);
    });
    jobs.ByPath.emplace(path, std::move(job));
    return true;
}

bool TSlotWriter::IsWriting(const QString& path)
{
    TJobs& jobs = Jobs();
    std::lock_guard lock(jobs.Mutex);
    ReapDone(jobs);
    return jobs.ByPath.count(path) > 0;
}

void TSlotWriter::WaitAll()
{
    for (const std::shared_ptr<TJob>& job : All())
        job->Join();
    TJobs& jobs = Jobs();
    std::lock_guard lock(jobs.Mutex);
    ReapDone(jobs);
}

void TSlotWriter::RequestStop()
{
    TJobs& jobs = Jobs();
    std::lock_guard lock(jobs.Mutex);
    for (auto& [path, job] : jobs.ByPath)
        job->Stop.store(true);
}

void TSlotWriter::StopAll()
{
    RequestStop();
    WaitAll();
}

void TSlotWriter::SetRowHook(TRowHook hook)
{
    TJobs& jobs = Jobs();
    std::lock_guard lock(jobs.Mutex);
    jobs.Hook = hook ? std::make_shared<const TRowHook>(std::move(hook)) : nullptr;
}

} // namespace qm
