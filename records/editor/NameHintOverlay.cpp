/*
 * Draws a translucent layer over the whole window with a clear hole at the name row, a white
 * bordered bubble carrying the message, and an arrow from the bubble down to that row. ShowHint
 * stamps the UI clock time, covers the parent and starts a TickMs timer. Each tick (UpdateHints)
 * and each paint checks Expired and hides the layer once ShowMs have passed, so it disappears even
 * while nothing else repaints. The name row's rectangle and the scale come from callbacks read at
 * paint and click time, so the layer follows layout changes without being told. Any click hides
 * the layer, and a click inside the name row also emits NameRowClicked.
 */
#include "records/editor/NameHintOverlay.h"

#include "core/ui/Theme.h"
#include "core/ui/UiClock.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace qm {
namespace {
// Black with a partial alpha, so the window stays visible through the dimming.
const QColor kVeil(0, 0, 0, 0x55);
const QColor kBorder(0x00, 0x56, 0x83);
// Bubble size at scale 1; Bubble multiplies both by the page scale, so at scale 2 the bubble is
// 660 by 100.
constexpr qreal kBubbleWidth = 330;
constexpr qreal kBubbleHeight = 50;
} // namespace

// The window is both the parent and the watched object, so the layer covers it from the start and
// after every resize; it stays hidden until ShowHint.
TNameHintOverlay::TNameHintOverlay(QWidget* window, std::function<QRect()> nameRow, std::function<qreal()> scale)
    : QWidget(window), FNameRow(std::move(nameRow)), FScale(std::move(scale))
{
    setObjectName(QStringLiteral("Hint1Layout"));
    FLabel = new QLabel(QStringLiteral("Please NAME the Destination or it won't be saved!"), this);
    FLabel->setObjectName(QStringLiteral("Label7"));
    FLabel->setAlignment(Qt::AlignCenter);
    FLabel->setWordWrap(true);
    // The label lets mouse events through, so a click on the message still reaches this layer and
    // hides it.
    FLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    FTimer = UiClock().CreateTimer();
    FTimer->SetHandler([this] { UpdateHints(); });
    window->installEventFilter(this);
    setGeometry(window->rect());
    hide();
}

TNameHintOverlay::~TNameHintOverlay() = default;

QString TNameHintOverlay::NameMissingText()
{
    return QStringLiteral("Please NAME the Destination or it won't be saved!");
}

QString TNameHintOverlay::NameTakenText() { return QStringLiteral("Name is duplicated. Added with suffix."); }

void TNameHintOverlay::SetMessage(const QString& text) { FLabel->setText(text); }
QString TNameHintOverlay::Message() const { return FLabel->text(); }

void TNameHintOverlay::ShowHint()
{
    // Expired measures from this stamp, so showing again while already shown restarts the full
    // ShowMs span.
    FHintTime = UiClock().NowMs();
    setGeometry(parentWidget()->rect());
    show();
    raise();
    FTimer->Stop();
    FTimer->Start(TickMs);
    update();
}

void TNameHintOverlay::HideHint()
{
    hide();
    FTimer->Stop();
}

bool TNameHintOverlay::Expired() const { return UiClock().NowMs() - FHintTime > ShowMs; }

void TNameHintOverlay::UpdateHints()
{
    // A layer hidden by any other means stops its own tick on the next timeout instead of ticking
    // on.
    if (!isVisible()) {
        FTimer->Stop();
        return;
    }
    // the painting hides the layer once its time is up; the tick makes sure
    // that happens also while nothing else repaints the window
    if (Expired())
        HideHint();
    else
        update();
}

QRectF TNameHintOverlay::Bubble(qreal s) const
{
    const qreal w = kBubbleWidth * s;
    const qreal h = kBubbleHeight * s;
    // Centred horizontally and raised 40 scaled pixels above the vertical centre; e.g. a 400x600
    // layer at scale 1 gives (35, 235, 330, 50).
    return {(width() - w) / 2, (height() - h) / 2 - 40 * s, w, h};
}

void TNameHintOverlay::paintEvent(QPaintEvent*)
{
    // Painting after the deadline hides instead of drawing, so a late repaint never shows a stale
    // hint.
    if (Expired()) {
        HideHint();
        return;
    }
    const qreal s = FScale ? FScale() : 1.0;
    // Without a name-row callback the rect is empty: the whole window is dimmed and the arrow tip
    // lands at the layer's top-left corner.
    const QRect row = FNameRow ? FNameRow() : QRect();
    const QRectF bubble = Bubble(s);

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // the veil, with the name row left clear so it shows undimmed
    QPainterPath veil;
    veil.addRect(rect());
    QPainterPath hole;
    hole.addRect(row);
    // The veil is the full rectangle minus the row, so the row keeps its normal colours.
    p.fillPath(veil.subtracted(hole), kVeil);

    const qreal radius = 8 * s;
    const QPen border(kBorder, 3 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    // Fill first without a pen, then outline without a brush, so the 3-scaled-pixel border lies
    // over the white fill.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(bubble, radius, radius);
    p.setPen(border);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(bubble, radius, radius);

    // the arrow from the bubble's top edge to the name row's bottom edge
    const QPointF apex(row.left() + row.width() * 0.10, row.bottom() + 1);
    const qreal w = kBubbleWidth * s;
    // The arrow's base runs from 10% to 15% of the bubble width along its top; at scale 1 with the
    // bubble's left at 35 that is x 68 to 84.5.
    const QPointF left(bubble.left() + 0.10 * w, bubble.top() + 2);
    const QPointF right(bubble.left() + 0.15 * w, bubble.top() + 2);
    QPainterPath arrow;
    // The white triangle starts 2 scaled pixels lower, inside the bubble, so it covers the border
    // between the base points and only the two sides get outlined.
    arrow.moveTo(left + QPointF(0, 2 * s));
    arrow.lineTo(right + QPointF(0, 2 * s));
    arrow.lineTo(apex);
    arrow.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(arrow);
    p.setPen(border);
    p.drawLine(left, apex);
    p.drawLine(right, apex);

    // Font and style are set on every paint, so the label follows a changed scale.
    FLabel->setFont(Theme::DesignFont(14 * s, true));
    FLabel->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(Theme::Css(Theme::Ink)));
    FLabel->setGeometry(QRectF(bubble.left(), bubble.top() + 5 * s, bubble.width(), bubble.height() - 10 * s).toRect());
}

// The press is accepted so that the matching release is delivered here.
void TNameHintOverlay::mousePressEvent(QMouseEvent* e) { e->accept(); }

void TNameHintOverlay::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        ClickAt(e->position().toPoint());
}

void TNameHintOverlay::ClickAt(const QPoint& at)
{
    // Every click hides the layer; only one inside the name row's current rectangle is reported.
    HideHint();
    if (FNameRow && FNameRow().contains(at))
        emit NameRowClicked();
}

bool TNameHintOverlay::eventFilter(QObject* watched, QEvent* e)
{
    // Keeps the layer covering the window whenever the window is resized.
    if (watched == parentWidget() && e->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, e);
}

} // namespace qm
