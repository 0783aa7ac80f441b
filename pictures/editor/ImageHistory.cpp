/*
 * Records editor steps on an unbounded stack and keeps copies of the pictures from before effect
 * steps in a separate bounded list. Both are taken from their newest end, so Pop pairs the newest
 * effect step with the newest kept picture. Effect steps whose pictures were pushed out are
 * discarded when reached.
 */
#include "pictures/editor/ImageHistory.h"
#include "pictures/effects/BitmapHelpers.h"

namespace qm {

TImageTransformation ImageTransformation(qint32 shiftX, qint32 shiftY, float scale, bool rotationLeft,
                                         bool rotationRight, bool flip, bool enhance)
{
    return TImageTransformation{shiftX, shiftY, scale, rotationLeft, rotationRight, flip, enhance};
}

void TImageHistory::SaveImageTransformationToHistory(TImageTransformation t, const QImage* bitmap)
{
    // Enhance follows bitmap, whatever the caller set in t.
    t.Enhance = bitmap != nullptr;
    FTransformationStack.push_back(t);
    // With a maximum of zero or less, the step is still flagged as an effect but keeps no picture,
    // so Pop discards it.
    if (!bitmap || FMaxEnhance <= 0)
        return;
    FEnhanceList.push_back(CopyBitmap(*bitmap));
    // With the default 6, a seventh picture pushes out the oldest one, whose step stays on the
    // stack.
    while (int(FEnhanceList.size()) > FMaxEnhance)
        FEnhanceList.pop_front();
}

std::optional<TImageHistory::TUndoStep> TImageHistory::Pop()
{
    while (!FTransformationStack.empty()) {
        TUndoStep step{FTransformationStack.back(), {}};
        FTransformationStack.pop_back();
        if (!step.Step.Enhance)
            return step;
        if (FEnhanceList.empty())
            continue; // its picture was dropped: the step before it
        step.Picture = std::move(FEnhanceList.back());
        FEnhanceList.pop_back();
        return step;
    }
    return std::nullopt;
}

void TImageHistory::ClearTransformationHistory()
{
    FTransformationStack.clear();
    FEnhanceList.clear();
}

} // namespace qm
