/*
 * Paints the model's faces in a grid TImpExpModel::Columns wide, with square cells of kCell
 * pixels, scrolled vertically by FScroll pixels. Marked and selected faces get extra drawing. The
 * wheel changes FScroll through SetScrollPosition. Presses and releases go to the OnPress and
 * OnRelease callbacks, which can map a point to a cell with CellAt, since CellAt adds the same
 * scroll offset the painting uses.
 */
#include "pictures/impexp/ImpExpGridView.h"
#include "core/LogFile.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>

namespace qm {
namespace {
const QColor kPackGridLine(0xD5, 0xE5, 0xEE);
const QColor kPackGridFrame = QColor::fromRgba(0xFF015583);
// A waiting face that looks like a face of the other list.
const QColor kMarkColour = QColor::fromRgba(0xFFE0701A);
constexpr double kCell = TImpExpModel::CellSize;
} // namespace

TImpExpGridView::TImpExpGridView(QWidget* parent, TImpExpModel& model) : QWidget(parent), FModel(model)
{
    setObjectName(QStringLiteral("ImpExpGrid"));
    setFocusPolicy(Qt::NoFocus);
}

// This is zero when every row fits. For example, 10 rows, a cell of 100 and a height of 450 give
// 550.
double TImpExpGridView::MaxScroll() const { return std::max(0.0, FModel.Rows() * kCell - height()); }

void TImpExpGridView::SetScrollPosition(double value)
{
    // The value is clamped to the scrollable range, then the view repaints.
    FScroll = std::clamp(value, 0.0, MaxScroll());
    update();
}

QPoint TImpExpGridView::CellAt(const QPointF& p) const
{
    const double y = p.y() + FScroll;
    // Negatives are rejected before truncating, since int(-0.5) would give cell 0.
    if (p.x() < 0 || y < 0)
        return {-1, -1};
    const int column = int(p.x() / kCell);
    const int row = int(y / kCell);
    // Points right of the last column or below the last row give (-1, -1) as well.
    if (column >= TImpExpModel::Columns || row >= FModel.Rows())
        return {-1, -1};
    return {column, row};
}

QRectF TImpExpGridView::CellRect(int column, int row) const
{
    return {column * kCell, row * kCell - FScroll, kCell, kCell};
}

void TImpExpGridView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Only rows the view shows are painted. With no rows, last is -1 and nothing is drawn.
    const int first = std::max(0, int(FScroll / kCell));
    const int last = std::min(FModel.Rows() - 1, int((FScroll + height()) / kCell));
    const QImage& tick = FModel.Library().SelectedImage;
    for (int row = first; row <= last; ++row)
        for (int column = 0; column < TImpExpModel::Columns; ++column) {
            const QRectF cell = CellRect(column, row);
            TImageObject* face = FModel.FaceAt(column, row);
            QImage picture;
            if (face) {
                // A face whose image throws is logged and left as a blank cell, without a mark or
                // a selection frame.
                try {
                    picture = face->GetImage();
                } catch (const std::exception& e) {
                    LogFileAdd(QStringLiteral("TBaseMainForm.ImpExpGridDrawColumnCell: ") + QString::fromUtf8(e.what()));
                }
            }
            if (picture.isNull())
                continue;
            p.fillRect(cell, Qt::white);
            // The picture is inset 5 pixels inside its cell.
            const QRectF inner = cell.adjusted(5, 5, -5, -5);
            p.drawImage(inner, picture);
            if (FModel.IsMarked(column, row)) {
                // an amber frame round the face and a "!" in its corner
                p.setRenderHint(QPainter::Antialiasing);
                p.setPen(QPen(kMarkColour, 2, Qt::DashLine));
                p.setBrush(Qt::NoBrush);
                p.drawRect(cell.adjusted(2, 2, -2, -2));
                const QRectF badge(inner.left() + 1, inner.top() + 1, 18, 18);
                p.setPen(QPen(Qt::white, 1.5));
                p.setBrush(kMarkColour);
                p.drawEllipse(badge);
                QFont font = p.font();
                font.setBold(true);
                font.setPixelSize(13);
                p.setFont(font);
                p.setPen(Qt::white);
                p.drawText(badge, Qt::AlignCenter, QStringLiteral("!"));
                p.setRenderHint(QPainter::Antialiasing, false);
            }
            if (FModel.IsSelected(column, row)) {
                p.setRenderHint(QPainter::Antialiasing);
                p.setPen(QPen(kPackGridFrame, 2));
                p.setBrush(Qt::NoBrush);
                p.drawRect(cell.adjusted(4, 4, -4, -4));
                p.setRenderHint(QPainter::Antialiasing, false);
                if (!tick.isNull()) {
                    // The tick is drawn into its bottom-right corner 2 pixels in from inner's
                    // edges, scaled to 10 pixels less than its own width and height; a 24 x 24
                    // tick is drawn 14 x 14.
                    const QRectF target(QPointF(inner.right() - tick.width() + 8, inner.bottom() - tick.height() + 8),
                                        QPointF(inner.right() - 2, inner.bottom() - 2));
                    p.drawImage(target, tick);
                }
            }
        }
    // lines between columns and rows
    p.setPen(QPen(kPackGridLine, 1));
    for (int column = 1; column < TImpExpModel::Columns; ++column)
        p.drawLine(QPointF(column * kCell, 0), QPointF(column * kCell, std::min<double>(height(), FModel.Rows() * kCell - FScroll)));
    // A line is drawn under each visible row.
    for (int row = first + 1; row <= last + 1; ++row)
        p.drawLine(QPointF(0, row * kCell - FScroll), QPointF(width(), row * kCell - FScroll));
}

void TImpExpGridView::mousePressEvent(QMouseEvent* e)
{
    // Only the left button counts, and the callback receives whether Shift was held.
    if (e->button() == Qt::LeftButton && OnPress)
        OnPress(e->position(), e->modifiers().testFlag(Qt::ShiftModifier));
}

void TImpExpGridView::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && OnRelease)
        OnRelease(e->position());
}

void TImpExpGridView::wheelEvent(QWheelEvent* e)
{
    // One wheel notch (120) scrolls half a cell, and turning it up lowers FScroll toward the top.
    SetScrollPosition(FScroll - e->angleDelta().y() / 120.0 * kCell / 2);
    e->accept();
}

} // namespace qm
