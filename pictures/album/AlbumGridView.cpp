/*
 * Draws one album list from the model as a column of fixed-height rows, shifted up by a scroll
 * position that stays between zero and the rows' total height less the view's height. Painting
 * reads the model's list on every repaint, while the row count set by the owner only bounds
 * scrolling. Left presses and releases are handed to the owner's callbacks, and the wheel moves
 * the scroll position.
 */
#include "pictures/album/AlbumGridView.h"
#include "challenge/ChallengeModel.h"
#include "challenge/library/LibraryManager.h"
#include "pictures/album/AlbumShield.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>

namespace qm {
namespace {
const QColor kFrame = QColor::fromRgba(0xFF015583);
const QColor kLine(0xD5, 0xE5, 0xEE);
constexpr double kRow = TAlbumShield::RowHeight;
} // namespace

TAlbumGridView::TAlbumGridView(QWidget* parent, TAlbumModel& model, TCurrentGrid grid, const QString& name)
    : QWidget(parent), FModel(model), FGrid(grid)
{
    setObjectName(name);
    setFocusPolicy(Qt::NoFocus);
}

void TAlbumGridView::SetRowCount(int rows)
{
    FRowCount = std::max(0, rows);
    SetScrollPosition(FScroll);
}

void TAlbumGridView::SetScrollPosition(double value)
{
    // The upper bound is the offset that shows the last row at the bottom edge; when all rows fit
    // in the view it is 0, so the list cannot be scrolled.
    FScroll = std::clamp(value, 0.0, std::max(0.0, FRowCount * kRow - height()));
    update();
}

int TAlbumGridView::IndexAt(const QPointF& p) const
{
    if (p.x() < 0 || p.x() >= width() || p.y() < 0)
        return -1;
    // The scroll offset is added before dividing, so the row is counted in list coordinates;
    // points below the last picture give -1.
    const int row = int((p.y() + FScroll) / kRow);
    return row < int(FModel.List(FGrid).size()) ? row : -1;
}

QRectF TAlbumGridView::CellRect(int index) const { return {0, index * kRow - FScroll, double(width()), kRow}; }

void TAlbumGridView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const auto& list = FModel.List(FGrid);
    const int first = std::max(0, int(FScroll / kRow));
    // Only rows that touch the visible band are painted; last is clamped to the list, so an empty
    // list paints no pictures.
    const int last = std::min(int(list.size()) - 1, int((FScroll + height()) / kRow));
    // The tick is drawn only while several pictures may be picked at once and the tick image was
    // loaded.
    const bool several = SelectionMode && SelectionMode();
    const QImage& tick = Model::LibraryManager().SelectedImage;
    for (int i = first; i <= last; ++i) {
        const TSplashImage& picture = list[size_t(i)];
        const QRectF inner = CellRect(i).adjusted(2, 2, -2, -2);
        p.drawImage(inner, picture.Bitmap);
        if (picture.Selected) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(kFrame, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRect(inner.adjusted(-1, -1, 1, 1));
            p.setRenderHint(QPainter::Antialiasing, false);
            if (several && !tick.isNull())
                p.drawImage(QPointF(inner.right() - 2 - tick.width(), inner.bottom() - 2 - tick.height()), tick);
        }
    }
    p.setPen(QPen(kLine, 1));
    // One separator under each painted row, starting below the first painted one.
    for (int i = first + 1; i <= last + 1; ++i)
        p.drawLine(QPointF(0, i * kRow - FScroll), QPointF(width(), i * kRow - FScroll));
}

void TAlbumGridView::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && OnPress)
        OnPress(e->position());
}

void TAlbumGridView::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && OnRelease)
        OnRelease(e->position());
}

void TAlbumGridView::wheelEvent(QWheelEvent* e)
{
    // One wheel notch (120 units) scrolls a third of a row; turning the wheel away gives a
    // positive y, which lowers the position and moves towards the top.
    SetScrollPosition(FScroll - e->angleDelta().y() / 120.0 * kRow / 3);
    e->accept();
}

} // namespace qm
