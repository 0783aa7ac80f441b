#include "app/StartWarmUp.h"
#include "challenge/startup/BrandPicture.h"
#include "core/AppPaths.h"
#include "core/db/ProbeAhead.h"

#include <QDBusConnection>
#include <QFontDatabase>
#include <QStringList>
#include <fontconfig/fontconfig.h>

namespace qm {

TStartWarmUp::TStartWarmUp()
    : FFonts([this] { FontsJob(); })
    , FBus([this] { BusJob(); })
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
    if (FBus.joinable())
        FBus.join();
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

bool TStartWarmUp::WaitForApplication()
{
    std::unique_lock<std::mutex> lock(FMutex);
    FChanged.wait(lock, [this] { return FApplicationReady || FEnding; });
    return !FEnding;
}

void TStartWarmUp::BusJob()
{
    // Qt makes the connection on its bus thread whoever asks; the main
    // thread, asking later, finds it made (or found missing).
    if (WaitForApplication())
        (void)QDBusConnection::sessionBus();
}

void TStartWarmUp::FontsJob()
{
    // The lock screen waits for this thread's picture rather than set up
    // fontconfig a second time beside it, should it come first.
    const bool reserved = ReserveBrandPicture();
    FcInit();
    if (!WaitForApplication()) {
        if (reserved)
            ReleaseBrandPicture();
        return;
    }
    (void)QFontDatabase::families();
    PrepareBrandPicture();
}

} // namespace qm
