/*
 * Paints one face grid from its TFaceGridModel and turns wheel, touch and pointer input into
 * scrolling or callbacks. The geometry rests on three fields: FRowHeight is the side of every
 * square cell, FScroll the pixel offset of the content's top, and FOneColumn swaps the layout for
 * one big face per view row, with view row r standing for model cell (r mod C, r div C).
 * paintEvent walks only the view rows between FScroll and FScroll + height(); PictureOf supplies
 * each picture, reading it on first sight, and PaintCell adds the frame or tick and the tag
 * letter. Press, move, release, leave and pinch go to the On... handlers, while the wheel scrolls
 * the view itself.
 */
#include "pictures/faces/FaceGridView.h"
#include "challenge/ChallengeModel.h"
#include "core/LogFile.h"

#include <QGestureEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPinchGesture>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace qm {
namespace {
const QColor kFaceGridLine(0xD5, 0xE5, 0xEE);
const QColor kFaceGridFrame = QColor::fromRgba(0xFF015583);
const QColor kTagLetter = QColor::fromRgba(0xFF0000FF);
const QColor kEmptyFill(0xEA, 0xF1, 0xF6);
} // namespace

TFaceGridView::TFaceGridView(QWidget* parent, TFaceGridModel& model, const QString& gridName)
    : QWidget(parent), FModel(model)
{
    setObjectName(gridName);
    setFocusPolicy(Qt::NoFocus); // the grids never take the keyboard focus
    setMouseTracking(false);
    // Touch events and the pinch gesture must be requested, or event() never receives
    // QEvent::Gesture.
    setAttribute(Qt::WA_AcceptTouchEvents);
    grabGesture(Qt::PinchGesture);
}

QSize TFaceGridView::sizeHint() const
{
    // Uses the fixed 73-pixel constant rather than the current row height, so the hint stays
    // columns × 73 by 4 × 73 at any zoom.
    return {int(FModel.Columns() * TFaceGridModel::RowHeight), int(4 * TFaceGridModel::RowHeight)};
}

void TFaceGridView::SetRowHeight(double height)
{
    // Floored at 1 because CellAt and paintEvent divide by the row height; the scroll is set again
    // because MaxScroll depends on it.
    FRowHeight = std::max(1.0, height);
    SetScrollPosition(FScroll);
    update();
}

void TFaceGridView::SetOneColumnView(bool value)
{
    FOneColumn = value;
    // Row count and content height change with the view, so the scroll is clamped again.
    SetScrollPosition(FScroll);
    update();
}

int TFaceGridView::RowCount() const
{
    if (!FOneColumn)
        return FModel.Rows();
    int faces = 0;
    for (int c = 0; c < FModel.Columns(); ++c)
        for (int r = 0; r < FModel.Rows(); ++r)
            faces += FModel.IndexAt(c, r) >= 0 ? 1 : 0;
    // Counts filled cells, adds one row for the add cell and keeps at least two rows: three faces
    // give 4 rows, no faces give 2.
    return std::max(2, faces + 1);
}

// Example: 5 rows of 73 in a 300-pixel widget allow 365 - 300 = 65 pixels of scroll; content
// shorter than the widget gives 0.
double TFaceGridView::MaxScroll() const { return std::max(0.0, RowCount() * FRowHeight - height()); }

void TFaceGridView::SetScrollPosition(double value)
{
    FScroll = std::clamp(value, 0.0, MaxScroll());
    update();
}

QPoint TFaceGridView::CellAt(const QPointF& p) const
{
    const QPointF g = GridPoint(p);
    if (g.x() < 0 || g.y() < 0)
        return {-1, -1};
    const int column = int(g.x() / FRowHeight);
    const int row = int(g.y() / FRowHeight);
    // In the one-column view only x below one row height is inside; the view row is then turned
    // into its model cell.
    if (column >= VisibleColumns() || row >= RowCount())
        return {-1, -1};
    const QPoint cell = FOneColumn ? FModel.OneColumnCell(row) : QPoint(column, row);
    return FModel.IsValidCell(cell.x(), cell.y()) ? cell : QPoint(-1, -1);
}

QRectF TFaceGridView::CellRect(int column, int row) const
{
    if (!FOneColumn)
        return {column * FRowHeight, row * FRowHeight - FScroll, FRowHeight, FRowHeight};
    // Inverse of OneColumnCell: with four columns, cell (1, 1) is view row 5. The square is the
    // smaller of row height and widget width, centred horizontally.
    const int viewRow = row * FModel.Columns() + column;
    const double side = std::min<double>(FRowHeight, width());
    return {(width() - side) / 2, viewRow * FRowHeight - FScroll, side, side};
}

QImage TFaceGridView::PictureOf(int column, int row)
{
    TLibraryManager& library = Model::LibraryManager();
    if (TFaceGridModel::IsAddCell(column, row))
        return library.AddFaceImage;
    TImageObject* face = FModel.FaceAt(column, row);
    if (!face)
        return library.AddFaceEmpty;
    if (face->Image().isNull()) {
        try {
            // Counted before GetImage, so reads that throw are counted too.
            ++FLoaded;
            face->GetImage();
        } catch (const std::exception& e) {
            // A read error is only logged; the cell shows the empty picture, and the next paint of
            // a still-missing picture tries again.
            LogFileAdd(QStringLiteral("TBaseMainForm.PersonalGridDrawColumnCell error: ") + QString::fromUtf8(e.what()));
        }
    }
    return face->Image().isNull() ? library.AddFaceEmpty : face->Image();
}

