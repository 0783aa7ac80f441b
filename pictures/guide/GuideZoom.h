#pragma once

namespace qm {

// The picture guide's pinch zoom, without a window: the zoom stays within
// 1 to 2.5 (a value that is not a number becomes 1); each step of a pinch
// scales the zoom in force by the distance now over the distance at the
// step before.
class TGuideZoom {
public:
    static constexpr float MinZoom = 1.0f;
    static constexpr float MaxZoom = 2.5f;

    float Zoom() const { return FZoom; }
    // Clamps and keeps the value; gives the zoom now in force.
    float SetZoom(float value);
    void PinchBegin(int distance);
    // A later step of the pinch (not its end); true when the zoom was set.
    bool PinchStep(int distance);

private:
    float FZoom = 1.0f;
    float FPrevZoom = 1.0f;
    int FStart = 0;
};

} // namespace qm
