/*
 * Draws the paste list and turns pointer input into taps, scrolling and panel drags. SetItems and
 * Relayout recompute the placement through PasteLayout. ItemRect maps a design rectangle to pixels
 * by subtracting the scroll offset and multiplying by the scale, and both painting and hit testing
 * use it. A press arms a gesture that later moves resolve.
 */
#include "bridge/browser/PastePanel.h"
#include "core/ui/Theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace qm {

TPastePanel::TPastePanel(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PastePanelLayout"));
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QColor TPastePanel::ItemColor(bool underPointer) { return underPointer ? QColor(0x7A, 0xDB, 0xCB) : QColor(0xFD, 0xE6, 0xCC); }

void TPastePanel::SetItems(std::vector<TPasteItem> items)
{
    FItems = std::move(items);
    // The hover index belongs to the old list, so it is cleared before the new one is placed.
    FHover = -1;
    Relayout(FScale, FAvailable);
}

void TPastePanel::Relayout(qreal scale, qreal availableWidth)
{
    // A non-positive scale falls back to 1, since MaxScroll divides by it.
    FScale = scale > 0 ? scale : 1;
    FAvailable = availableWidth;
    FPlacement = PasteLayout::Place(FItems, FAvailable);
    // Re-clamped because the new content may be shorter than the current offset allows.
    FScroll = std::clamp<qreal>(FScroll, 0, MaxScroll());
    update();
}

qreal TPastePanel::MaxScroll() const
{
    // Example: content 300 units high in a 400-pixel widget at scale 2 shows 200 units, so the
    // offset may reach 100.
    return std::max<qreal>(0, FPlacement.ContentHeight - height() / FScale);
}

void TPastePanel::SetScrollOffset(qreal value)
{
    FScroll = std::clamp<qreal>(value, 0, MaxScroll());
    update();
}

QRect TPastePanel::ItemRect(int index) const
{
    if (index < 0 || index >= int(FPlacement.Rects.size()) || FPlacement.Rects[std::size_t(index)].isEmpty())
        return {};
    const QRectF r = FPlacement.Rects[std::size_t(index)].translated(0, -FScroll);
    return QRectF(r.x() * FScale, r.y() * FScale, r.width() * FScale, r.height() * FScale).toAlignedRect();
}

int TPastePanel::ItemAt(const QPoint& pos) const
{
    for (int i = 0; i < int(FItems.size()); ++i) {
        // The one-pixel inset keeps the seam between touching items from hitting both; the first
        // match in list order wins.
        if (ItemRect(i).adjusted(1, 1, -1, -1).contains(pos))
            return i;
    }
    return -1;
}

void TPastePanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(0xF4, 0xF8, 0xFA));
    p.setPen(QPen(Theme::CardLine, 1));
    p.drawLine(0, 0, 0, height());
    if (!FPlacement.Highlight.isEmpty()) {
        const QRectF h = FPlacement.Highlight.translated(0, -FScroll);
        QRectF px(h.x() * FScale, h.y() * FScale, h.width() * FScale, h.height() * FScale);
        p.setPen(QPen(Theme::Outline, 1.5));
        p.setBrush(QColor(0xFF, 0xFF, 0xFF));
        p.drawRoundedRect(px.adjusted(1, 1, -1, -1), 8 * FScale, 8 * FScale);
    }
    const qreal gap = 2.5 * FScale;
    for (int i = 0; i < int(FItems.size()); ++i) {
        const QRect r = ItemRect(i);
        if (r.isEmpty())
            continue;
        // Narrowed by 2.5 design units at each side, so items that touch in the layout show a gap.
        const QRectF box = QRectF(r).adjusted(gap, 0, -gap, 0);
        p.setPen(Qt::NoPen);
        p.setBrush(ItemColor(i == FHover));
        p.drawRoundedRect(box, 6 * FScale, 6 * FScale);
        const TPasteItem& item = FItems[std::size_t(i)];
        const QRectF text = box.adjusted(7 * FScale, 2 * FScale, -6 * FScale, -2 * FScale);
        p.setPen(Theme::Muted);
        p.setFont(Theme::DesignFont(9 * FScale));
        p.drawText(text, Qt::AlignLeft | Qt::AlignTop,
                   p.fontMetrics().elidedText(item.Hint, Qt::ElideRight, int(text.width())));
        p.setPen(Theme::Ink);
        p.setFont(Theme::DesignFont(12 * FScale, true));
        const QString value = p.fontMetrics().elidedText(item.Value, Qt::ElideRight, int(text.width()));
        p.drawText(text, Qt::AlignLeft | Qt::AlignBottom, value);
    }
    if (FItems.empty()) {
        p.setPen(Theme::Muted);
        p.setFont(Theme::DesignFont(13 * FScale));
        p.drawText(rect().adjusted(int(15 * FScale), int(15 * FScale), -int(15 * FScale), 0),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, QStringLiteral("Nothing to paste here yet."));
    }
}

void TPastePanel::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    FGesture = gArmed;
    // Kept in global coordinates so that distances stay right while a drag moves the panel under
    // the pointer.
    FPressPos = e->globalPosition().toPoint();
    FPressScroll = FScroll;
}

void TPastePanel::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint global = e->globalPosition().toPoint();
    const QPoint d = global - FPressPos;
    if (FGesture == gNone) {
        const int hover = ItemAt(e->position().toPoint());
        if (hover != FHover) {
            FHover = hover;
            update();
        }
        return;
    }
    if (FGesture == gArmed) {
        // Example at scale 2: the threshold is 16 pixels, so a move of (10, 12), about 15.6, stays
        // armed.
        if (std::hypot(d.x(), d.y()) <= MoveThreshold * FScale)
            return;
        if (std::abs(d.y()) > std::abs(d.x())) {
            FGesture = gScroll;
        } else {
            FGesture = gDrag;
            emit DragStarted();
        }
        FHover = -1;
        update();
    }
    if (FGesture == gScroll)
        SetScrollOffset(FPressScroll - d.y() / FScale);
    else if (FGesture == gDrag)
        emit DragMoved(d.x());
}

void TPastePanel::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    const TGesture gesture = FGesture;
    // Reset before any signal, so slots for DragEnded or ItemClicked see the panel idle.
    FGesture = gNone;
    if (gesture == gDrag) {
        emit DragEnded();
        return;
    }
    // A scroll release emits nothing; a tap is a release that never passed the threshold.
    if (gesture == gArmed) {
        const int item = ItemAt(e->position().toPoint());
        if (item >= 0)
            emit ItemClicked(item);
    }
}

void TPastePanel::leaveEvent(QEvent*)
{
    if (FGesture == gArmed)
        FGesture = gNone; // leaving disarms the move
    if (FHover != -1) {
        FHover = -1;
        update();
    }
}

// A new height changes how much is visible, so the offset is re-clamped to the new maximum.
void TPastePanel::resizeEvent(QResizeEvent*) { SetScrollOffset(FScroll); }

} // namespace qm
