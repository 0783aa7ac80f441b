#pragma once
#include "bridge/browser/PasteLayout.h"

#include <QPoint>
#include <QWidget>

namespace qm {

// The paste panel's list: draws the items of the shown list (personal
// values or cards) in the layout of PasteLayout, fills the item under the
// pointer with #7ADBCB and the others with #FDE6CC, and turns the pointer's
// gestures into taps, scrolling and dragging of the panel.
//
// Pressing arms a move; once the pointer is more than 8 design units from
// the press, a mostly vertical move scrolls the list (within its content)
// and any other drags the panel sideways (DragStarted, DragMoved with the
// horizontal distance from the press, in pixels, DragEnded on release). A
// release before that is a tap on the item under it (ItemClicked).
class TPastePanel : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal MoveThreshold = 8; // design units

    explicit TPastePanel(QWidget* parent);
    // The items and the design width available to them (see PasteLayout).
    void SetItems(std::vector<TPasteItem> items);
    const std::vector<TPasteItem>& Items() const { return FItems; }
    // Pixels per design unit (client width / 360) and the available width.
    void Relayout(qreal scale, qreal availableWidth);
    const TPastePlacement& Placement() const { return FPlacement; }
    // The item's rectangle in this widget's pixels (scroll applied).
    QRect ItemRect(int index) const;
    int ItemAt(const QPoint& pos) const;
    int HoverItem() const { return FHover; }
    qreal ScrollOffset() const { return FScroll; } // design units
    void SetScrollOffset(qreal value);

    static QColor ItemColor(bool underPointer);

signals:
    void ItemClicked(int index);
    void DragStarted();
    void DragMoved(int dxPixels);
    void DragEnded();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    enum TGesture { gNone, gArmed, gScroll, gDrag };
    qreal MaxScroll() const;
    std::vector<TPasteItem> FItems;
    TPastePlacement FPlacement;
    qreal FScale = 1;
    qreal FAvailable = 330;
    qreal FScroll = 0;
    int FHover = -1;
    TGesture FGesture = gNone;
    QPoint FPressPos;   // global
    qreal FPressScroll = 0;
};

} // namespace qm
