#pragma once
#include "challenge/settings/CurrentSettings.h"

#include <QSize>

namespace qm {

// The grid kinds of the challenge window.
enum TGridKind { gk3x3 = 0, gk4x4 = 1, gk4x6 = 2 };

// What one grid of a challenge mode looks like and asks for.
struct TChallengeLayout {
    TGridKind Kind = gk3x3;
    int Columns = 3;
    int Rows = 3;
    int CellSize = 100;       // design pixels of a picture
    QSize LayoutSize{320, 320}; // design size of the grid layout
    QSize Background{360, 360}; // design size of the frame behind the grid; invalid: unchanged
    int GridsToPass = 1;      // 0: keep the count of the challenge in force
    int DecoyBase = 12;       // the decoy pool minimum is DecoyBase - n
    bool FixedMinimum = false; // the minimum is DecoyBase itself

    int Cells() const { return Columns * Rows; }
    int DecoyMinimum(int n) const { return FixedMinimum ? DecoyBase : DecoyBase - n; }
};

// The layout of a mode: 33 and 335 one 3x3 grid (1 and 5 grids to pass), 44
// a 4x4 grid (2), 46 a 4x6 grid (3). Any other code takes the 3x3 grid, a
// decoy minimum of 50, no background change and keeps the grids to pass.
TChallengeLayout LayoutOf(int mode);

} // namespace qm
