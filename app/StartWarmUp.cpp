#include "app/StartWarmUp.h"
#include "challenge/startup/BrandPicture.h"
#include "core/AppPaths.h"
#include "core/db/ProbeAhead.h"
#include "core/files/StartUpkeep.h"

#include <QDBusConnection>
#include <QFontDatabase>
#include <QStringList>
#include <QThread>
#include <fontconfig/fontconfig.h>

namespace qm {

TStartWarmUp::TStartWarmUp()
{
    // Qt takes the first thread that touches it for its main thread, the one
    // whose event loop gets the window system's events. The upkeep below
    // makes Qt objects before the application object is made: without this
    // claim it could come first, and the application would then run on a
    // thread Qt does not take for the main one, which a loaded machine
    // showed as clicks the windows never got.
    (void)QThread::currentThread();
    FFonts = std::thread([this] { FontsJob(); });
    FApplication = std::thread([this] { ApplicationJob(); });
    // The vault's probe follows the data folders' upkeep, which may put
    // back a vault whose restore was stopped halfway.
    StartUpkeep::BeginAhead([] { DatabaseFileCheck::VaultProbeAhead().Begin(AppPaths::UserDatabasePath()); });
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
    if (FApplication.joinable())
        FApplication.join();
    StartUpkeep::WaitAhead();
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

void TStartWarmUp::ApplicationJob()
{
    if (!WaitForApplication())
        return;
    // Qt makes the connection on its bus thread whoever asks; the main
    // thread, asking later, finds it made (or found missing).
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
