#pragma once
#include "pictures/album/AlbumModel.h"

#include <QWidget>
#include <functional>

namespace qm {

// One list of the album in a one-column grid of 210-high rows: each picture
// stretched into its cell less 2 on each side; a picked one framed, and
// ticked while several may be picked. Scrolls by the wheel.
class TAlbumGridView : public QWidget {
    Q_OBJECT
public:
    TAlbumGridView(QWidget* parent, TAlbumModel& model, TCurrentGrid grid, const QString& name);

    int RowCount() const { return FRowCount; }
    // Rows in the grid (one per picture loaded).
    void SetRowCount(int rows);
    double ScrollPosition() const { return FScroll; }
    void SetScrollPosition(double value);
    // The list index under a point; -1 for none.
    int IndexAt(const QPointF& p) const;
    QRectF CellRect(int index) const;
    // The focused row: the last one tapped (-1 for none).
    int FocusedRow() const { return FFocused; }
    void SetFocusedRow(int row) { FFocused = row; }

    std::function<bool()> SelectionMode;
    std::function<void(const QPointF&)> OnPress;
    std::function<void(const QPointF&)> OnRelease;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    TAlbumModel& FModel;
    TCurrentGrid FGrid;
    int FRowCount = 0;
    int FFocused = -1;
    double FScroll = 0;
};

} // namespace qm
