#pragma once

namespace qm {

// The challenge a destination asks for before it opens, stored in its
// script's service block as the ordinal. Only these ordinals are in use;
// every other stored number reads as imDef ("None": no challenge).
enum TIqueMode : int {
    im45 = 0,
    im46 = 1,     // three 4x6 grids
    imDef = 2,    // "None": the destination opens without a challenge
    im33 = 3,
    im44 = 4,     // two 4x4 grids
    im55 = 5,
    im66 = 6,
    im77 = 7,
    im88 = 8,
    im99 = 9,
    im33New = 10, // one 3x3 grid (the mode of a new destination)
    im335 = 11,   // five 3x3 grids
};

inline TIqueMode IqueModeFromOrdinal(long long ordinal)
{
    switch (ordinal) {
    case im46:
    case imDef:
    case im44:
    case im33New:
    case im335:
        return TIqueMode(ordinal);
    default:
        return imDef;
    }
}

} // namespace qm
