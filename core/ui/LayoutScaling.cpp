/*
 * Fits the fixed design to the real screen and window. It reads and snaps the primary screen's
 * pixel ratio, sizes the top banner and computes the uniform fit of a design into an area. It also
 * keeps touch-target margins as a widget property and blanks label pictures. The one-argument
 * ScaleTopLayout reads the work-area height and snapped scale from the primary screen; the
 * three-argument form uses only its inputs.
 */
#include "core/ui/LayoutScaling.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QVariant>
#include <QWidget>

namespace qm {

float Get_Screenscale()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? static_cast<float>(screen->devicePixelRatio()) : 1.0f;
}

float SnapScreenScale(float s)
{
    // Examples: 0.75 stays 0.75, 1.25 gives 1.1, 1.4 gives 1.3 and 2.0 gives 1.5.
    if (s <= 1.0f)
        return s;
    if (s <= 1.25f)
        return 1.1f;
    if (s <= 1.5f)
        return 1.3f;
    return 1.5f;
}

float GetScreenScale() { return SnapScreenScale(Get_Screenscale()); }

int WorkAreaHeight()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().height() : 0;
}

TTopBannerSize ScaleTopLayout(float parentWidth, int workAreaHeight, float screenScale)
{
    TTopBannerSize r;
    // The taller picture is used only when the work area is over 700 px high and the snapped scale
    // is at most 1.
    r.ParentHeight = (workAreaHeight > 700 && screenScale <= 1.0f) ? kTopBannerPictureHeightTall
                                                                    : kTopBannerPictureHeight;
    r.ChildWidth = kTopBannerDesignWidth;
    r.ChildHeight = kTopBannerDesignHeight;
    // The banner shrinks proportionally only when it is wider than its parent; with a width of
    // 360, ChildHeight = 92.001 * 360 / 476.9898 ≈ 69.4. A zero or negative width keeps the design
    // size.
    if (r.ChildWidth > parentWidth && parentWidth > 0) {
        r.ChildHeight = r.ChildHeight * parentWidth / kTopBannerDesignWidth;
        r.ChildWidth = parentWidth;
    }
    return r;
}

TTopBannerSize ScaleTopLayout(float parentWidth)
{
    return ScaleTopLayout(parentWidth, WorkAreaHeight(), GetScreenScale());
}

TLayoutFit ScaleMainLayout(float x, float y, float width, float height, float etalonWidth, float etalonHeight)
{
    TLayoutFit f;
    float w = etalonWidth;
    float h = etalonHeight;
    // Example with the 360 x 527 design in a 1080 x 1054 area: the area's ratio is wider, so w =
    // 527 * 1080 / 1054 = 540 and Scale = 1054 / 527 = 2. A non-positive area keeps the design
    // size and a Scale of 1.
    if (width > 0 && height > 0) {
        const float areaRatio = width / height;
        const float designRatio = w / h;
        if (areaRatio > designRatio)
            w = h * width / height;
        else if (areaRatio < designRatio)
            h = w * height / width;
        f.Scale = height / h;
    }
    f.X = x;
    f.Y = y;
    f.DesignWidth = w;
    f.DesignHeight = h;
    f.Width = w + 1;
    f.TabHeight = h + 2;
    return f;
}

void ExpandTarget(QWidget* target, float t, float l, float b, float r)
{
    // A null target is ignored.
    if (target)
        target->setProperty("touchTargetExpansion", QVariant::fromValue(QMarginsF(l, t, r, b)));
}

QMarginsF TouchTargetExpansion(const QWidget* target)
{
    // Returns zero margins for a null target or a widget whose property was never set.
    return target ? target->property("touchTargetExpansion").value<QMarginsF>() : QMarginsF();
}

static void ClearPicture(QLabel* label)
{
    const QPixmap current = label->pixmap();
    // A label without a picture is left as it is; otherwise a transparent pixmap of the same size
    // replaces the picture, so the label's size hint does not change.
    if (current.isNull())
        return;
    QPixmap empty(current.size());
    empty.fill(Qt::transparent);
    label->setPixmap(empty);
}

void ClearAllImagesOnForm(QWidget* obj)
{
    if (!obj)
        return;
    // The object itself is checked separately because findChildren returns only descendants.
    if (auto* label = qobject_cast<QLabel*>(obj))
        ClearPicture(label);
    for (QLabel* label : obj->findChildren<QLabel*>())
        ClearPicture(label);
}

} // namespace qm
