#include "app/StartWarmUp.h"
#include "challenge/startup/BrandPicture.h"
#include "core/AppPaths.h"
#include "core/db/ProbeAhead.h"

#include <QFontDatabase>
#include <QStringList>
#include <fontconfig/fontconfig.h>

namespace qm {

TStartWarmUp::TStartWarmUp()
    : FFonts([this] { FontsJob(); })
{
    DatabaseFileCheck::VaultProbeAhead().Begin(AppPaths::UserDatabasePath());
}

TStartWarmUp::~TStartWarmUp()
{
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        FEnding = true;
    }
    FChanged.notify_all();
    if (FFonts.joinable())
        FFonts.join();
    DatabaseFileCheck::VaultProbeAhead().Wait();
}

void TStartWarmUp::ApplicationReady()
{
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        FApplicationReady = true;
    }
    FChanged.notify_all();
}

void TStartWarmUp::FontsJob()
{
    // The lock screen waits for this thread's picture rather than set up
    // fontconfig a second time beside it, should it come first.
    const bool reserved = ReserveBrandPicture();
    FcInit();
    std::unique_lock<std::mutex> lock(FMutex);
    FChanged.wait(lock, [this] { return FApplicationReady || FEnding; });
    if (FEnding) {
        if (reserved)
            ReleaseBrandPicture();
        return;
    }
    lock.unlock();
    (void)QFontDatabase::families();
    PrepareBrandPicture();
}

} // namespace qm
