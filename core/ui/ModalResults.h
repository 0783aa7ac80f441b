#pragma once

namespace qm {

// Modal results the windows end with.
enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrYes = 6,
    mrNo = 7,
    mrContinue = 11,
};

} // namespace qm
