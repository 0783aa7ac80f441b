/*
 * A horizontal QSlider that holds an effect amount as a whole step from -50 to 50 and paints its
 * own ticks beneath the stylesheet-drawn groove and handle. The hue mode changes only the tick
 * colour, which the tag selects.
 */
#include "pictures/editor/EffectSlider.h"
#include "core/ui/Theme.h"
#include "pictures/effects/RoundEven.h"

#include <QPainter>
#include <QStyleOptionSlider>
#include <algorithm>

namespace qm {

TEffectSlider::TEffectSlider(QWidget* parent, const QString& name, int tag) : QSlider(Qt::Horizontal, parent), FTag(tag)
{
    setObjectName(name);
    setRange(-kSteps, kSteps);
    setSingleStep(1);
    setPageStep(5);
    setValue(0);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral(
        "QSlider::groove:horizontal{height:4px;background:#D5E5EE;border-radius:2px;margin:0 2px;}"
        "QSlider::sub-page:horizontal{background:transparent;}"
        "QSlider::handle:horizontal{width:22px;height:22px;margin:-9px 0;border-radius:11px;"
        "background:white;border:2px solid #005683;}"));
}

// Out-of-range values are clamped before scaling, e.g. 1.7 becomes 1 and so step 50.
void TEffectSlider::SetValue(double v) { setValue(int(RoundEven(std::clamp(v, -1.0, 1.0) * kSteps))); }

void TEffectSlider::SetHueMode(bool on)
{
    FHueMode = on;
    update();
}

QColor TEffectSlider::TickColor() const
{
    if (!FHueMode)
        return Theme::Outline;
    switch (FTag) {
    case 1:
        return QColor(0x00, 0x80, 0x00);
    case 2:
        return QColor(0xFF, 0x00, 0x00);
    case 3:
        return QColor(0x00, 0x00, 0xFF);
    default:
        return Theme::Outline;
    }
}

void TEffectSlider::paintEvent(QPaintEvent* e)
{
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(TickColor(), 1.2);
        pen.setCapStyle(Qt::FlatCap);
        p.setPen(pen);
        const qreal middle = height() / 2.0;
        const qreal left = 1, right = width() - 1;
        for (int i = 0; i < 13; ++i) {
            // Spacing is (width - 2) / 12, e.g. 20 px on a 242 px wide slider, with the outer
            // ticks 1 px in from the edges.
            const qreal x = left + (right - left) * i / 12.0;
            const qreal rise = (i == 0 || i == 12) ? 20 : 10;
            p.drawLine(QPointF(x, middle), QPointF(x, middle - rise));
        }
    }
    // Painted after the ticks, so the groove and handle lie over them.
    QSlider::paintEvent(e);
}

} // namespace qm
