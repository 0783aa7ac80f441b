#pragma once
#include <QtGlobal>

namespace qm {

// The first-run hint over the face editor: two stages of 1500 ms each
// (first "Tap for Suggested Sources or Personal Faces" pointing at the
// guide, then "Tap to Add a face..." pointing at the three sources). Its
// whole state is one integer, kept as the overlay's tag: the units digit is
// the stage (0 none, 1, 2) and the tens count the showings ended in this
// run. It shows at most three times a run and only to users with fewer than
// 12 Familiar faces. Times come from the caller (the window's UI clock).
// The hint never takes a tap for itself: a tap while it shows ends it and
// reaches the control under it, so the first click on the editor is never
// lost to it.
class TFirstRunHint {
public:
    static constexpr qint64 StageMs = 1500;
    static constexpr int MaxShowings = 3;
    static constexpr int FewFaces = 12;

    int Tag() const { return FTag; }
    void SetTag(int value) { FTag = value; }
    int Stage() const { return FTag % 10; }
    int Showings() const { return FTag / 10; }
    bool Showing() const { return Stage() != 0; }

    // Whether entering the editor page arms the hint.
    bool ShouldArm(int familiarCount) const;
    // Stage 1 from now.
    void Arm(qint64 nowMs);
    // Advances the stages by the time passed (the overlay's paint); true
    // when the stage changed.
    bool Advance(qint64 nowMs);
    // A tap while the hint shows: it ends (and counts as a showing).
    void Tap() { End(); }
    // Ends the showing and counts it (also when the window is left).
    void End();

private:
    void ToStage2(qint64 nowMs);
    int FTag = 0;
    qint64 FStageStart = 0;
};

} // namespace qm
