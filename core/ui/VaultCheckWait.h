#pragma once
#include <QString>

namespace qm {

class TProgressForm;

// How the main thread waits for the vault's check before it writes (the
// check of every page runs beside the lock screen at every start, and a
// write waits for its verdict, TWriteGate): a wait of up to quietMs
// milliseconds is not shown; a longer one shows the progress window with
// Text() while the windows keep drawing (the user's input and the program's
// timers wait meanwhile, so that nothing else begins in the middle of the
// write). Where the application has no windows (a tool, a run without a
// user) the thread just waits.
namespace VaultCheckWait {

inline constexpr int QuietMs = 300;

// Makes it the main thread's way to wait (TWriteGate::SetMainThreadWaiter).
void Install(int quietMs = QuietMs);
void Uninstall();

// What the window says.
QString Text();
// The window while it is shown (nullptr otherwise).
TProgressForm* Shown();

} // namespace VaultCheckWait
} // namespace qm
