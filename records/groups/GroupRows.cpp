/*
 * Paints a list of names as fixed-height rows, each with a 1-based number, the name and a small
 * picture at the right. Mouse events are passed on in the widget's own coordinates through the
 * OnPress, OnMove, OnRelease and OnLeave callbacks, without being interpreted here. Its state is
 * the names, a selected row and one row whose name is hidden; SetNames keeps the selection inside
 * the list.
 */
#include "records/groups/GroupRows.h"

#include "core/ui/Theme.h"
#include "core/ui/UiPictures.h"

#include <QMouseEvent>
#include <QPainter>

namespace qm {

TGroupRows::TGroupRows(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PathsGrid"));
    // Tracking delivers moves without a pressed button as well; the receiver filters them.
    setMouseTracking(true);
}

void TGroupRows::SetNames(const QStringList& names)
{
    FNames = names;
    // A selection past the end is clamped to the last row: selected 5 with 3 names becomes 2, and
    // an empty list gives -1.
    if (FSelected >= FNames.size())
        FSelected = FNames.isEmpty() ? -1 : int(FNames.size()) - 1;
    updateGeometry();
    update();
}

void TGroupRows::SetSelected(int row)
{
    // A row outside the list clears the selection.
    FSelected = row >= 0 && row < FNames.size() ? row : -1;
    update();
}

void TGroupRows::SetHiddenName(int row)
{
    // With -1, or any row not in the list, every name is painted.
    FHiddenName = row;
    update();
}

int TGroupRows::RowAt(const QPoint& p) const
{
    if (p.x() < 0 || p.x() >= width() || p.y() < 0)
        return -1;
    const int row = p.y() / RowHeight;
    // A point below the last row gives a row index past the end, which returns -1; y =
    // 2*RowHeight+1 gives row 2.
    return row < FNames.size() ? row : -1;
}

QRect TGroupRows::RowRect(int row) const { return QRect(0, row * RowHeight, width(), RowHeight); }

QRect TGroupRows::NameRect(int row) const
{
    const QRect r = RowRect(row);
    const int w = r.width();
    // The name starts after the number column (RowHeight+10) and stops 2/7 of the width before the
    // right edge. For a width of 350, that right margin is 100 px.
    return QRect(r.left() + RowHeight + 10, r.top(), w - 2 * w / 7 - (RowHeight + 10), r.height());
}

QSize TGroupRows::sizeHint() const { return QSize(300, RowHeight * int(FNames.size())); }

void TGroupRows::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPixmap picture = UiPicture(QStringLiteral("sh5.svg"), QSize(11, 11));
    // A disabled parent also disables this widget, so every row is painted at half opacity.
    const qreal base = isEnabled() ? 1.0 : 0.5; // half opacity while a name is edited
    for (int row = 0; row < FNames.size(); ++row) {
        const QRect r = RowRect(row);
        if (row == FSelected)
            p.fillRect(QRect(r.left() + 2, r.top(), r.width() - 2, r.height()), QColor(0x78, 0xBA, 0xDC));
        p.setOpacity(0.3 * base);
        p.setPen(QPen(QColor(0x80, 0x80, 0x80), 1));
        p.drawLine(QPointF(r.left() + 8, r.bottom()), QPointF(r.right(), r.bottom()));
        p.setOpacity(0.7 * base);
        p.drawPixmap(QRect(r.right() - 23, r.top() + 12, 11, r.height() - 24), picture);
        p.setOpacity(base);
        p.setPen(Theme::Ink);
        p.setFont(Theme::DesignFont(15, true));
        p.drawText(QRectF(r.left() + 7, r.top() + 3.5, 28, r.height() - 7), Qt::AlignCenter, QString::number(row + 1));
        if (row != FHiddenName) {
            p.setFont(Theme::DesignFont(15));
            const QRect name = NameRect(row);
            // Names are right-aligned and elided at the right so they fit the name's area.
            p.drawText(name, Qt::AlignRight | Qt::AlignVCenter,
                       p.fontMetrics().elidedText(FNames.at(row), Qt::ElideRight, name.width()));
        }
    }
}

void TGroupRows::mousePressEvent(QMouseEvent* e)
{
    // The press is accepted so it does not travel on to the parent page.
    e->accept();
    if (e->button() == Qt::LeftButton && OnPress)
        OnPress(e->position().toPoint());
}

void TGroupRows::mouseMoveEvent(QMouseEvent* e)
{
    if (OnMove)
        OnMove(e->position().toPoint());
}

void TGroupRows::mouseReleaseEvent(QMouseEvent* e)
{
    e->accept();
    if (e->button() == Qt::LeftButton && OnRelease)
        OnRelease(e->position().toPoint());
}

void TGroupRows::leaveEvent(QEvent*)
{
    if (OnLeave)
        OnLeave();
}

} // namespace qm
