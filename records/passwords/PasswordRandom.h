#pragma once
#include <QtGlobal>

class QRandomGenerator;

namespace qm {

// The generator passwords and user names draw from: the system's
// cryptographic generator unless one is set (tests set a seeded one;
// nullptr restores the system's). The caller keeps ownership of a set
// generator and clears it before destroying it.
QRandomGenerator& PasswordRandom();
void SetPasswordRandom(QRandomGenerator* rng);

// A uniform integer in [0, n) for n >= 1, without modulo bias: 32-bit draws
// at or above the largest multiple of n are thrown away and drawn again.
quint32 RandomBelow(QRandomGenerator& rng, quint32 n);

} // namespace qm
