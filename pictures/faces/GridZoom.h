#pragma once

namespace qm {

// The zoom of a grid between the grid view (rows of 73) and the one-column
// view (one face of 300 per row), in steps of 6 per tick of 30 ms. Runs
// without a window: the grid applies RowHeight() after every tick.
class TGridZoom {
public:
    static constexpr double GridHeight = 73;
    static constexpr double OneColumnHeight = 300;
    static constexpr double Step = 6;
    static constexpr int TickMs = 30;
    static constexpr double PinchThreshold = 30;

    enum TDirection { zdNone, zdOut, zdIn }; // out: towards the one-column view

    // Starts from the grid's row height and scroll position: enlarging when
    // the height is at most 73, shrinking otherwise.
    void Start(double rowHeight, double scrollPosition);
    // A pinch: a spread of more than 30 enlarges (row height below 146), a
    // squeeze of more than 30 shrinks (row height above 73); else nothing.
    // Ignored while a zoom runs.
    bool StartPinch(double rowHeight, double scrollPosition, double startDistance, double distance);
    // One tick; false once the zoom has ended (the last tick may still have
    // changed the height).
    bool Tick();

    bool Running() const { return FDirection != zdNone; }
    TDirection Direction() const { return FLastDirection; }
    double RowHeight() const { return FHeight; }
    // The view switches to one column as soon as an enlarging zoom starts,
    // and back to the grid when a shrinking one reaches 73.
    bool OneColumnView() const { return FOneColumn; }
    void SetOneColumnView(bool value) { FOneColumn = value; }
    // Where to scroll when the zoom has ended.
    double FinalScrollPosition() const;

private:
    TDirection FDirection = zdNone;
    TDirection FLastDirection = zdNone;
    double FStartHeight = GridHeight;
    double FHeight = GridHeight;
    double FViewportPosition = 0;
    bool FOneColumn = false;
};

} // namespace qm
