#pragma once
#include "challenge/settings/CurrentSettings.h"

namespace qm {
class TLibraryManager;

// The challenge's share of the program-wide model.
namespace Model {

// The challenge settings in force; all zero until first loaded.
extern TCurrentSettings CurrentSettings;
// After a passed challenge, show the after-unlock screen first.
extern bool ShowAfterUnlockForm;
// The challenge in progress cannot be cancelled.
extern bool DisableCancelAction;

// The one picture library, made on first use.
TLibraryManager& LibraryManager();
// Frees it (program end, tests); the next use makes a new one.
void FreeLibraryManager();

} // namespace Model
} // namespace qm
