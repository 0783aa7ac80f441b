/*
 * Draws picker rows from model data: the display text as the name, DetailRole as the second line
 * and a pixmap from the decoration role. LayoutOf derives every rectangle and font from the row
 * rectangle alone, and paint, the static text helpers and the tooltip all call it, so the tooltip
 * test sees exactly the text paint draws.
 */
#include "core/ui/FileBrowserDelegate.h"
#include "core/ui/Theme.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolTip>

namespace qm {
namespace {

// Where a row of the rectangle r puts its picture and its two lines.
struct TRowLayout {
    bool Tall = false;
    QRect Icon;
    QRect Name;
    QRect Detail;
    QFont NameFont;
    QFont DetailFont;
};

TRowLayout LayoutOf(const QRect& r)
{
    TRowLayout l;
    // Rows 50 pixels or taller get a picture filling the height less 10 and larger fonts; shorter
    // rows get a 20-pixel icon.
    l.Tall = r.height() >= 50;
    const int iconSize = l.Tall ? r.height() - 10 : 20;
    l.Icon = QRect(r.left() + 8, r.top() + (r.height() - iconSize) / 2, iconSize, iconSize);
    // For a row at left 0 and height 60, the icon is 50 square at (8, top+5); QRect::right gives
    // 57, so text starts at 67 and ends 8 pixels short of the row's right edge.
    const int textLeft = l.Icon.right() + 10;
    const int width = r.right() - textLeft - 8;
    l.NameFont = Theme::DesignFont(l.Tall ? 13 : 11.5, true);
    l.DetailFont = Theme::DesignFont(l.Tall ? 10 : 8.5);
    const QFontMetrics nm(l.NameFont);
    const QFontMetrics dm(l.DetailFont);
    // The two text lines are stacked and centred together vertically in the row.
    const int top = r.top() + (r.height() - nm.height() - dm.height()) / 2;
    l.Name = QRect(textLeft, top, width, nm.height());
    l.Detail = QRect(textLeft, top + nm.height(), width, dm.height());
    return l;
}

QString Fitted(const QString& text, const QFont& font, int width)
{
    return QFontMetrics(font).elidedText(text, Qt::ElideMiddle, width);
}

} // namespace

QSize TFileBrowserDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QSize hint = index.data(Qt::SizeHintRole).toSize();
    // Width always follows the view; a height the model does not give falls back to 30, a short
    // row.
    return {option.rect.width(), hint.height() > 0 ? hint.height() : 30};
}

QString TFileBrowserDelegate::ShownName(const QRect& row, const QModelIndex& index)
{
    const TRowLayout l = LayoutOf(row);
    return Fitted(index.data(Qt::DisplayRole).toString(), l.NameFont, l.Name.width());
}

QString TFileBrowserDelegate::ShownDetail(const QRect& row, const QModelIndex& index)
{
    const TRowLayout l = LayoutOf(row);
    return Fitted(index.data(DetailRole).toString(), l.DetailFont, l.Detail.width());
}

QString TFileBrowserDelegate::ToolTipFor(const QRect& row, const QModelIndex& index)
{
    // the path below is the folder in the path line and this name
    const QString name = index.data(Qt::DisplayRole).toString();
    // The tooltip appears only when middle elision changed the name.
    return ShownName(row, index) != name ? name : QString();
}

void TFileBrowserDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect r = option.rect;
    // Selected and hovered rows share one fill; every row gets an inset separator on its bottom
    // edge.
    if (option.state & (QStyle::State_Selected | QStyle::State_MouseOver))
        p->fillRect(r, QColor(0xEA, 0xF4, 0xFA));
    p->setPen(QPen(QColor(0xEC, 0xF2, 0xF6), 1));
    p->drawLine(r.left() + 8, r.bottom(), r.right() - 8, r.bottom());

    const TRowLayout l = LayoutOf(r);
    const QPixmap pm = index.data(Qt::DecorationRole).value<QPixmap>();
    if (!pm.isNull()) {
        // Only tall rows clip the picture to rounded corners, and clipping is switched off again
        // before the text is drawn.
        if (l.Tall) {
            QPainterPath clip;
            clip.addRoundedRect(l.Icon, 6, 6);
            p->setClipPath(clip);
            p->drawPixmap(l.Icon, pm);
            p->setClipping(false);
        } else {
            p->drawPixmap(l.Icon, pm);
        }
    }
    p->setFont(l.NameFont);
    p->setPen(Theme::Ink);
    p->drawText(l.Name, Qt::AlignLeft | Qt::AlignVCenter, ShownName(r, index));
    p->setFont(l.DetailFont);
    p->setPen(Theme::Muted);
    p->drawText(l.Detail, Qt::AlignLeft | Qt::AlignVCenter, ShownDetail(r, index));
    p->restore();
}

bool TFileBrowserDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                     const QModelIndex& index)
{
    // Only tooltip events on a valid index are handled here; the rest go to the base class.
    if (!event || event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString tip = ToolTipFor(option.rect, index);
    // An empty tip hides any tooltip left from another row, and true is returned either way so the
    // base class shows nothing of its own.
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(event->globalPos(), tip, view ? view->viewport() : nullptr, option.rect);
    return true;
}

} // namespace qm
