/*
 * Draws the first-run hint as a widget over the editor page: a veil, a box holding the current
 * stage's label, pointers to the editor's sources, and those sources painted again above the veil.
 * The stage is read from the form's TFirstRunHint on each Sync and paint. Box and pointer geometry
 * is in design units placed at the form's design origin. The editor's source rectangles are mapped
 * in from the acquire tab, with fixed fallback points when the editor has none. While the overlay
 * is visible, an application-wide event filter sees presses on the page and ends the hint through
 * the form without consuming them.
 */
#include "pictures/faces/HintOverlay.h"
#include "core/ui/Theme.h"
#include "pictures/faces/BaseMainForm.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>

namespace qm {
namespace {
const QColor kVeil = QColor::fromRgba(0x55000000);
const QColor kBorder = QColor::fromRgba(0xFF005683);
// the boxes of the two stages, in page units (the page is 360 wide and
// starts below the top bar)
const QRectF kStage1Box((360 - 340) / 2.0, 322, 340, 50);
// The second box is 130 wide and centred on the 360-wide page, so its left edge is at x = 115.
const QRectF kStage2Box((360 - 130) / 2.0, 81, 130, 130);
} // namespace

THintOverlay::THintOverlay(QWidget* parent, TBaseMainForm& form)
    : QWidget(parent), FForm(form)
{
    setObjectName(QStringLiteral("Hint1Layout"));
    // The overlay and its labels ignore the mouse, so presses pass to the controls underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    FLabel23 = new QLabel(QStringLiteral("Tap for Suggested Sources or Personal Faces"), this);
    FLabel23->setObjectName(QStringLiteral("Label23"));
    FLabel23->setFont(Theme::DesignFont(14));
    FLabel23->setAlignment(Qt::AlignCenter);
    FLabel23->setGeometry(kStage1Box.toRect());
    // the sources the program has: the desktop takes no picture with a camera
    FLabel13 = new QLabel(QStringLiteral("Tap to Add a\r\nface from the\r\nGallery, a Group\r\nshared, or the\r\nClipboard..."), this);
    FLabel13->setObjectName(QStringLiteral("Label13"));
    FLabel13->setFont(Theme::DesignFont(13)); // DejaVu runs wider than the box was drawn for
    FLabel13->setAlignment(Qt::AlignCenter);
    FLabel13->setGeometry(kStage2Box.toRect());
    for (QLabel* l : {FLabel13, FLabel23}) {
        l->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(Theme::Css(Theme::Ink)));
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Stage 1 is shown first; Sync sets the visibility of both labels from the stage.
    FLabel13->hide();
}

QRectF THintOverlay::SourceInDesign(const char* source) const
{
    const QRectF r = FForm.Editor().SourceRect(QLatin1String(source));
    // The editor's rectangle is in acquire-tab coordinates; it is shifted by that tab's origin on
    // the page. An empty rectangle stays empty so callers can use their fallbacks.
    return r.isEmpty() ? r : r.translated(FForm.PagePoint(FForm.AcquireTab(), QPointF(0, 0)));
}

QRectF THintOverlay::Stage1Box() const
{
    const QRectF guide = SourceInDesign("AcquireGuide");
    // The box is moved down so its top sits 18 below the guide's bottom; a guide ending at 250
    // puts the top at 268.
    return guide.isEmpty() ? kStage1Box : kStage1Box.translated(0, guide.bottom() + 18 - kStage1Box.top());
}

// The labels' geometry and visibility change only here, so this must run after each stage change
// or move of the design origin.
void THintOverlay::Sync()
{
    const QPoint origin = FForm.DesignOrigin();
    FLabel23->setGeometry(Stage1Box().toRect().translated(origin));
    FLabel13->setGeometry(kStage2Box.toRect().translated(origin));
    const int stage = FForm.Hint().Stage();
    FLabel23->setVisible(stage == 1);
    FLabel13->setVisible(stage == 2);
    update();
}

void THintOverlay::Pointer(QPainter& p, const QPointF& base1, const QPointF& base2, const QPointF& tip,
                           const QPointF& inward)
{
    // The fill's base is pushed inward by a couple of pixels so it covers the box's border where
    // the pointer joins it. Only the two sides are stroked, so box and pointer read as one
    // outline.
    QPainterPath triangle;
    triangle.moveTo(base1 + inward);
    triangle.lineTo(base2 + inward);
    triangle.lineTo(tip);
    triangle.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(triangle);
    p.setPen(QPen(kBorder, 3));
    p.drawLine(base1, tip);
    p.drawLine(base2, tip);
}

void THintOverlay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The veil is painted for every stage, including 0, before the early return.
    p.fillRect(rect(), kVeil);
    const int stage = FForm.Hint().Stage();
    if (stage == 0)
        return;
    const QPointF origin = FForm.DesignOrigin();
    p.save();
    // From here until restore, coordinates are design units, the same as Stage1Box and kStage2Box.
    p.translate(origin);
    const QRectF box = stage == 1 ? Stage1Box() : kStage2Box;
    p.setPen(QPen(kBorder, 3));
    p.setBrush(Qt::white);
    p.drawRoundedRect(box, 8, 8);
    // the pointers end on the editor's sources (where it has them)
    auto tip = [this](const char* source, const QPointF& fallback, bool bottom) {
        const QRectF r = SourceInDesign(source);
        return r.isEmpty() ? fallback : QPointF(r.center().x(), bottom ? r.bottom() - 2 : r.top() + 2);
    };
    if (stage == 1) {
        // The base sits on the box's top edge between 75% and 85% of its width, and the inward
        // offset points down into the box.
        Pointer(p, QPointF(box.left() + box.width() * 0.75, box.top()), QPointF(box.left() + box.width() * 0.85, box.top()),
                tip("AcquireGuide", QPointF((360 + 270) / 2.0, 234), true), QPointF(0, 2));
    } else {
        Pointer(p, QPointF(box.left(), box.top() + box.height() * 0.1), QPointF(box.left(), box.top() + box.height() * 0.3),
                tip("AcquireCloud", QPointF((360 - 200) / 2.0, 93.5), false), QPointF(2, 0));
        Pointer(p, QPointF(box.right(), box.top() + box.height() * 0.1), QPointF(box.right(), box.top() + box.height() * 0.3),
                tip("AcquireClipboard", QPointF((360 + 200) / 2.0, 93.5), false), QPointF(-2, 0));
        Pointer(p, QPointF(box.left() + box.width() * 0.4, box.bottom()), QPointF(box.left() + box.width() * 0.6, box.bottom()),
                tip("AcquireClipboard2", QPointF(180, 299), false), QPointF(0, -2));
    }
    p.restore();
    // the controls the hint is about, over the veil
    const QPoint tabOffset = FForm.AcquireTab()->mapTo(parentWidget(), QPoint(0, 0));
    const QStringList sources = stage == 1 ? QStringList{QStringLiteral("AcquireGuide")}
                                           : QStringList{QStringLiteral("AcquireCloud"), QStringLiteral("AcquireClipboard"),
                                                         QStringLiteral("AcquireClipboard2")};
    for (const QString& source : sources) {
        const QRectF r = FForm.Editor().SourceRect(source).translated(tabOffset);
        const QImage picture = FForm.Editor().SourcePicture(source);
        // A source with no rectangle or no picture is not drawn again.
        if (!r.isEmpty() && !picture.isNull())
            p.drawImage(r, picture);
    }
    if (stage == 2) {
        // the pointer to CLIPBOARD passes behind CAMERA, which stays under the veil
        const QRectF r = FForm.Editor().SourceRect(QStringLiteral("AcquireCamera")).translated(tabOffset);
        const QImage picture = FForm.Editor().SourcePicture(QStringLiteral("AcquireCamera"));
        if (!r.isEmpty() && !picture.isNull()) {
            p.drawImage(r, picture);
            // Camera is painted after the pointers, so it covers the clipboard pointer, then
            // veiled again so it stays dimmed.
            p.fillRect(r, kVeil);
        }
    }
}

void THintOverlay::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // The application-wide filter is installed only while the overlay is shown and removed on
    // hide, so presses are watched only during the hint.
    QCoreApplication::instance()->installEventFilter(this);
}

void THintOverlay::hideEvent(QHideEvent* e)
{
    QWidget::hideEvent(e);
    QCoreApplication::instance()->removeEventFilter(this);
}

bool THintOverlay::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        QWidget* page = parentWidget();
        // Only presses on the overlay's parent page or its descendants end the hint; presses
        // elsewhere are ignored.
        if (w == page || (page && page->isAncestorOf(w)))
            FForm.Hint1LayoutTap(); // hides this veil; the press goes on
    }
    // The base result is returned, so the press is not consumed and still reaches its widget.
    return QWidget::eventFilter(watched, e);
}

} // namespace qm
