#pragma once
#include <QString>

namespace qm {

// The characters a row identity is drawn from: A to Z and 0 to 8 (9 never
// occurs in an identity).
inline constexpr char kIdentityAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345678";
inline constexpr int kIdentityLength = 32;

// A new row identity: 32 characters drawn uniformly from kIdentityAlphabet
// with the system's cryptographic random source. Throws std::runtime_error
// when that source fails.
QString GenerateNewID();

} // namespace qm
