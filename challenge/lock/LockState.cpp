/*
 * Keeps the lock flag in one atomic boolean, written and read with plain atomic stores and loads.
 */
#include "challenge/lock/LockState.h"

#include <atomic>

namespace qm {
namespace {
std::atomic<bool> gLocked{true};
}

bool IsLocked() { return gLocked.load(); }
void SetLocked(bool locked) { gLocked.store(locked); }

} // namespace qm
