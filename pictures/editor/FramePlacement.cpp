/*
 * Computes where the editor's picture lands in its frame and renders that frame: PictureRect is
 * the single placement formula on which RenderFrame, Covers, ShowsAlike and PlaceSquare build. The
 * crop runs from CropTarget, which turns a detection into a point and a square size, through
 * CanFrame, FitInside and MinCropSize to PlaceSquare, which converts the square into whole-unit
 * shifts and a scale. PrepareSharedPicture stands apart: it reduces and turns a picture handed
 * over by another program.
 */
#include "pictures/editor/FramePlacement.h"
#include "pictures/detect/EyeDetector.h"
#include "pictures/effects/RoundEven.h"

#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <cmath>

namespace qm::FramePlacement {

float FitScale(const QSizeF& frame, const QSize& picture)
{
    if (picture.isEmpty())
        return 1.0f;
    // The smaller ratio makes both sides fit, e.g. a 300 x 400 frame and a 600 x 1000 picture give
    // min(0.5, 0.4) = 0.4.
    const float scale = float(std::min(frame.width() / picture.width(), frame.height() / picture.height()));
    return std::max(scale, kMinScale);
}

QRectF PictureRect(const QSize& deviceSize, float screenScale, const QSize& picture, int shiftX, int shiftY,
                   float scale)
{
    const double s = screenScale, w = deviceSize.width(), h = deviceSize.height();
    const double iw = picture.width(), ih = picture.height();
    // The picture is centred, then offset by shift x scale: a 300 px wide device, screen scale 1,
    // a 600 px picture, scale 0.5 and shiftX 10 give left 5 and right 305.
    const double left = (w - s * iw * scale) / 2 + double(shiftX) * scale;
    const double right = (w + s * iw * scale) / 2 + double(shiftX) * scale;
    const double top = (h - s * ih * scale) / 2 + double(shiftY) * scale;
    const double bottom = (h + s * ih * scale) / 2 + double(shiftY) * scale;
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

QImage RenderFrame(const QImage& picture, const QSize& deviceSize, float screenScale, int shiftX, int shiftY,
                   float scale, double renderFactor)
{
    const QSize size(int(RoundEven(deviceSize.width() * renderFactor)), int(RoundEven(deviceSize.height() * renderFactor)));
    QImage frame(size, QImage::Format_ARGB32_Premultiplied);
    // The white fill comes first, so a null picture or an empty size still returns a plain white
    // frame.
    frame.fill(Qt::white);
    if (picture.isNull() || size.isEmpty())
        return frame;
    const QRectF place = PictureRect(deviceSize, screenScale, picture.size(), shiftX, shiftY, scale);
    const QRectF target(place.left() * renderFactor, place.top() * renderFactor, place.width() * renderFactor,
                        place.height() * renderFactor);
    QPainter p(&frame);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double reduction = target.width() / picture.width();
    // Below 0.5 each target pixel spans more than two source pixels across.
    if (reduction < 0.5) {
        // Reduce the visible part with area averaging first; the painter's
        // own sampling would skip pixels and alias.
        const QRectF visible = target.intersected(QRectF(QPointF(0, 0), QSizeF(size)));
        if (!visible.isEmpty()) {
            // k is source pixels per target pixel; only the visible part, mapped back through k,
            // widened to whole pixels and clipped to the picture, gets scaled.
            const double k = picture.width() / target.width();
            const QRect source = QRectF((visible.left() - target.left()) * k, (visible.top() - target.top()) * k,
                                        visible.width() * k, visible.height() * k)
                                     .toAlignedRect()
                                     .intersected(picture.rect());
            // The target is recomputed from the aligned source, so the drawn piece keeps the exact
            // mapping despite the widening.
            const QRectF sourceTarget(target.left() + source.left() / k, target.top() + source.top() / k,
                                      source.width() / k, source.height() / k);
            // For example, a 4000 px wide picture drawn 400 px wide has k = 10, and when fully
            // visible it is smoothed to 400 px before drawing.
            const QSize reduced(std::max(1, int(std::ceil(sourceTarget.width()))),
                                std::max(1, int(std::ceil(sourceTarget.height()))));
            p.drawImage(sourceTarget,
                        picture.copy(source).scaled(reduced, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        }
    } else {
        p.drawImage(target, picture);
    }
    p.end();
    return frame;
}

// For example, 0.4 shows as "40%".
QString ScalePercentText(float scale) { return QString::number(RoundEven(double(scale) * 100)) + QLatin1Char('%'); }

bool HasTwoEyes(const TEyeDetection& found)
{
    return found.FaceFound && found.EyeCount == 2 &&
           std::hypot(found.Eyes[1].x() - found.Eyes[0].x(), found.Eyes[1].y() - found.Eyes[0].y()) >= kMinEyeDistance;
}

std::optional<TFaceTarget> CropTarget(const TEyeDetection& found)
{
    if (!found.FaceFound)
        return std::nullopt;
    QPointF a, b;
    if (HasTwoEyes(found)) {
        a = found.Eyes[0];
        b = found.Eyes[1];
    } else {
        const QRectF f(found.Face);
        // Without two usable eyes, the eyes are assumed at fixed fractions of the face box.
        const double y = f.top() + 0.37 * f.height();
        a = QPointF(f.left() + 0.27 * f.width(), y);
        b = QPointF(f.left() + 0.73 * f.width(), y);
    }
    TFaceTarget t;
    t.X = int(RoundEven((a.x() + b.x()) / 2));
    t.Y = int(RoundEven((a.y() + b.y()) / 2));
    // Eyes at (100, 200) and (160, 200) give X 130, Y 200 and Size 5 x 60 = 300.
    t.Size = int(RoundEven(5 * std::hypot(b.x() - a.x(), b.y() - a.y())));
    return t;
}

bool CanFrame(const QSize& picture, const TFaceTarget& t)
{
    // The bounds are strict: a square as wide as the picture's shorter side is refused.
    return t.X >= 0 && t.X < picture.width() && t.Y >= 0 && t.Y < picture.height() && t.Size > 0 &&
           t.Size < std::min(picture.width(), picture.height());
}

std::optional<TFaceTarget> FitInside(const QSize& picture, const TFaceTarget& t, int minSize)
{
    if (t.X < 0 || t.X >= picture.width() || t.Y < 0 || t.Y >= picture.height() || t.Size <= 0)
        return std::nullopt;
    // one pixel clear of each edge, so that the rounding of the frame's
    // place can never bring an edge of the picture into it
    const int room = std::min(picture.width(), picture.height()) - 2;
    const int size = std::min(t.Size, room);
    // A minSize of 0 or less still demands a square of at least one pixel.
    if (size < std::max(1, minSize))
        return std::nullopt;
    const double half = size / 2.0;
    TFaceTarget fitted;
    fitted.Size = size;
    fitted.X = int(RoundEven(std::clamp(double(t.X), half + 1, picture.width() - 1 - half)));
    fitted.Y = int(RoundEven(std::clamp(double(t.Y), half + 1, picture.height() - 1 - half)));
    return fitted;
}

// Rounded up, e.g. Size 300 gives 180 and 301 gives 181.
int MinCropSize(const TFaceTarget& target) { return int(std::ceil(target.Size * 3.0 / 5.0)); }

bool IsSharpEnough(const TFaceTarget& target) { return target.Size >= kMinSharpCropSize; }

QString FaceTooSmallText()
{
    return QStringLiteral("The face is too small in this picture to frame it sharply. Use a larger picture of "
                          "the face.");
}

bool ShowsAlike(const QSize& deviceSize, float screenScale, const QSize& picture, const TPlacement& a,
                const TPlacement& b)
{
    const QRectF ra = PictureRect(deviceSize, screenScale, picture, a.ShiftX, a.ShiftY, a.Scale);
    const QRectF rb = PictureRect(deviceSize, screenScale, picture, b.ShiftX, b.ShiftY, b.Scale);
    // One design pixel is screenScale device pixels, the tolerance allowed per edge.
    const double pixel = screenScale;
    return std::abs(ra.left() - rb.left()) < pixel && std::abs(ra.top() - rb.top()) < pixel &&
           std::abs(ra.right() - rb.right()) < pixel && std::abs(ra.bottom() - rb.bottom()) < pixel;
}

bool Covers(const QSize& deviceSize, float screenScale, const QSize& picture, int shiftX, int shiftY, float scale)
{
    // a thousandth of a pixel is the float arithmetic's, not a visible edge
    constexpr double tolerance = 1e-3;
    const QRectF place = PictureRect(deviceSize, screenScale, picture, shiftX, shiftY, scale);
    return place.left() <= tolerance && place.top() <= tolerance && place.right() >= deviceSize.width() - tolerance &&
           place.bottom() >= deviceSize.height() - tolerance;
}

TPlacement PlaceSquare(const QSizeF& frame, const QSize& deviceSize, float screenScale, const QSize& picture,
                       double centreX, double centreY, int size)
{
    TPlacement p;
    // The square fills the frame's shorter side, e.g. a 300 x 300 frame and size 150 give scale 2.
    p.Scale = std::max(float(std::min(frame.width() / size, frame.height() / size)), kMinScale);
    const double half = size / 2.0;
    // Clamping keeps the whole square within the picture, so the frame never has to reach past an
    // edge.
    const double cx = std::clamp(centreX, half, picture.width() - half);
    const double cy = std::clamp(centreY, half, picture.height() - half);
    const auto shiftFor = [&] {
        // A shift of screenScale x (half picture - centre) brings the chosen point to the frame's
        // centre, because PictureRect multiplies the shift by Scale just as it does the picture's
        // own pixels.
        p.ShiftX = int(RoundEven(screenScale * (picture.width() / 2.0 - cx)));
        p.ShiftY = int(RoundEven(screenScale * (picture.height() / 2.0 - cy)));
    };
    shiftFor();
    // The rounding of the shift (and of the frame's pixel size) may leave
    // a fraction of a pixel of the frame uncovered at one edge.
    for (int step = 0; step < 256 && !Covers(deviceSize, screenScale, picture, p.ShiftX, p.ShiftY, p.Scale); ++step) {
        const QRectF place = PictureRect(deviceSize, screenScale, picture, p.ShiftX, p.ShiftY, p.Scale);
        // a whole unit of shift moves the picture by Scale pixels: it needs
        // at least that much to spare to land on a covering place
        if (place.width() < deviceSize.width() + p.Scale || place.height() < deviceSize.height() + p.Scale) {
            p.Scale *= 1.002f;
            shiftFor();
            continue;
        }
        // One unit toward the uncovered side on each axis moves the picture by Scale device
        // pixels.
        if (place.left() > 0)
            --p.ShiftX;
        else if (place.right() < deviceSize.width())
            ++p.ShiftX;
        if (place.top() > 0)
            --p.ShiftY;
        else if (place.bottom() < deviceSize.height())
            ++p.ShiftY;
    }
    return p;
}

QImage PrepareSharedPicture(const QImage& picture, int orient)
{
    QImage result = picture;
    // Only when both sides exceed 500 px; 2000 x 1000 gives k = max(0.25, 0.5) = 0.5, so 1000 x
    // 500.
    if (result.width() > 500 && result.height() > 500) {
        const double k = std::max(500.0 / result.width(), 500.0 / result.height());
        const QSize size(int(RoundEven(result.width() * k)), int(RoundEven(result.height() * k)));
        result = result.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (orient == 90 || orient == 180 || orient == 270)
        result = result.transformed(QTransform().rotate(orient));
    return result;
}

} // namespace qm::FramePlacement
