/*
 * Covers its parent with a dimmed veil and paints a white rounded card near the bottom, with a
 * word-wrapped label laid over the card; a press anywhere on the veil hides the whole widget.
 * CardRect is the single source of geometry: PlaceLabel puts the label inside it with inset
 * margins, and paintEvent draws the card there. For that reason each change of text, scale or size
 * re-places the label before repainting. The widget starts hidden, and showing it is left to the
 * caller.
 */
#include "core/ui/HintBubble.h"
#include "core/ui/Theme.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace qm {

THintBubble::THintBubble(QWidget* parent)
    : QWidget(parent)
    , FLabel(new QLabel(this))
{
    setObjectName(QStringLiteral("BaseHintLayout"));
    FLabel->setObjectName(QStringLiteral("BaseHintLabel1"));
    FLabel->setText(QStringLiteral("Tap to Add Personal Face"));
    FLabel->setAlignment(Qt::AlignCenter);
    FLabel->setWordWrap(true);
    // The label lets presses through, so a tap on the text reaches mousePressEvent and hides the
    // bubble like a tap anywhere else.
    FLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    FLabel->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(Theme::Css(Theme::Ink)));
    SetScale(1);
    hide();
}

void THintBubble::SetText(const QString& text)
{
    FLabel->setText(text);
    PlaceLabel();
    update();
}
QString THintBubble::Text() const { return FLabel->text(); }

void THintBubble::SetScale(qreal s)
{
    // A zero or negative scale falls back to 1, so the sizes never collapse or flip.
    FScale = s > 0 ? s : 1;
    FLabel->setFont(Theme::DesignFont(16 * FScale, true));
    PlaceLabel();
    update();
}

QRectF THintBubble::CardRect() const
{
    const qreal w = 290 * FScale;
    qreal h = 80 * FScale;
    // A text longer than the card's lines makes it grow upwards, its bottom kept.
    const int textWidth = qRound(w - 24 * FScale);
    // At scale 1 the card is 290 wide and the text gets 266; a label needing 100 px at that width
    // gives h = max(80, 116) = 116, and since the bottom stays at height() - 80 the top moves up.
    if (FLabel->hasHeightForWidth())
        h = qMax(h, FLabel->heightForWidth(textWidth) + 16 * FScale);
    const qreal bottom = height() - 80 * FScale;
    return {(width() - w) / 2, bottom - h, w, h};
}

void THintBubble::PlaceLabel()
{
    // The 12 px side insets total the 24 px that CardRect subtracts when it measures the text, so
    // the label gets the width its height was measured for.
    const QRectF r = CardRect().adjusted(12 * FScale, 6 * FScale, -12 * FScale, -6 * FScale);
    FLabel->setGeometry(r.toRect());
}

void THintBubble::resizeEvent(QResizeEvent*) { PlaceLabel(); }

void THintBubble::mousePressEvent(QMouseEvent* e)
{
    // Accepting the press keeps it from reaching widgets behind the veil.
    e->accept();
    hide();
}

void THintBubble::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Theme::Dim);
    const qreal stroke = 3 * FScale;
    // Inset by half the stroke so the outline stays inside CardRect; at scale 1 the stroke is 3
    // and the inset is 1.5.
    const QRectF r = CardRect().adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    QPainterPath path;
    path.addRoundedRect(r, 8 * FScale, 8 * FScale);
    p.fillPath(path, Qt::white);
    p.setPen(QPen(Theme::Outline, stroke));
    p.drawPath(path);
}

} // namespace qm
