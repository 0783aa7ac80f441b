#pragma once
#include "pictures/faces/FaceGridModel.h"

#include <QWidget>
#include <functional>

namespace qm {

// A grid of the Add page (PersonalGrid, CommunityGrid): square cells drawn
// from its TFaceGridModel, the add cell at the top left, a frame around the
// picked face, or the tick in selection mode, and "T" on tagged faces. Only
// the rows in view are drawn, and a face's picture is read from the
// database the first time its cell comes into view. Scrolls by the wheel
// and by touch; never takes the keyboard focus.
//
// Pointer events go to the owner through the On... handlers, in this
// widget's coordinates; GridPoint() turns them into the grid's content
// coordinates.
class TFaceGridView : public QWidget {
    Q_OBJECT
public:
    TFaceGridView(QWidget* parent, TFaceGridModel& model, const QString& gridName);

    TFaceGridModel& Model() const { return FModel; }
    QString GridName() const { return objectName(); }

    // Selection mode of the page: ticks instead of frames.
    std::function<bool()> SelectionMode;

    double RowHeight() const { return FRowHeight; }
    void SetRowHeight(double height);
    // The one-column view: every face in one column, row r standing for the
    // grid view's cell (r mod C, r div C).
    bool OneColumnView() const { return FOneColumn; }
    void SetOneColumnView(bool value);
    int RowCount() const;
    int VisibleColumns() const { return FOneColumn ? 1 : FModel.Columns(); }
    double ScrollPosition() const { return FScroll; }
    void SetScrollPosition(double value);
    double MaxScroll() const;

    // Content coordinates of a point of the widget.
    QPointF GridPoint(const QPointF& p) const { return {p.x(), p.y() + FScroll}; }
    // The grid-view cell under a point of the widget; (-1, -1) off the cells.
    QPoint CellAt(const QPointF& p) const;
    // The rectangle of a grid-view cell in the widget; empty when not shown.
    QRectF CellRect(int column, int row) const;

    // Pictures read from the database while painting (for measurements).
    int LoadedPictures() const { return FLoaded; }

    std::function<void(TFaceGridView*, QMouseEvent*)> OnPress;
    std::function<void(TFaceGridView*, QMouseEvent*)> OnMove;
    std::function<void(TFaceGridView*, QMouseEvent*)> OnRelease;
    std::function<void(TFaceGridView*)> OnLeave;
    // A pinch: the distance at its start and now.
    std::function<void(TFaceGridView*, double startDistance, double distance)> OnPinch;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    bool event(QEvent* e) override;

private:
    QImage PictureOf(int column, int row);
    void PaintCell(QPainter& p, const QRectF& bounds, int column, int row);

    TFaceGridModel& FModel;
    double FRowHeight = TFaceGridModel::RowHeight;
    bool FOneColumn = false;
    double FScroll = 0;
    int FLoaded = 0;
};

} // namespace qm
