#pragma once

namespace qm {

// Whether the vault is locked: true from the start until the first
// challenge is passed, and while a lock screen is up. The endpoint and the
// keystroke sender refuse to hand out secrets while it is set. Safe to read
// from any thread.
bool IsLocked();
void SetLocked(bool locked);

} // namespace qm
