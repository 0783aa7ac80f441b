/*
 * Paints one registry row from the model's text, which it splits with TDeviceRegistry's CellName
 * and CellMac. The public IsSync, EditingRow and Opacity fields are set by the owner and read on
 * every paint. All drawing sits between save and restore, so the painter goes back to the view as
 * it came.
 */
#include "exchange/devices/DeviceRowDelegate.h"

#include "core/ui/Theme.h"
#include "core/ui/UiPictures.h"
#include "exchange/devices/DeviceRegistry.h"

#include <QPainter>
#include <QPainterPath>

namespace qm {

TDeviceRowDelegate::TDeviceRowDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
    , FExport(UiImage(QStringLiteral("device-export.svg"), QSize(26, 26)))
    , FImport(UiImage(QStringLiteral("device-import.svg"), QSize(26, 26)))
{
}

QSize TDeviceRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // Every row is RowHeight tall whatever its text; the width follows the view.
    return {option.rect.width(), RowHeight};
}

QString TDeviceRowDelegate::Caption(bool isSync, int row)
{
    if (isSync)
        return QStringLiteral("Sync");
    return row == 0 ? QStringLiteral("Export") : QStringLiteral("Import");
}

void TDeviceRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QString cell = index.data().toString();
    const QRectF r = option.rect;
    const int row = index.row();
    const bool last = row == index.model()->rowCount() - 1;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::TextAntialiasing);
    p->setOpacity(Opacity);

    // Selection and focus tint the row at a fifth of the current opacity.
    if (option.state & (QStyle::State_Selected | QStyle::State_HasFocus)) {
        p->setOpacity(0.2 * Opacity);
        p->fillRect(r, QColor(0x78, 0xBA, 0xDC));
        p->setOpacity(Opacity);
    }
    if (!last) {
        p->setOpacity(0.4 * Opacity);
        p->setPen(QPen(QColor(0xDC, 0xEB, 0xF3), 1.5));
        // The line is drawn 0.75 above the bottom, half the 1.5 pen width, so it stays inside this
        // row; the last row has none.
        p->drawLine(QPointF(r.left(), r.bottom() - 0.75), QPointF(r.right(), r.bottom() - 0.75));
        p->setOpacity(Opacity);
    }

    // The row's button.
    const QRectF square(r.right() - 20 - 27, r.top() + 7, 27, 27);
    // The square above lies 20 px in from the right edge and is 27 px wide; the icon drawn in it
    // is inset 7 px on each side, so it is 13 by 13.
    QPainterPath path;
    path.addRoundedRect(square, 3, 3);
    p->fillPath(path, Theme::Ink);
    const bool exportIcon = IsSync || row == 0;
    p->drawImage(square.adjusted(7, 7, -7, -7), exportIcon ? FExport : FImport);
    p->setFont(Theme::DesignFont(13));
    p->setPen(Theme::Ink);
    // The 60-px caption box is centred under the button and runs from top+35 to top+52, inside the
    // 58-px row.
    const QRectF captionBox(square.center().x() - 30, square.bottom() + 1, 60, 17);
    p->drawText(captionBox, Qt::AlignHCenter | Qt::AlignTop, Caption(IsSync, row));

    // Filler rows have empty text, and the row under the name editor shows none, so both draw only
    // the button.
    if (row != EditingRow && !cell.isEmpty()) {
        // Stopping 64 px from the right clears the caption box, whose left edge sits 63.5 px from
        // the right (button centre at right−33.5, minus 30).
        const qreal textRight = r.right() - 64;
        const QRectF nameBox(QPointF(r.left() + 10, r.top() + 8), QPointF(textRight, r.top() + 28));
        const QRectF macBox(QPointF(r.left() + 10, r.top() + 28), QPointF(textRight, r.top() + 46));
        QFont nameFont = Theme::DesignFont(15, true);
        p->setFont(nameFont);
        p->setPen(Theme::Ink);
        const QString name = TDeviceRegistry::CellName(cell);
        p->drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter,
                    p->fontMetrics().elidedText(name, Qt::ElideRight, int(nameBox.width())));
        p->setFont(Theme::DesignFont(12));
        p->setPen(Theme::Muted);
        const QString mac = TDeviceRegistry::CellMac(cell);
        p->drawText(macBox, Qt::AlignLeft | Qt::AlignVCenter,
                    p->fontMetrics().elidedText(mac.isEmpty() ? QStringLiteral("no network address") : mac,
                                                Qt::ElideRight, int(macBox.width())));
    }
    p->restore();
}

} // namespace qm
