/*
 * Draws a fixed 56-pixel round button as a faint shadow plus a filled, optionally ringed circle.
 * Its pictures are child labels laid over the whole button: AddPicture stacks them, and
 * resizeEvent stretches them again.
 */
#include "core/ui/RoundButton.h"
#include "core/ui/Theme.h"
#include "core/ui/UiPictures.h"

#include <QLabel>
#include <QPainter>

namespace qm {

TRoundButton::TRoundButton(QWidget* parent, const QColor& fill, const QColor& ring)
    : QAbstractButton(parent)
    , FFill(fill)
    , FRing(ring)
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFixedSize(56, 56);
}

QLabel* TRoundButton::AddPicture(const QString& objectName, const QString& picture, int size)
{
    auto* label = new QLabel(this);
    label->setObjectName(objectName);
    // The label lets clicks through to the button underneath.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setAlignment(Qt::AlignCenter);
    label->setPixmap(UiPicture(picture, QSize(size, size), 4.0));
    label->setGeometry(rect());
    // The new label is already a child here, so a count of 1 means it is the first and stays
    // visible. Later labels start hidden.
    label->setVisible(findChildren<QLabel*>().size() == 1);
    return label;
}

void TRoundButton::resizeEvent(QResizeEvent*)
{
    for (QLabel* l : findChildren<QLabel*>())
        l->setGeometry(rect());
}

void TRoundButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(3, 3, -3, -3);
    // soft shadow
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 28));
    p.drawEllipse(r.translated(0, 1.5));
    QColor fill = FFill;
    if (isDown() || underMouse())
        fill = fill == Qt::white ? Theme::Hover : fill.darker(108);
    p.setBrush(fill);
    p.setPen(FRing.isValid() ? QPen(FRing, 1.5) : Qt::NoPen);
    p.drawEllipse(r);
}

} // namespace qm
