/*
 * Maps a challenge mode code to its grid layout, starting from the struct defaults that the 3x3
 * mode keeps.
 */
#include "challenge/engine/ChallengeLayout.h"

namespace qm {

TChallengeLayout LayoutOf(int mode)
{
    TChallengeLayout l;
    switch (mode) {
    case iqm3x3:
        break;
    case iqm3x3x5:
        l.GridsToPass = 5;
        break;
    case iqm4x4:
        // FixedMinimum keeps its default false, so the decoy minimum is 16 - n.
        l = {gk4x4, 4, 4, 80, {343, 340}, {380, 380}, 2, 16};
        break;
    case iqm4x6:
        l = {gk4x6, 4, 6, 74, {327, 465}, {360, 500}, 3, 24};
        break;
    default:
        l.Background = QSize();
        l.GridsToPass = 0;
        l.DecoyBase = 50;
        l.FixedMinimum = true;
        break;
    }
    return l;
}

} // namespace qm
