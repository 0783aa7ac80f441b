#pragma once

namespace qm {

// Modal results the windows end with.
enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3, // left by the top banner: the opener closes as well
    mrYes = 6,
    mrNo = 7,
    mrCloseOpener = 8, // done, and the opener closes too
    mrContinue = 11,
};

} // namespace qm
