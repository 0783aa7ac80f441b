/*
 * Paints each row of the destination list from its cell text, which PathCells splits into the
 * shown name and the ID. Through the RecordFor callback, the ID gives the record whose ExpiredDate
 * is compared with Now, or with the current day number, to decide on the red "Refresh" mark. Every
 * row is RowHeight tall, whatever the model says.
 */
#include "records/main/PathsDelegate.h"
#include "core/DayNumber.h"
#include "core/model/PathRecord.h"
#include "core/ui/Theme.h"
#include "core/ui/UiPictures.h"
#include "records/main/PathCells.h"

#include <QPainter>

namespace qm {

TPathsDelegate::TPathsDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
    , FRowPicture(UiImage(QStringLiteral("sh5.svg"), QSize(44, 40)))
{
}

QSize TPathsDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return {option.rect.width(), RowHeight};
}

void TPathsDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QString cell = index.data().toString();
    const QString name = PathCells::NameOf(cell);
    const QRectF r = option.rect;
    const qreal h = r.height();
    // Saved here and restored at the end because opacity, font and pen change within each row.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::TextAntialiasing);

    if (option.state & (QStyle::State_Selected | QStyle::State_HasFocus))
        p->fillRect(r, QColor(0x78, 0xBA, 0xDC));
    p->setPen(QPen(QColor(0xDC, 0xEB, 0xF3), 1.3));
    p->drawLine(QPointF(r.left(), r.bottom() + 0.35), QPointF(r.right(), r.bottom() + 0.35));

    QFont font = Theme::DesignFont(15, true);
    p->setFont(font);
    p->setPen(Theme::Ink);
    // The number column spans 7 to 35 units from the left; the name starts at 38.5 whether or not
    // numbers are shown.
    if (FShowNumbers)
        p->drawText(QRectF(QPointF(r.left() + 7, r.top() + 3.5), QPointF(r.left() + 35, r.bottom() - 3.5)),
                    Qt::AlignCenter, QString::number(index.row() + 1));

    if (!FRowPicture.isNull()) {
        p->setOpacity(0.7);
        p->drawImage(QRectF(QPointF(r.right() - 23, r.top() + 12), QPointF(r.right() - 12, r.bottom() - 12)),
                     FRowPicture);
        p->setOpacity(1.0);
    }

    // The name box stops a row height plus 4 short of the right edge to leave room for the
    // picture; for a 34-unit row that is 38 units.
    const QRectF textBox(QPointF(r.left() + 38.5, r.top()), QPointF(r.right() - h - 4, r.bottom()));
    const bool spaceText = name == PathCells::SpaceAvailable;
    const QString shown = p->fontMetrics().elidedText(name, Qt::ElideRight, int(textBox.width()));
    p->drawText(textBox, Qt::AlignVCenter | (spaceText ? Qt::AlignHCenter : Qt::AlignLeft), shown);

    const int id = PathCells::IdOf(cell);
    if (id >= 0 && RecordFor) {
        const TPathRecord* rec = RecordFor(id);
        const double now = Now ? Now() : NowAsDayNumber();
        // An ExpiredDate of 0 means none; a date equal to now already counts as expired.
        if (rec && rec->ExpiredDate > 0 && rec->ExpiredDate <= now) {
            QFont small = Theme::DesignFont(10);
            small.setItalic(true);
            p->setFont(small);
            p->setPen(QColor(0xFF, 0x00, 0x00));
            p->drawText(textBox, Qt::AlignRight | Qt::AlignBottom, QStringLiteral("Refresh"));
        }
    }
    p->restore();
}

} // namespace qm
