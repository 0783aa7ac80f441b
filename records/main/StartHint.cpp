/*
 * Builds and draws the hint that covers its parent at start. The constructor makes the title and
 * advice labels and hides the widget. resizeEvent keeps both labels inside the box that BoxRect
 * centres. paintEvent darkens everything except the rectangle from FTopBarRect, draws the white
 * box, and draws a pointer from the box's top edge to the point from FPointerTip. A press is
 * swallowed, and a release hides the hint and passes its position, mapped to window coordinates,
 * to OnRelease.
 */
#include "records/main/StartHint.h"

#include "core/ui/DesignLabel.h"
#include "core/ui/Theme.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace qm {

const QString TStartHint::Title = QStringLiteral("First Add Personal Faces");
const QStringList TStartHint::Lines = {
    QStringLiteral("1) Choose carefully"),        QStringLiteral("2) Emotional connection"),
    QStringLiteral("3) You recognize easily"),    QStringLiteral("4) Obscure to others"),
    QStringLiteral("5) Minimum of 12 faces"),     QStringLiteral("6) More faces = better security"),
    QStringLiteral("7) Use the Gathering Guide"), QStringLiteral("8) 96 faces = 100 points"),
    QStringLiteral("9) 480 faces = 1000 points"),
};

namespace {
constexpr int BoxWidth = 280;
constexpr int BoxHeight = 270;
} // namespace

TStartHint::TStartHint(QWidget* parent, std::function<QRect()> topBarRect, std::function<QPoint()> pointerTip)
    : QWidget(parent), FTopBarRect(std::move(topBarRect)), FPointerTip(std::move(pointerTip))
{
    setObjectName(QStringLiteral("Hint1Layout"));
    FTitle = NewDesignLabel(this, Title, 17, true, Theme::Ink);
    FTitle->setObjectName(QStringLiteral("Label1"));
    FTitle->setAlignment(Qt::AlignCenter);
    FTitle->resize(260, 30);
    FText = NewDesignLabel(this, Lines.join(QStringLiteral("\r\n")), 16, false, Theme::Ink);
    FText->setObjectName(QStringLiteral("Label2"));
    FText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    FText->resize(260, 200);
    // The labels let mouse events pass, so a release over the text still reaches mouseReleaseEvent
    // and hides the hint.
    for (QLabel* l : {FTitle, FText})
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

QRect TStartHint::BoxRect() const
{
    // The box is centred in the widget; on an 800 by 600 widget it starts at (260, 165).
    return QRect((width() - BoxWidth) / 2, (height() - BoxHeight) / 2, BoxWidth, BoxHeight);
}

void TStartHint::resizeEvent(QResizeEvent*)
{
    const QRect box = BoxRect();
    // The title sits 10 px inside the box's corner; the text starts 60 px down, below the title's
    // 30 px height.
    FTitle->move(box.left() + 10, box.top() + 10);
    FText->move(box.left() + 10, box.top() + 60);
}

void TStartHint::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // the top bar stays bright; the rest is darkened
    const QRect bar = FTopBarRect ? FTopBarRect() : QRect();
    QRegion dark(rect());
    if (bar.isValid())
        dark -= QRegion(bar);
    p.setClipRegion(dark);
    p.fillRect(rect(), Theme::Dim);
    p.setClipping(false);

    const QRect box = BoxRect();
    QPen outline(Theme::Outline, 3);
    p.setPen(outline);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(box), 8, 8);

    // the pointer: from the box's top edge (80 % to 90 % of its width) to
    // the tip at the top bar's right end
    const QPoint tip = FPointerTip ? FPointerTip() : QPoint(box.right(), 0);
    const QPointF b1(box.left() + box.width() * 0.8, box.top());
    const QPointF b2(box.left() + box.width() * 0.9, box.top());
    QPainterPath triangle;
    // The base points sit 2 px below the top edge so the white fill covers the box's 3 px outline
    // between them, and the pointer opens into the box.
    triangle.moveTo(b1 + QPointF(0, 2));
    triangle.lineTo(tip);
    triangle.lineTo(b2 + QPointF(0, 2));
    triangle.closeSubpath();
    p.setPen(Qt::NoPen);
    p.fillPath(triangle, Qt::white);
    p.setPen(outline);
    p.drawLine(b1, tip);
    p.drawLine(b2, tip);
}

// Accepting the press keeps it from the widgets beneath, so the release also comes here.
void TStartHint::mousePressEvent(QMouseEvent* e) { e->accept(); }

void TStartHint::mouseReleaseEvent(QMouseEvent* e)
{
    e->accept();
    hide();
    // OnRelease may be unset; the hint is hidden either way.
    if (OnRelease)
        OnRelease(mapTo(window(), e->position().toPoint()));
}

} // namespace qm
