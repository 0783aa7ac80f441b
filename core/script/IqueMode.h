#pragma once

namespace qm {

// The challenge a destination asks for before it opens, stored in its
// script's service block as the ordinal. Only these ordinals are in use;
// every other stored number reads as imDef ("None": no challenge).
enum TIqueMode : int {
    im46 = 1,
    imDef = 2,
    im44 = 4,
    im33New = 10,
    im335 = 11,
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
