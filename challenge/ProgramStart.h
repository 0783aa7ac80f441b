#pragma once

namespace qm {

// Creates the program's main form, the lock-screen form, which opens the
// data module and installs the lock, and shows it: the start-up chain runs
// from there (slide, splash window, first challenge, main window). Returns
// false when the program must end at once (the reason was shown to the
// user).
bool StartProgram();

} // namespace qm
