/*
 * Draws a horizontal QSlider as a line with TickCount ticks and a round thumb. Mouse positions map
 * straight to values, replacing QSlider's default press handling for the left button. TickX,
 * ValueAt and the thumb use the same span, from x = 1 to width - 1, so ticks, thumb and clicks
 * line up. FDragging links press, move and release, so only a drag begun with the left button
 * changes the value.
 */
#include "pictures/compare/CompareTrackBar.h"
#include "core/ui/Theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace qm {

namespace {
const QColor kStroke(0x75, 0x86, 0x91); // #FF758691
constexpr qreal kThumbRadius = 9;
} // namespace

TCompareTrackBar::TCompareTrackBar(QWidget* parent)
    : QSlider(Qt::Horizontal, parent)
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
}

qreal TCompareTrackBar::TickX(int i) const
{
    // Example: in a 302-pixel-wide control, tick i lies at 1 + 15i, so tick 20 lies at 301.
    return 1 + i * (width() - 2) / qreal(TickCount - 1);
}

int TCompareTrackBar::ValueAt(qreal x) const
{
    const int steps = std::max(1, maximum() - minimum());
    // The divisor is at least 1, which avoids dividing by zero on controls 2 px wide or less. The
    // clamp sends clicks outside the span to the nearest end.
    const qreal share = std::clamp((x - 1) / std::max<qreal>(1, width() - 2), 0.0, 1.0);
    // Example: with range 0 to 100 and width 302, x = 151 gives share 0.5 and value 50.
    return minimum() + int(std::lround(share * steps));
}

void TCompareTrackBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal middle = height() / 2.0;
    p.setPen(QPen(kStroke, 2, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(0, middle), QPointF(width(), middle));
    for (int i = 0; i < TickCount; ++i) {
        const qreal x = TickX(i);
        // The middle tick (index 10 of 21) is 10 px high and the others are 5 px.
        p.drawLine(QPointF(x, middle), QPointF(x, middle - (i == TickCount / 2 ? 10 : 5)));
    }
    // the thumb on the value's place along the same span as the ticks
    const int steps = std::max(1, maximum() - minimum());
    const qreal x = 1 + (value() - minimum()) * (width() - 2) / qreal(steps);
    p.setPen(QPen(Qt::white, 2.5));
    p.setBrush(isEnabled() ? Theme::Ink : Theme::Muted);
    // kept whole at both ends
    p.drawEllipse(QPointF(std::clamp(x, kThumbRadius, width() - kThumbRadius), middle), kThumbRadius - 1,
                  kThumbRadius - 1);
}

void TCompareTrackBar::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) {
        // Other buttons keep QSlider's own handling.
        QSlider::mousePressEvent(e);
        return;
    }
    FDragging = true;
    // Jumps straight to the clicked place instead of stepping by a page.
    setValue(ValueAt(e->position().x()));
    e->accept();
}

void TCompareTrackBar::mouseMoveEvent(QMouseEvent* e)
{
    // A move without a left press changes nothing, but it is still accepted.
    if (FDragging)
        setValue(ValueAt(e->position().x()));
    e->accept();
}

void TCompareTrackBar::mouseReleaseEvent(QMouseEvent* e)
{
    if (FDragging)
        setValue(ValueAt(e->position().x()));
    FDragging = false;
    e->accept();
}

} // namespace qm
