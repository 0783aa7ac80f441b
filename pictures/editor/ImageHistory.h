#pragma once
#include <QImage>
#include <QtGlobal>
#include <deque>
#include <optional>
#include <vector>

namespace qm {

// One step of the face editor's history. Moves, zooms and crops keep the
// state before the step; rotations and flips the state after it (their
// inverse needs none); an effect step keeps the picture before it in the
// history's picture list.
struct TImageTransformation {
    qint32 ShiftX = 0;
    qint32 ShiftY = 0;
    float Scale = 1;
    bool RotationLeft = false;
    bool RotationRight = false;
    bool Flip = false;
    bool Enhance = false;
};

TImageTransformation ImageTransformation(qint32 shiftX, qint32 shiftY, float scale, bool rotationLeft,
                                         bool rotationRight, bool flip, bool enhance);

// The editor's undo history: a stack of steps without bound, and the
// pictures of the last few effect steps (the oldest is dropped beyond the
// maximum; undo skips an effect step whose picture was dropped).
class TImageHistory {
public:
    static constexpr int FMaxEnhanceHistoryCount = 6;
    explicit TImageHistory(int maxEnhance = FMaxEnhanceHistoryCount) : FMaxEnhance(maxEnhance) {}

    // Pushes t; Enhance is set exactly when a picture is given, which is
    // kept (a copy) while the maximum allows.
    void SaveImageTransformationToHistory(TImageTransformation t, const QImage* bitmap = nullptr);

    // What an undo takes back: the step, and for an effect step the picture
    // before it.
    struct TUndoStep {
        TImageTransformation Step;
        QImage Picture;
    };
    // Pops the last step that can be taken back (effect steps without a
    // kept picture are dropped on the way); nothing when none is left.
    std::optional<TUndoStep> Pop();

    void ClearTransformationHistory();
    bool IsEmpty() const { return FTransformationStack.empty(); }
    int Count() const { return int(FTransformationStack.size()); }
    int PictureCount() const { return int(FEnhanceList.size()); }

private:
    int FMaxEnhance;
    std::vector<TImageTransformation> FTransformationStack;
    std::deque<QImage> FEnhanceList; // oldest first
};

} // namespace qm
