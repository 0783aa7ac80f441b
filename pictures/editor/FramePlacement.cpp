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
    const float scale = float(std::min(frame.width() / picture.width(), frame.height() / picture.height()));
    return std::max(scale, kMinScale);
}

QRectF PictureRect(const QSize& deviceSize, float screenScale, const QSize& picture, int shiftX, int shiftY,
                   float scale)
{
    const double s = screenScale, w = deviceSize.width(), h = deviceSize.height();
    const double iw = picture.width(), ih = picture.height();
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
    frame.fill(Qt::white);
    if (picture.isNull() || size.isEmpty())
        return frame;
    const QRectF place = PictureRect(deviceSize, screenScale, picture.size(), shiftX, shiftY, scale);
    const QRectF target(place.left() * renderFactor, place.top() * renderFactor, place.width() * renderFactor,
                        place.height() * renderFactor);
    QPainter p(&frame);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double reduction = target.width() / picture.width();
    if (reduction < 0.5) {
        // Reduce the visible part with area averaging first; the painter's
        // own sampling would skip pixels and alias.
        const QRectF visible = target.intersected(QRectF(QPointF(0, 0), QSizeF(size)));
        if (!visible.isEmpty()) {
            const double k = picture.width() / target.width();
            const QRect source = QRectF((visible.left() - target.left()) * k, (visible.top() - target.top()) * k,
                                        visible.width() * k, visible.height() * k)
                                     .toAlignedRect()
                                     .intersected(picture.rect());
            const QRectF sourceTarget(target.left() + source.left() / k, target.top() + source.top() / k,
                                      source.width() / k, source.height() / k);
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
        const double y = f.top() + 0.37 * f.height();
        a = QPointF(f.left() + 0.27 * f.width(), y);
        b = QPointF(f.left() + 0.73 * f.width(), y);
    }
    TFaceTarget t;
    t.X = int(RoundEven((a.x() + b.x()) / 2));
    t.Y = int(RoundEven((a.y() + b.y()) / 2));
    t.Size = int(RoundEven(5 * std::hypot(b.x() - a.x(), b.y() - a.y())));
    return t;
}

bool CanFrame(const QSize& picture, const TFaceTarget& t)
{
    return t.X >= 0 && t.X < picture.width() && t.Y >= 0 && t.Y < picture.height() && t.Size > 0 &&
           t.Size < std::min(picture.width(), picture.height());
}

QImage PrepareSharedPicture(const QImage& picture, int orient)
{
    QImage result = picture;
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
