#pragma once
#include "pictures/impexp/ImpExpModel.h"

#include <QWidget>
#include <functional>

namespace qm {

// The page's grid (ImpExpGrid): four columns of 83 x 83 cells with lines
// between them; a face stretched into its cell less 5 on each side, a
// frame and the tick on selected cells, an amber dashed frame and a "!" on
// marked ones (TImpExpModel::IsMarked). Only the rows in view are drawn.
// Scrolls by the wheel; pointer events go to the page.
class TImpExpGridView : public QWidget {
    Q_OBJECT
public:
    TImpExpGridView(QWidget* parent, TImpExpModel& model);

    double ScrollPosition() const { return FScroll; }
    void SetScrollPosition(double value);
    double MaxScroll() const;
    // The cell under a point of the widget; (-1, -1) outside the columns or
    // below the last row.
    QPoint CellAt(const QPointF& p) const;
    QRectF CellRect(int column, int row) const;

    std::function<void(const QPointF& pos, bool shift)> OnPress;
    std::function<void(const QPointF& pos)> OnRelease;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    TImpExpModel& FModel;
    double FScroll = 0;
};

} // namespace qm
