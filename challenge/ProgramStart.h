#pragma once

namespace qm {

// Builds the data module and brings up the first window. Returns false when
// the program must end (the reason was shown to the user).
bool StartProgram();

} // namespace qm
