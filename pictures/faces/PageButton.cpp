/*
 * Paints a rounded page button with an optional picture and caption, and turns a held press into
 * LongPressed. The press time comes from UiClock on press and is compared on release, where a long
 * press replaces the normal release handling.
 */
#include "pictures/faces/PageButton.h"
#include "core/ui/Theme.h"
#include "core/ui/UiClock.h"
#include "core/ui/UiPictures.h"

#include <QMouseEvent>
#include <QPainter>

namespace qm {

TPageButton::TPageButton(QWidget* parent, const QString& objectName, const QString& picture, const QString& caption)
    : QAbstractButton(parent)
{
    setObjectName(objectName);
    setText(caption);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // An empty picture name leaves FPicture null, and paintEvent then draws only the caption.
    if (!picture.isEmpty())
        FPicture = UiPicture(picture, QSize(26, 26), 3.0);
    resize(sizeHint());
}

void TPageButton::enterEvent(QEnterEvent* e)
{
    FHover = true;
    update();
    QAbstractButton::enterEvent(e);
}

void TPageButton::leaveEvent(QEvent* e)
{
    FHover = false;
    update();
    QAbstractButton::leaveEvent(e);
}

void TPageButton::mousePressEvent(QMouseEvent* e)
{
    // The time is taken on every press, even when long presses are off.
    FPressedAt = UiClock().NowMs();
    QAbstractButton::mousePressEvent(e);
}

void TPageButton::mouseReleaseEvent(QMouseEvent* e)
{
    // All four must hold: long presses enabled, the button still down, held for at least the limit
    // (for example 800 ms), and released inside the button.
    if (FLongPressMs > 0 && isDown() && UiClock().NowMs() - FPressedAt >= FLongPressMs && hitButton(e->position().toPoint())) {
        // Returning without the base release handler means clicked is never emitted for a long
        // press.
        setDown(false);
        emit LongPressed();
        return;
    }
    QAbstractButton::mouseReleaseEvent(e);
}

void TPageButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the 1-pixel outline on whole pixels.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(Theme::CardLine, 1));
    p.setBrush(FHover || isDown() ? QColor::fromRgba(0xFFA6CFE4) : QColor(Qt::white));
    p.drawRoundedRect(box, 6, 6);
    const bool hasCaption = !text().isEmpty();
    if (!FPicture.isNull()) {
        // Logical size is the pixel size divided by the ratio, for example 78 / 3 = 26.
        const QSizeF size = QSizeF(FPicture.size()) / FPicture.devicePixelRatio();
        // With a caption the picture sits 7 from the top; without one it is centred vertically.
        const QPointF at((width() - size.width()) / 2, hasCaption ? 7 : (height() - size.height()) / 2);
        p.drawPixmap(QRectF(at, size), FPicture, FPicture.rect());
    }
    if (hasCaption) {
        p.setPen(Theme::Ink);
        p.setFont(Theme::DesignFont(10, true));
        // The caption fills a 16-high band ending 4 above the bottom edge.
        p.drawText(QRectF(0, height() - 20, width(), 16), Qt::AlignHCenter | Qt::AlignVCenter, text());
    }
}

} // namespace qm
