#pragma once

namespace qm {

// Has the program started again about three seconds after this run ends,
// from its own folder (platform/RestartLauncher.h). False, logged, when the
// helper could not be started.
bool RestartApp();

} // namespace qm
