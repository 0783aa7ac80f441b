#pragma once

namespace qm {

// Sub-pages of the face editor.
enum TCurrentAcquireSubTab {
    casAcquire = 0,
    casPosition = 1,
    casEnhance = 2,
    casTrackBarPosition = 3, // not entered by any control
    casTrackBarEnhance = 4,  // enhance with an effect slider
    casStudio = 5
};

} // namespace qm
