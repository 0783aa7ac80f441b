/*
 * Defines the challenge's global settings and flags, and holds the one library manager in a
 * function-local pointer that LibraryManager fills on first call and FreeLibraryManager empties.
 */
#include "challenge/ChallengeModel.h"
#include "challenge/library/LibraryManager.h"

#include <memory>

namespace qm::Model {

TCurrentSettings CurrentSettings;
bool ShowAfterUnlockForm = false;
bool DisableCancelAction = false;

namespace {
std::unique_ptr<TLibraryManager>& LibraryManagerHolder()
{
    static std::unique_ptr<TLibraryManager> manager;
    return manager;
}
} // namespace

TLibraryManager& LibraryManager()
{
    auto& holder = LibraryManagerHolder();
    if (!holder)
        holder = std::make_unique<TLibraryManager>();
    return *holder;
}

void FreeLibraryManager() { LibraryManagerHolder().reset(); }

} // namespace qm::Model
