#pragma once
#include "challenge/engine/ChallengeGrid.h"
#include "challenge/engine/ChallengeLayout.h"

#include <deque>
#include <vector>

class QRandomGenerator;

namespace qm {
class TLibraryManager;

// What the user is told once when the picture library holds pictures that
// cannot be shown.
QString DamagedLibraryNotice();

// Fills challenge grids from the picture library's two pools.
//
// Before each grid the pools are checked: a decoy pool below the mode's
// minimum is refilled from the pictures not shown in this round (the used
// flags of a kind are cleared first when too few unflagged pictures
// remain); an own-face pool below n is refilled the same way, and a user
// with fewer than n own faces gets n add-face placeholders. Then n cells,
// not among the own-face cells of the last grid, get own faces, and every
// other cell a decoy; every picture shown is flagged as used at once.
//
// Never throws and never leaves a cell empty: a database error on the used
// flags is logged and the fill goes on; a decoy pool too small for the
// grid is logged and the missing decoys repeat library pictures (or, with
// no library at all, drawn faces). A picture that cannot be decoded counts
// as absent: it is never placed, the next one of its pool is taken (and the
// fallbacks above apply when the pool runs dry); the grid logs how many it
// left out, and the first time damage is known the user is told once
// (DamagedLibraryNotice). UI thread.
class TGridBuilder {
public:
    TGridBuilder(TLibraryManager& library, QRandomGenerator& rng);

    // Makes sure the pools can fill a grid of the mode with n own faces.
    void CheckSession(int mode, int n);
    // CheckSession, then a new grid.
    TChallengeGrid Build(int mode, int n);

    // The own-face cells of the recent grids (kept across challenges by the
    // caller that owns the builder's state).
    std::deque<int>& BannedCells() { return FBanned; }
    void SetBannedCells(const std::deque<int>& banned) { FBanned = banned; }

private:
    void MarkUsedLogged(TImageObject& picture);
    // A showable picture taken from the own-face or decoy pool; damaged ones
    // met on the way leave the pool and are counted in skipped.
    TImageObjectPtr TakeShowable(bool own, int& skipped);
    TImageObjectPtr FallbackDecoy(const std::vector<TGridCell>& cells, int& skipped);

    TLibraryManager& FLibrary;
    QRandomGenerator& FRng;
    std::deque<int> FBanned;
    std::vector<TImageObjectPtr> FDrawn; // drawn faces when there is no library at all
};

} // namespace qm
