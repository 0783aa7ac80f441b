#include "core/files/StartUpkeep.h"
#include "core/AppPaths.h"
#include "core/LogFile.h"
#include "core/db/VaultRecovery.h"
#include "core/files/DataFolders.h"
#include "core/files/PrivateModes.h"

#include <QDir>
#include <exception>
#include <future>
#include <mutex>
#include <utility>

namespace qm::StartUpkeep {
namespace {
std::mutex gMutex;
std::shared_future<void> gAhead;
QString gNotice; // under gMutex
QStringList gTightened; // under gMutex
} // namespace

void Run()
{
    // Modes loosened since the last start are made private again first.
    QStringList tightened;
    TightenPrivateModes(&tightened);
    {
        const std::lock_guard<std::mutex> lock(gMutex);
        gTightened = tightened;
    }
    // A restore stopped halfway never leaves the program without a vault
    // (and the user is told which one they have),
    const VaultRecovery::TOutcome restore = VaultRecovery::RecoverInterruptedRestore(QDir::tempPath());
    if (!restore.Notice.isEmpty()) {
        const std::lock_guard<std::mutex> lock(gMutex);
        gNotice = restore.Notice;
    }
    // and a backup stopped halfway leaves no copy of the vault behind.
    VaultRecovery::RemoveUnfinishedBackups(AppPaths::DataSubFolder(QLatin1String(DataFolders::Backups)));
}

void BeginAhead(std::function<void()> then)
{
    const std::lock_guard<std::mutex> lock(gMutex);
    if (gAhead.valid())
        return;
    gAhead = std::async(std::launch::async, [then = std::move(then)] {
                 Run();
                 if (then)
                     then();
             }).share();
}

bool TakeAhead()
{
    std::shared_future<void> ahead;
    {
        const std::lock_guard<std::mutex> lock(gMutex);
        ahead = std::move(gAhead);
        gAhead = {};
    }
    if (!ahead.valid())
        return false;
    try {
        ahead.get();
        return true;
    } catch (const std::exception& e) {
        // run again by the caller, where its failure shows as it would have
        LogFileAdd(QStringLiteral("StartUpkeep ahead: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

QString TakeNotice()
{
    const std::lock_guard<std::mutex> lock(gMutex);
    return std::exchange(gNotice, QString());
}

QStringList Tightened()
{
    const std::lock_guard<std::mutex> lock(gMutex);
    return gTightened;
}

void WaitAhead()
{
    std::shared_future<void> ahead;
    {
        const std::lock_guard<std::mutex> lock(gMutex);
        ahead = gAhead;
    }
    if (ahead.valid())
        ahead.wait();
}

} // namespace qm::StartUpkeep