void TFaceGridView::PaintCell(QPainter& p, const QRectF& bounds, int column, int row)
{
    // The 3-pixel inset keeps each picture clear of the grid lines.
    const QRectF target = bounds.adjusted(3, 3, -3, -3);
    const QImage picture = PictureOf(column, row);
    if (picture.isNull())
        p.fillRect(target, kEmptyFill);
    else
        p.drawImage(target, picture);
    TImageObject* face = FModel.FaceAt(column, row);
    // The add cell, empty cells and faces whose picture could not be read get neither frame, tick
    // nor tag letter.
    if (TFaceGridModel::IsAddCell(column, row) || !face || face->Image().isNull())
        return;
    if (FModel.IsSelected(column, row)) {
        const bool selectionMode = SelectionMode && SelectionMode();
        if (!selectionMode) {
            p.setPen(QPen(kFaceGridFrame, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
            p.setBrush(Qt::NoBrush);
            p.drawRect(bounds.adjusted(4, 4, -4, -4));
        } else {
            const QImage tick = Model::LibraryManager().SelectedImage;
            const qreal right = bounds.right() - 5;
            const qreal bottom = bounds.bottom() - 5;
            const QSizeF size = tick.isNull() ? QSizeF(24, 24) : QSizeF(tick.size()) / tick.devicePixelRatio();
            // The box starts 8 pixels inside the tick's own size and ends 2 pixels before the
            // point 5 pixels in from the corner, so the tick is drawn 10 pixels smaller than its
            // size: a 24×24 tick fills 14×14.
            const QRectF where(QPointF(right - size.width() + 8, bottom - size.height() + 8), QPointF(right - 2, bottom - 2));
            if (!tick.isNull())
                p.drawImage(where, tick);
        }
    }
    if (!face->ImageTag().isEmpty()) {
        QFont font = p.font();
        font.setPixelSize(12);
        p.setFont(font);
        p.setPen(kTagLetter);
        // The letter only marks that a tag is set; the tag itself is not drawn.
        p.drawText(bounds.adjusted(4, 4, -4, -4), Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine,
                   QStringLiteral("T"));
    }
}

void TFaceGridView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::white);
    // Example: scroll 100, height 300 and row height 73 paint view rows 1 to int(400 / 73) = 5,
    // capped at RowCount() - 1.
    const int first = std::max(0, int(FScroll / FRowHeight));
    const int last = std::min(RowCount() - 1, int((FScroll + height()) / FRowHeight));
    for (int viewRow = first; viewRow <= last; ++viewRow)
        for (int viewColumn = 0; viewColumn < VisibleColumns(); ++viewColumn) {
            const QPoint cell = FOneColumn ? FModel.OneColumnCell(viewRow) : QPoint(viewColumn, viewRow);
            QRectF bounds(viewColumn * FRowHeight, viewRow * FRowHeight - FScroll, FRowHeight, FRowHeight);
            if (FOneColumn) // one big face, centred, as wide as the grid allows
                bounds = CellRect(cell.x(), cell.y());
            // Skips view rows whose mapped cell lies outside the model's columns or rows.
            if (FModel.IsValidCell(cell.x(), cell.y()))
                PaintCell(p, bounds, cell.x(), cell.y());
        }
    // lines between rows and columns
    p.setPen(QPen(kFaceGridLine, 1));
    // The one-column view draws no grid lines.
    if (FOneColumn)
        return;
    for (int c = 1; c < VisibleColumns(); ++c)
        p.drawLine(QPointF(c * FRowHeight, 0), QPointF(c * FRowHeight, std::min<double>(height(), RowCount() * FRowHeight - FScroll)));
    // One line under each painted row, the last one included.
    for (int r = first + 1; r <= last + 1; ++r) {
        const double y = r * FRowHeight - FScroll;
        p.drawLine(QPointF(0, y), QPointF(VisibleColumns() * FRowHeight, y));
    }
}

void TFaceGridView::mousePressEvent(QMouseEvent* e)
{
    if (OnPress)
        OnPress(this, e);
}

void TFaceGridView::mouseMoveEvent(QMouseEvent* e)
{
    if (OnMove)
        OnMove(this, e);
}

void TFaceGridView::mouseReleaseEvent(QMouseEvent* e)
{
    if (OnRelease)
        OnRelease(this, e);
}

void TFaceGridView::leaveEvent(QEvent* e)
{
    QWidget::leaveEvent(e);
    // Base handling runs before the owner hears of the leave.
    if (OnLeave)
        OnLeave(this);
}

void TFaceGridView::wheelEvent(QWheelEvent* e)
{
    // One wheel notch is 120 units of angleDelta and moves half a row: with 73-pixel rows, a notch
    // away from the user lowers the scroll by 36.5 pixels, toward the top.
    SetScrollPosition(FScroll - e->angleDelta().y() / 120.0 * FRowHeight / 2);
    e->accept();
}

bool TFaceGridView::event(QEvent* e)
{
    if (e->type() == QEvent::Gesture) {
        auto* gesture = static_cast<QGestureEvent*>(e);
        if (auto* pinch = static_cast<QPinchGesture*>(gesture->gesture(Qt::PinchGesture))) {
            // The start distance is fixed at 100 and the current one is 100 times the total scale,
            // so the handler in effect gets the scale ratio; the finished state is accepted but
            // not reported.
            if (OnPinch && pinch->state() != Qt::GestureFinished)
                OnPinch(this, 100.0, 100.0 * pinch->totalScaleFactor());
            gesture->accept(pinch);
            // Returning true consumes the gesture event; events without a pinch go on to QWidget.
            return true;
        }
    }
    return QWidget::event(e);
}

} // namespace qm
