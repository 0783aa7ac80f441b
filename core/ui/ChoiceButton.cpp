/*
 * Builds a selectable card row on QAbstractButton. A horizontal layout holds two radio pictures
 * and a caption, and SetActive keeps exactly one picture visible. paintEvent draws the rounded
 * card: its fill follows hover or press, and its outline colour and width follow the active state.
 */
#include "core/ui/ChoiceButton.h"
#include "core/ui/Theme.h"
#include "core/ui/UiPictures.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace qm {

TChoiceButton::TChoiceButton(QWidget* parent, const QString& prefix, const QString& caption)
    : QAbstractButton(parent)
{
    setObjectName(prefix);
    QString imagePrefix = prefix;
    // Only a trailing "Btn" is chopped; a prefix without it names the pictures whole.
    if (imagePrefix.endsWith(QStringLiteral("Btn")))
        imagePrefix.chop(3);
    setCursor(Qt::PointingHandCursor);
    // WA_Hover repaints on mouse enter and leave, so the hover fill in paintEvent follows the
    // pointer.
    setAttribute(Qt::WA_Hover);
    setMinimumHeight(52);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(18, 0, 18, 0);
    row->setSpacing(14);
    FActiveImage = new QLabel(this);
    FActiveImage->setObjectName(imagePrefix + QStringLiteral("ActiveImage"));
    FActiveImage->setPixmap(UiPicture(QStringLiteral("radio-on.svg"), QSize(24, 24), 4.0));
    FInActiveImage = new QLabel(this);
    FInActiveImage->setObjectName(imagePrefix + QStringLiteral("InActiveImage"));
    FInActiveImage->setPixmap(UiPicture(QStringLiteral("radio-off.svg"), QSize(24, 24), 4.0));
    FLabel = new QLabel(caption, this);
    FLabel->setObjectName(prefix + QStringLiteral("Label"));
    FLabel->setFont(Theme::DesignFont(18, true));
    FLabel->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(Theme::Css(Theme::Ink)));
    // The children ignore the mouse, so clicks and hover land on the button itself.
    for (QLabel* l : {FActiveImage, FInActiveImage, FLabel})
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(FActiveImage);
    row->addWidget(FInActiveImage);
    row->addWidget(FLabel, 1);
    // Starting inactive makes exactly one of the two pictures visible from the first show.
    SetActive(false);
}

void TChoiceButton::SetActive(bool active)
{
    FActive = active;
    FActiveImage->setVisible(active);
    FInActiveImage->setVisible(!active);
    update();
}

void TChoiceButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The one-pixel inset keeps the outline pen, up to 2 wide when active, from being clipped at
    // the widget's edge.
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath path;
    path.addRoundedRect(r, 12, 12);
    p.fillPath(path, underMouse() || isDown() ? QColor(0xF1, 0xF8, 0xFC) : Theme::Card);
    p.setPen(QPen(FActive ? Theme::Outline : Theme::CardLine, FActive ? 2.0 : 1.2));
    p.drawPath(path);
}

} // namespace qm
