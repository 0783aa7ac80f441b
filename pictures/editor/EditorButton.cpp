/*
 * Draws one button of the face editor's page by hand: a rounded fill, then the picture and caption
 * placed by the chosen layout, then the optional active line. The setters only store a value and
 * request a repaint, and leaveEvent adds a signal for buttons that repeat while held.
 */
#include "pictures/editor/EditorButton.h"
#include "core/ui/Theme.h"
#include "core/ui/UiPictures.h"

#include <QPainter>
#include <QPainterPath>

namespace qm {

namespace {
const QColor kActiveLine(0x92, 0xC7, 0xE2); // #FF92C7E2
constexpr qreal kActiveLineWidth = 1.2;
} // namespace

TEditorButton::TEditorButton(QWidget* parent, const QString& name, const QString& picture, const QString& caption,
                             TLayout layout)
    : QAbstractButton(parent), FLayout(layout)
{
    setObjectName(name);
    setText(caption);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
    // Without a picture name FPicture stays null and every layout skips drawing it.
    if (!picture.isEmpty())
        FPicture = UiPicture(picture, QSize(24, 24), 3.0);
    // The caption-only layout asks the theme for the larger size, 11 against 10.
    setFont(Theme::DesignFont(layout == elCaptionOnly ? 11 : 10, true));
}

void TEditorButton::SetActiveLine(bool on)
{
    // Returning early spares a repaint when the state is unchanged.
    if (FActiveLine == on)
        return;
    FActiveLine = on;
    update();
}

void TEditorButton::SetLineInsets(qreal start, qreal end)
{
    FLineStart = start;
    FLineEnd = end;
    update();
}

void TEditorButton::SetFill(const QColor& fill)
{
    FFill = fill;
    update();
}

void TEditorButton::leaveEvent(QEvent* e)
{
    QAbstractButton::leaveEvent(e);
    // Lets the page stop a held button repeating as soon as the pointer leaves, not only on
    // release.
    emit PointerLeft();
}

void TEditorButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF r = rect();
    QColor fill = FFill;
    if (isDown() || underMouse())
        fill = fill.alpha() == 0 ? QColor(0xA6, 0xCF, 0xE4, 90) : fill.darker(104);
    if (fill.alpha() > 0) {
        QPainterPath body;
        // The half-pixel inset keeps the antialiased rounded edge inside the widget.
        body.addRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        p.fillPath(body, fill);
    }
    // Set after the fill, so a disabled button dims its picture and caption but not its fill.
    if (!isEnabled())
        p.setOpacity(0.4);
    const QSizeF pic(24, 24);
    p.setPen(Theme::Ink);
    p.setFont(font());
    switch (FLayout) {
    case elPictureLeft: {
        // The picture sits 7 px from the left, centred 2 px above the middle; the caption starts
        // at 37, the same as the default start of the active line.
        const QRectF picRect(7, (r.height() - pic.height()) / 2 - 2, pic.width(), pic.height());
        if (!FPicture.isNull())
            p.drawPixmap(picRect, FPicture, FPicture.rect());
        p.drawText(QRectF(37, 0, r.width() - 37, r.height() - 4), Qt::AlignLeft | Qt::AlignVCenter, text());
        break;
    }
    case elPictureOnly: {
        const QRectF picRect((r.width() - pic.width()) / 2, (r.height() - pic.height()) / 2, pic.width(), pic.height());
        if (!FPicture.isNull())
            p.drawPixmap(picRect, FPicture, FPicture.rect());
        break;
    }
    case elPictureAbove: {
        const QRectF picRect((r.width() - pic.width()) / 2, 4, pic.width(), pic.height());
        if (!FPicture.isNull())
            p.drawPixmap(picRect, FPicture, FPicture.rect());
        p.drawText(QRectF(0, 29, r.width(), r.height() - 29), Qt::AlignHCenter | Qt::AlignTop, text());
        break;
    }
    case elCaptionOnly:
        p.drawText(QRectF(0, 0, r.width(), r.height() - 4), Qt::AlignCenter, text());
        break;
    }
    if (FActiveLine) {
        // Full opacity again, so the active line is drawn at full strength even on a disabled
        // button.
        p.setOpacity(1);
        QPen line(kActiveLine, kActiveLineWidth);
        line.setCapStyle(Qt::FlatCap);
        p.setPen(line);
        // For example, a 40 px high button gets its line at y 33.
        const qreal y = r.height() - 7;
        p.drawLine(QPointF(FLineStart, y), QPointF(r.width() - FLineEnd, y));
    }
}

} // namespace qm
