#pragma once
#include "challenge/engine/ChallengeGrid.h"
#include "challenge/engine/ChallengeLayout.h"

namespace qm {

// What the challenge engine asks of its window. The window only shows; it
// hands clicks on cells back to TChallengeEngine::ImageClick.
class IChallengeView {
public:
    virtual ~IChallengeView() = default;
    // A new grid: gridIndex (0-based) of gridsToPass in a row.
    virtual void ShowGrid(const TChallengeLayout& layout, const std::vector<TGridCell>& cells, int gridIndex,
                          int gridsToPass) = 0;
    // A cell was picked (for its selection mark).
    virtual void ShowPick(int cell) = 0;
    // The challenge is passed; afterUnlock: show the after-unlock screen
    // before closing with OK.
    virtual void ShowPassed(bool afterUnlock) = 0;
    // A lock-out of ms begins (the window hides behind the lock-out screen)
    // or ends (the screen goes, the window shows again).
    virtual void ShowLockOut(int ms) = 0;
    virtual void EndLockOut() = 0;
};

} // namespace qm
