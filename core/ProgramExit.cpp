/*
 * Sets a process-wide exiting flag, shuts the data module down and asks the event loop to quit; a
 * test run clears the flag with ForgetProgramExit.
 */
#include "core/ProgramExit.h"
#include "core/MainDM.h"

#include <QCoreApplication>
#include <atomic>

namespace qm {
namespace {
std::atomic<bool> gExiting{false};
}

bool IsProgramExiting() { return gExiting.load(); }

void ForgetProgramExit() { gExiting.store(false); }

void ProgramExit(const std::function<void()>& beforeExit)
{
    if (beforeExit)
        beforeExit();
    // Set only after the callback, so the callback still sees IsProgramExiting() as false.
    gExiting.store(true);
    if (TMainDM* dm = TMainDM::Instance())
        dm->BeforeExit();
    // With no application, only the flag and the module's shutdown take effect.
    if (QCoreApplication::instance())
        QCoreApplication::exit(0);
}

} // namespace qm
