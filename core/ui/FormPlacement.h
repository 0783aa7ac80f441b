#pragma once
#include <QRect>
#include <QSize>
#include <vector>

namespace qm {

// The rules by which the program's windows share one place on the screen,
// worked on a plain description of the window list (in creation order), so
// that they run without windows.
inline constexpr int kParkedLeft = -10000; // a window at this Left is parked

struct TFormSlot {
    bool IsBackdrop = false;
    bool Parked = false;
    bool Releasing = false;
    bool Visible = false;
    // Hidden again before the window system showed it: its place as Qt
    // knows it may be one a window manager passes it through while taking
    // it in, not one it ever stood at.
    bool Unsettled = false;
};

// The window whose place a window takes when it is shown: the last, second
// to last or third to last of the list, the first that is not the window
// itself, not the backdrop, not parked and not unsettled. -1: keep the
// designed place.
int PositionSourceIndex(const std::vector<TFormSlot>& forms, int selfIndex);

// The client size taken over from a predecessor: each side below 200 is
// replaced by the main window's (when there is one).
QSize SharedClientSize(QSize source, const QSize* mainFormClient);

// A window whose place is taken over: its outer rectangle (frame
// included), its client size, and, for a window without a frame of its own
// that covers the frame of a framed predecessor, the client size that
// predecessor had (invalid otherwise).
struct TPlaceSource {
    QRect Frame;
    QSize Client;
    QSize CoveredClient;
};

// The place a window takes over from a predecessor: the outer top-left, the
// client size, and the client size it covers in its turn. A window without
// a frame of its own covers the predecessor's frame as well, so that
// nothing of what lies beneath (the black backdrop) shows where the title
// bar and borders were; a framed window after it takes the client size that
// was covered, so the frames do not grow from window to window.
struct TSharedPlace {
    QPoint TopLeft;
    QSize Client;
    QSize CoveredClient;
};
TSharedPlace SharedPlace(const TPlaceSource& source, bool frameless);

// The windows that receive the place of a window being hidden: every other
// window that is not the backdrop and not parked.
std::vector<int> PositionTargets(const std::vector<TFormSlot>& forms, int selfIndex);

// The window to return to from the window at selfIndex (-1: not in the
// list, which gives the last window). First the nearest earlier window that
// is not being released, is visible and is not the backdrop, then the same
// test from the end down to the one after it. -1: none.
int NextActiveIndex(const std::vector<TFormSlot>& forms, int selfIndex);

// Client size of the lock-screen and splash windows for a work area height:
// 90 % of it above 700 pixels, 80 % otherwise, width 0.6 of that.
QSize SplashClientSize(int workAreaHeight);

} // namespace qm
