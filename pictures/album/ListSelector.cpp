/*
 * Draws and handles one list selector. SetCurrent stores the flag and repaints. paintEvent draws a
 * rounded box, filled and underlined while current, with the caption centred in it. The press is
 * accepted so that the release comes back here, and a release inside the widget runs the click
 * callback.
 */
#include "pictures/album/ListSelector.h"
#include "core/ui/Theme.h"

#include <QMouseEvent>
#include <QPainter>

namespace qm {
namespace {
const QColor kSelectorOn = QColor::fromRgba(0xFFC9E1EE);
const QColor kUnderline = QColor::fromRgba(0xFF015583);
} // namespace

TListSelector::TListSelector(QWidget* parent, const QString& name, const QString& caption, std::function<void()> onClick)
    : QWidget(parent), FCaption(caption), FOnClick(std::move(onClick))
{
    setObjectName(name);
    setCursor(Qt::PointingHandCursor);
}

void TListSelector::SetCurrent(bool value)
{
    FCurrent = value;
    update();
}

void TListSelector::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The box sits 1.5 inside each edge so the pen is not clipped, and 5.5 above the bottom so the
    // underline at bottom + 3 still falls inside the widget.
    const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -5.5);
    p.setPen(QPen(kSelectorOn, 1.5));
    p.setBrush(FCurrent ? kSelectorOn : QColor(Qt::white));
    p.drawRoundedRect(box, 8, 8);
    if (FCurrent) {
        p.setPen(QPen(kUnderline, 1.2));
        p.drawLine(QPointF(box.left(), box.bottom() + 3), QPointF(box.right(), box.bottom() + 3));
    }
    if (!FCaption.isEmpty()) {
        p.setPen(Theme::Ink);
        p.setFont(Theme::DesignFont(13, FCurrent));
        p.drawText(box, Qt::AlignCenter, FCaption);
    }
}

void TListSelector::mousePressEvent(QMouseEvent* e) { e->accept(); }

void TListSelector::mouseReleaseEvent(QMouseEvent* e)
{
    // A press that is dragged out of the widget before release calls nothing, and a missing
    // callback is skipped.
    if (rect().contains(e->position().toPoint()) && FOnClick)
        FOnClick();
}

} // namespace qm
