/*
 * Keeps the hint's stage and showing count in one tag, with the units digit as the stage and the
 * tens as the number of showings ended.
 */
#include "pictures/faces/FirstRunHint.h"

namespace qm {

bool TFirstRunHint::ShouldArm(int familiarCount) const
{
    // With 3 showings the limit is 30, so a tag of 30 or more never arms again.
    return familiarCount < FewFaces && FTag < MaxShowings * 10 && !Showing();
}

void TFirstRunHint::Arm(qint64 nowMs)
{
    FStageStart = nowMs;
    // Keeps the tens and sets stage 1, for example 20 becomes 21.
    FTag = FTag / 10 * 10 + 1;
}

void TFirstRunHint::ToStage2(qint64 nowMs)
{
    FStageStart = nowMs;
    FTag = FTag / 10 * 10 + 2;
}

bool TFirstRunHint::Advance(qint64 nowMs)
{
    if (!Showing() || nowMs - FStageStart <= StageMs)
        return false;
    if (Stage() == 1)
        ToStage2(nowMs);
    else
        End();
    return true;
}

void TFirstRunHint::End()
{
    // Clears the stage and counts one showing, for example 12 becomes 20; it does nothing when no
    // stage is showing.
    if (Showing())
        FTag = FTag / 10 * 10 + 10;
}

} // namespace qm
