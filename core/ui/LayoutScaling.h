#pragma once
#include <QMarginsF>
#include <QSizeF>

class QWidget;

namespace qm {

// The program's windows are designed for one phone-like layout and fitted to
// the real window with one uniform scale.
inline constexpr float kDesignWidth = 360.0f;
inline constexpr float kDesignHeight = 527.0f;
inline constexpr float kTopBannerDesignWidth = 476.9898f;
inline constexpr float kTopBannerDesignHeight = 92.001f;
inline constexpr float kTopBannerPictureHeight = 88.0f;
inline constexpr float kTopBannerPictureHeightTall = 152.9968f;

// The screen scale as the screen reports it (device pixel ratio of the
// primary screen; 1 when there is no screen).
float Get_Screenscale();
// The same, snapped: up to 1 unchanged, up to 1.25 -> 1.1, up to 1.5 -> 1.3,
// above -> 1.5.
float GetScreenScale();
float SnapScreenScale(float scale);

// Height of the available desktop of the primary screen (0 without screen).
int WorkAreaHeight();

// The sizes ScaleTopLayout gives the banner picture (its height) and the
// banner layout inside it.
struct TTopBannerSize {
    float ParentHeight = 0;
    float ChildWidth = 0;
    float ChildHeight = 0;
};
TTopBannerSize ScaleTopLayout(float parentWidth, int workAreaHeight, float screenScale);
// With the current screen.
TTopBannerSize ScaleTopLayout(float parentWidth);

// The fit of a design of etalonWidth x etalonHeight into an area. The design
// is widened (or heightened) to the area's proportions, then scaled by
// Scale; Width is the widened design width + 1 as the layout takes it.
struct TLayoutFit {
    float X = 0;
    float Y = 0;
    float DesignWidth = 0;  // w after widening
    float DesignHeight = 0; // h after heightening
    float Width = 0;        // w + 1
    float TabHeight = 0;    // h + 2, the height a tab control takes
    float Scale = 1;        // k
};
// (A picture control keeps its designed height; a tab control of the fixed
// 360 x 527 design takes TabHeight.)
TLayoutFit ScaleMainLayout(float x, float y, float width, float height, float etalonWidth = kDesignWidth,
                           float etalonHeight = kDesignHeight);

// Touch-target expansion of a control (kept as the widget's property
// "touchTargetExpansion"; buttons of ours honour it for hit tests).
void ExpandTarget(QWidget* target, float t, float l, float b, float r);
QMarginsF TouchTargetExpansion(const QWidget* target);

// Empties the pictures of a control and of every picture control below it
// (each picture becomes fully transparent, keeping its size).
void ClearAllImagesOnForm(QWidget* obj);

} // namespace qm
