#include "app/StartWarmUp.h"
#include "challenge/startup/BrandPicture.h"
#include "core/files/StartUpkeep.h"

#include <QFontDatabase>
#include <QStringList>
#include <QThread>
#include <system_error>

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
    // The data folders' upkeep (a restore stopped halfway put right, the
    // leftovers of ended runs swept) while the window system loads. The
    // check of every page of the vault is not begun here: read beside the
    // window system's loading it slowed that down more than it gained; it
    // runs once the first windows are shown (VaultCheck).
    StartUpkeep::BeginAhead();
}

TStartWarmUp::~TStartWarmUp()
{
    if (FFonts.joinable())
        FFonts.join();
    StartUpkeep::WaitAhead();
}

void TStartWarmUp::WindowsShown()
{
    if (FFonts.joinable())
        return;
    // Reserved here, before the thread runs: a lock screen painted on the
    // next turn of the event loop waits for this picture rather than set up
    // the fonts a second time beside it.
    const bool reserved = ReserveBrandPicture();
    try {
        FFonts = std::thread([reserved] {
            (void)QFontDatabase::families();
            if (reserved)
                PrepareBrandPicture();
        });
    } catch (const std::system_error&) {
        // no thread: the lock screen sets its fonts up itself
        if (reserved)
            ReleaseBrandPicture();
    }
}

} // namespace qm
