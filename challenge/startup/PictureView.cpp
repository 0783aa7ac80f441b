/*
 * Paints a stored image so that it covers the whole widget, cropping the centred part that matches
 * the widget's proportions. When no usable image is set, it paints a vertical gradient instead.
 * Both setters only store their value and call update, so the drawing happens on the next paint
 * event.
 */
#include "challenge/startup/PictureView.h"

#include <QLinearGradient>
#include <QPainter>

namespace qm {

TPictureView::TPictureView(QWidget* parent) : QWidget(parent) {}

void TPictureView::SetPicture(const QImage& picture)
{
    FPicture = picture;
    update();
}

void TPictureView::SetVeil(bool veil)
{
    FVeil = veil;
    update();
}

void TPictureView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF target = rect();
    if (FPicture.isNull() || FPicture.width() <= 0 || FPicture.height() <= 0) {
        QLinearGradient g(target.topLeft(), target.bottomLeft());
        g.setColorAt(0, QColor(0x0B, 0x3C, 0x5D));
        g.setColorAt(1, QColor(0x02, 0x56, 0x84));
        p.fillRect(target, g);
    } else {
        // k is the larger of the two scale factors, so the image covers both sides. For example, a
        // 400x200 widget with an 800x800 image gives k=0.5, and the source is the 800x400 band
        // starting at y=200.
        const double k = std::max(target.width() / FPicture.width(), target.height() / FPicture.height());
        const QSizeF shown(target.width() / k, target.height() / k);
        const QRectF source((FPicture.width() - shown.width()) / 2, (FPicture.height() - shown.height()) / 2,
                            shown.width(), shown.height());
        p.drawImage(target, FPicture, source);
    }
    if (FVeil) {
        QLinearGradient g(target.topLeft(), target.bottomLeft());
        g.setColorAt(0, QColor(0, 0, 0, 90));
        g.setColorAt(0.35, QColor(0, 0, 0, 0));
        g.setColorAt(0.75, QColor(0, 0, 0, 0));
        g.setColorAt(1, QColor(0, 0, 0, 70));
        p.fillRect(target, g);
    }
}

} // namespace qm
