/*
 * Paints the program's rounded button itself rather than through a style. paintEvent chooses the
 * fill from the chosen, pressed, hovered and disabled states, then draws the optional shadow
 * rings, the body and the caption. SetChosen ties chosen to disabled, and changeEvent keeps the
 * cursor in step with the enabled state. hitButton accepts clicks in the widget's rect widened by
 * TouchTargetExpansion.
 */
#include "core/ui/QMRectangle.h"
#include "core/ui/LayoutScaling.h"
#include "core/ui/Theme.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace qm {

TQMRectangle::TQMRectangle(QWidget* parent, const QString& text)
    : QAbstractButton(parent)
    , FFill(Theme::Accent)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFont(Theme::DesignFont(16, true));
}

void TQMRectangle::SetFill(const QColor& fill)
{
    FFill = fill;
    update();
}

void TQMRectangle::SetChosen(bool chosen)
{
    FChosen = chosen;
    // A chosen button is disabled so it takes no clicks. paintEvent still draws it in full colour
    // because faded excludes chosen.
    setEnabled(!chosen);
    update();
}

void TQMRectangle::changeEvent(QEvent* e)
{
    QAbstractButton::changeEvent(e);
    if (e->type() == QEvent::EnabledChange)
        setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

QSize TQMRectangle::sizeHint() const
{
    const QFontMetrics fm(font());
    // The size hint has a floor of 80×40. For example, a caption 100 pixels wide gives a width of
    // 132.
    return {qMax(80, fm.horizontalAdvance(text()) + 2 * TextMargin), qMax(40, fm.height() + 18)};
}

void TQMRectangle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = FFill;
    QColor textColor = FTextColor;
    const bool faded = !isEnabled() && !FChosen;
    // Chosen and pressed buttons use the hover fill, or the fill darkened by darker(110) when no
    // hover fill is set. Hovering alone changes the fill only when a hover fill exists.
    if (FChosen)
        fill = FHoverFill.isValid() ? FHoverFill : FFill.darker(110);
    else if (isEnabled() && (isDown() || (underMouse() && FHoverFill.isValid())))
        fill = FHoverFill.isValid() ? FHoverFill : FFill.darker(110);
    if (faded) {
        fill.setAlpha(110);
        textColor.setAlpha(80);
    }
    // The body is inset 2.5 pixels at the bottom but only 0.5 at the top, leaving room for the
    // shadow rings below.
    const QRectF body = QRectF(rect()).adjusted(1.5, 0.5, -1.5, -2.5);
    if (FShadow && !faded) {
        // a soft shadow just below the body: a few widening translucent rings
        for (int i = 3; i >= 1; --i) {
            QPainterPath ring;
            ring.addRoundedRect(body.adjusted(-i * 0.5, 0, i * 0.5, i * 0.8), FRadius + i * 0.5, FRadius + i * 0.5);
            // Alpha is 77/(i+2): i=3 gives 15, i=2 gives 19 and i=1 gives 25, so the wider outer
            // rings are fainter.
            p.fillPath(ring, QColor(0, 0, 0, 77 / (i + 2)));
        }
    }
    QPainterPath path;
    path.addRoundedRect(body, FRadius, FRadius);
    p.fillPath(path, fill);
    if (!text().isEmpty()) {
        p.setPen(textColor);
        p.setFont(font());
        if (FWordWrap)
            p.drawText(QRectF(body.center().x() - TextRoom(width()) / 2.0, body.top(), TextRoom(width()), body.height()),
                       Qt::AlignCenter | Qt::TextWordWrap, text());
        else
            p.drawText(body, Qt::AlignCenter, text());
    }
}

bool TQMRectangle::hitButton(const QPoint& pos) const
{
    const QMarginsF m = TouchTargetExpansion(this);
    return QRectF(rect()).marginsAdded(m).contains(pos);
}

} // namespace qm
