#include "core/ui/FileBrowserDelegate.h"
#include "core/ui/Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace qm {

QSize TFileBrowserDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QSize hint = index.data(Qt::SizeHintRole).toSize();
    return {option.rect.width(), hint.height() > 0 ? hint.height() : 30};
}

void TFileBrowserDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect r = option.rect;
    if (option.state & (QStyle::State_Selected | QStyle::State_MouseOver))
        p->fillRect(r, QColor(0xEA, 0xF4, 0xFA));
    p->setPen(QPen(QColor(0xEC, 0xF2, 0xF6), 1));
    p->drawLine(r.left() + 8, r.bottom(), r.right() - 8, r.bottom());

    const bool tall = r.height() >= 50;
    const int iconSize = tall ? r.height() - 10 : 20;
    const QRect iconRect(r.left() + 8, r.top() + (r.height() - iconSize) / 2, iconSize, iconSize);
    const QPixmap pm = index.data(Qt::DecorationRole).value<QPixmap>();
    if (!pm.isNull()) {
        if (tall) {
            QPainterPath clip;
            clip.addRoundedRect(iconRect, 6, 6);
            p->setClipPath(clip);
            p->drawPixmap(iconRect, pm);
            p->setClipping(false);
        } else {
            p->drawPixmap(iconRect, pm);
        }
    }
    const int textLeft = iconRect.right() + 10;
    const QRect textRect(textLeft, r.top(), r.right() - textLeft - 8, r.height());
    const QFont nameFont = Theme::DesignFont(tall ? 13 : 11.5, true);
    const QFont detailFont = Theme::DesignFont(tall ? 10 : 8.5);
    const QFontMetrics nm(nameFont);
    const QFontMetrics dm(detailFont);
    const int block = nm.height() + dm.height();
    const int top = r.top() + (r.height() - block) / 2;
    p->setFont(nameFont);
    p->setPen(Theme::Ink);
    p->drawText(QRect(textRect.left(), top, textRect.width(), nm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                nm.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textRect.width()));
    p->setFont(detailFont);
    p->setPen(Theme::Muted);
    p->drawText(QRect(textRect.left(), top + nm.height(), textRect.width(), dm.height()),
                Qt::AlignLeft | Qt::AlignVCenter,
                dm.elidedText(index.data(DetailRole).toString(), Qt::ElideMiddle, textRect.width()));
    p->restore();
}

} // namespace qm
