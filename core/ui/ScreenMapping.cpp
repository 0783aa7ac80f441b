#include "core/ui/ScreenMapping.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QWidget>

#include <optional>

namespace qm {

namespace {

// The item that puts the control's top-level widget on a page (the page
// itself, or a pop-up the page keeps for one of its controls), and the view
// that draws it; none for a control of an ordinary window.
struct TPagePlace {
    const QWidget* Top = nullptr;
    const QGraphicsProxyWidget* Item = nullptr;
    const QGraphicsView* View = nullptr;
};

TPagePlace PagePlaceOf(const QWidget* control)
{
    TPagePlace place;
    place.Top = control->window();
    place.Item = place.Top->graphicsProxyWidget();
    if (!place.Item || !place.Item->scene())
        return place;
    const QList<QGraphicsView*> views = place.Item->scene()->views();
    if (!views.isEmpty())
        place.View = views.constFirst();
    return place;
}

QPointF PointOnScreen(const QWidget* control, const QPointF& point)
{
    const TPagePlace place = PagePlaceOf(control);
    if (!place.View)
        return control->mapToGlobal(point);
    const QPointF inScene = place.Item->mapToScene(control->mapTo(place.Top, point));
    // the view may itself stand on a page
    return PointOnScreen(place.View->viewport(), place.View->viewportTransform().map(inScene));
}

// Empty when no view draws the control's page.
std::optional<QRectF> RectOnScreen(const QWidget* control, const QRectF& part)
{
    const TPagePlace place = PagePlaceOf(control);
    if (!place.Item)
        return part.translated(control->mapToGlobal(QPointF(0, 0)));
    if (!place.View)
        return std::nullopt;
    const QRectF inScene = place.Item->mapRectToScene(part.translated(control->mapTo(place.Top, QPointF(0, 0))));
    return RectOnScreen(place.View->viewport(), place.View->viewportTransform().mapRect(inScene));
}

} // namespace

QPoint MapToScreen(const QWidget* control, const QPoint& point)
{
    if (!control)
        return point;
    return PointOnScreen(control, QPointF(point)).toPoint();
}

QRect MapToScreen(const QWidget* control, const QRect& part)
{
    if (!control)
        return {};
    const std::optional<QRectF> onScreen = RectOnScreen(control, QRectF(part));
    return onScreen ? onScreen->toAlignedRect() : QRect();
}

} // namespace qm
