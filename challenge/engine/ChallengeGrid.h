#pragma once
#include "challenge/library/ImageObject.h"

#include <vector>

namespace qm {

// One cell of a challenge grid: the picture it shows and its tag, a random
// number 0..999998 (-1: no picture). The cell does not tell whether its
// picture is an own face; only the grid builder's result does.
struct TGridCell {
    TImageObjectPtr Picture;
    int Tag = -1;
};

// A filled grid: its cells in child order, and (kept apart from the cells)
// the cells that hold own faces, sorted.
struct TChallengeGrid {
    std::vector<TGridCell> Cells;
    std::vector<int> OwnCells;
    bool DecoysShort = false; // the decoy pools could not fill it without repeats
    int SkippedPictures = 0;  // damaged pictures left out while it was filled
};

} // namespace qm
