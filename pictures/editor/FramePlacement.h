#pragma once
#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>
#include <optional>

namespace qm {

struct TEyeDetection;

// The display model of the face editor's frame: the picture's centre is
// displaced from the frame's centre by (ShiftX, ShiftY) x Scale device
// pixels and drawn Scale x screen scale device pixels per picture pixel.
namespace FramePlacement {

inline constexpr float kMinScale = 0.01f;

// The scale at which the whole picture fits inside the frame (design
// units), at least kMinScale.
float FitScale(const QSizeF& frame, const QSize& picture);

// Where the whole picture lands in a frame bitmap of deviceSize pixels.
QRectF PictureRect(const QSize& deviceSize, float screenScale, const QSize& picture, int shiftX, int shiftY,
                   float scale);

// The frame bitmap: opaque white with the picture drawn into PictureRect.
// renderFactor enlarges the same composition (a frame bitmap rendered at a
// higher resolution than the screen's).
QImage RenderFrame(const QImage& picture, const QSize& deviceSize, float screenScale, int shiftX, int shiftY,
                   float scale, double renderFactor = 1.0);

// Round(scale x 100) followed by "%".
QString ScalePercentText(float scale);

// Where the crop puts the face: the point that comes to the frame's centre
// and the side of the picture square that fills the frame.
struct TFaceTarget {
    int X = 0;
    int Y = 0;
    int Size = 0;
};

// From what the detector found: two eyes at least 4 px apart give their
// midpoint and five eye distances; a face without them is framed on its box
// as if its eyes sat at 37 % of its height and 27 % and 73 % of its width;
// no face gives nothing.
std::optional<TFaceTarget> CropTarget(const TEyeDetection& found);

// The minimum distance of two eyes that count as two.
inline constexpr double kMinEyeDistance = 4.0;
bool HasTwoEyes(const TEyeDetection& found);

// True when the target can be framed: the point inside the picture and a
// size above 0 and below the picture's shorter side.
bool CanFrame(const QSize& picture, const TFaceTarget& target);

// The crop's square made to lie inside the picture, one pixel clear of its
// edges: moved off an edge it would cross, and made smaller (zoomed in) when
// the picture is narrower than the square, but never below minSize. Nothing
// when the point lies outside the picture or the picture is too small for
// minSize.
std::optional<TFaceTarget> FitInside(const QSize& picture, const TFaceTarget& target, int minSize);
// The smallest square the crop frames for a target of five eye distances:
// three of them, the eyes with one distance to spare on each side.
int MinCropSize(const TFaceTarget& target);

// The fewest picture pixels across the square the crop frames: half the
// side of a stored face (240), which is drawn from the square at most twice
// enlarged. A face so small in its picture that its square holds fewer
// would be stored as a blur; the crop leaves such a picture as it is.
inline constexpr int kMinSharpCropSize = 120;
bool IsSharpEnough(const TFaceTarget& target);
// What the crop says when it leaves such a picture as it is.
QString FaceTooSmallText();

// Whether the whole frame bitmap of deviceSize pixels is covered by the
// picture (no white of the frame's background shows).
bool Covers(const QSize& deviceSize, float screenScale, const QSize& picture, int shiftX, int shiftY, float scale);

struct TPlacement {
    int ShiftX = 0;
    int ShiftY = 0;
    float Scale = 1.0f;
};
// Whether two placements show the picture alike: each edge of the placed
// picture lies less than one design pixel (screenScale device pixels) from
// where the other puts it.
bool ShowsAlike(const QSize& deviceSize, float screenScale, const QSize& picture, const TPlacement& a,
                const TPlacement& b);
// The place at which a square of size picture pixels around (centreX,
// centreY) fills the frame: the centre is first kept size / 2 inside the
// picture's edges; after the shift is rounded to whole units it is moved
// by single units, and as a last resort the scale raised a little, until
// the picture covers the whole frame bitmap. size must lie between 1 and
// the picture's shorter side.
TPlacement PlaceSquare(const QSizeF& frame, const QSize& deviceSize, float screenScale, const QSize& picture,
                       double centreX, double centreY, int size);

// A picture shared from another program: when both sides exceed 500 px it
// is reduced by max(500 / width, 500 / height) (its shorter side becomes
// 500), then turned by orient degrees (90, 180 or 270; others leave it).
QImage PrepareSharedPicture(const QImage& picture, int orient);

} // namespace FramePlacement
} // namespace qm
