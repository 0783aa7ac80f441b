#pragma once
#include <functional>

namespace qm {

// The one way the program ends: runs the optional callback, shuts the data
// module down (endpoint off, user database then picture library committed
// and closed) and asks the application to quit. Returns to its caller; the
// event loops unwind afterwards. From then on no database is reopened and
// no window is shown.
void ProgramExit(const std::function<void()>& beforeExit = {});
bool IsProgramExiting();
// Forgets an earlier ProgramExit, for a process that runs more than one
// start of the program after another (a test program running its cases in
// one process); the program itself never calls it.
void ForgetProgramExit();

} // namespace qm
