#pragma once
#include <QtGlobal>
#include <functional>

class QRandomGenerator;

namespace qm {

// Runs one face challenge in the mode of Model::CurrentSettings and reports
// through proc: true when it was passed (or the mode asks for no
// challenge), false when it was cancelled or could not run. Returns after
// the challenge window has closed. Honours Model::ShowAfterUnlockForm and
// Model::DisableCancelAction; folds the pick times into the statistics.
// UI thread.
void ShowDefaultIque(const std::function<void(bool passed)>& proc);
// A challenge is up (from its grid's showing to its end, the thank-you
// screen and the lock-outs included).
bool IsChallengeRunning();

// The generator the grids draw from: the system's cryptographic generator
// unless one is set (tests set a seeded one; nullptr restores the system's).
QRandomGenerator& ChallengeRandom();
void SetChallengeRandom(QRandomGenerator* rng);

// The wall clock of the lock-out policy (milliseconds since the epoch);
// an empty function restores the system clock.
void SetChallengeWallClock(std::function<qint64()> clock);
std::function<qint64()> ChallengeWallClock();

// Called with the window once the challenge window is up inside
// ShowDefaultIque (tests drive the challenge through it).
extern std::function<void(class TIqueForm*)> OnIqueFormShown;

} // namespace qm
