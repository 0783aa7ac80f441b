#pragma once
#include <cmath>

namespace qm {

// Rounds to the nearest integer, a value exactly halfway to the even one
// (the rounding every picture table and position relies on).
inline long RoundEven(double v) { return std::lrint(v); }

// The same, then held to 0..255.
inline int RoundByte(double v)
{
    const long r = std::lrint(v);
    return r < 0 ? 0 : (r > 255 ? 255 : int(r));
}

} // namespace qm
