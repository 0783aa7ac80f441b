/*
 * Lays out the top bar: a banner row with the back arrow, the title area and the hidden forward
 * arrow, centred in the bar. On each resize, PlaceBanner takes the bar height and the banner size
 * from ScaleTopLayout for the current width and redraws the title picture to fit. TClickArea is
 * the clickable cell used for all three and emits Clicked on a left press and release inside it.
 * The counter label joins the row on its first request, and PaintBarBackground gives the bar and
 * the bottom bars one background.
 */
#include "core/ui/TopBar.h"
#include "core/ui/LayoutScaling.h"
#include "core/ui/Theme.h"
#include "core/ui/UiPictures.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace qm {

TClickArea::TClickArea(QWidget* parent)
    : QWidget(parent)
    , FPicture(new QLabel(this))
{
    FPicture->setAlignment(Qt::AlignCenter);
    // Presses over the picture go through to the area itself, so its own press and release
    // handlers see every click.
    FPicture->setAttribute(Qt::WA_TransparentForMouseEvents);
    setCursor(Qt::PointingHandCursor);
}

void TClickArea::SetPicture(const QPixmap& pm)
{
    // the same picture again (a window showing its state anew) lays nothing out again
    if (!pm.isNull() && FPicture->pixmap().cacheKey() == pm.cacheKey())
        return;
    FPicture->setPixmap(pm);
}

void TClickArea::resizeEvent(QResizeEvent*) { FPicture->setGeometry(rect()); }

void TClickArea::mousePressEvent(QMouseEvent* e)
{
    // Only a left press arms a click; a press of any other button disarms one armed earlier.
    FPressed = e->button() == Qt::LeftButton;
}

void TClickArea::mouseReleaseEvent(QMouseEvent* e)
{
    const bool inside = rect().contains(e->position().toPoint());
    // A click needs an armed press, a release inside the area and the left button, so dragging out
    // before releasing gives none.
    if (FPressed && inside && e->button() == Qt::LeftButton)
        emit Clicked();
    FPressed = false;
}

TTopBar::TTopBar(QWidget* parent)
    : QWidget(parent)
    , FBanner(new QWidget(this))
{
    setObjectName(QStringLiteral("TopBGImage"));
    FBanner->setObjectName(QStringLiteral("TopBannerLayout"));
    auto* row = new QHBoxLayout(FBanner);
    row->setContentsMargins(6, 0, 6, 0);
    row->setSpacing(0);
    FNavLeft = new TClickArea(FBanner);
    FNavLeft->setObjectName(QStringLiteral("NavLeftLayout"));
    FNavLeft->SetPicture(UiPicture(QStringLiteral("nav-back.svg"), QSize(14, 24), 4.0));
    FNavLeft->setFixedWidth(44);
    FTitle = new TClickArea(FBanner);
    FTitle->setObjectName(QStringLiteral("QMImage"));
    FNavRigth = new TClickArea(FBanner);
    FNavRigth->setObjectName(QStringLiteral("NavRigthLayout"));
    FNavRigth->SetPicture(UiPicture(QStringLiteral("nav-forward.svg"), QSize(14, 24), 4.0));
    FNavRigth->setFixedWidth(44);
    FNavRigth->setVisible(false);
    row->addWidget(FNavLeft);
    row->addWidget(FTitle, 1);
    row->addWidget(FNavRigth);
    // This first height assumes the 360 design width; PlaceBanner sets it again for the real width
    // on every resize.
    setFixedHeight(qRound(ScaleTopLayout(360).ParentHeight));
}

QLabel* TTopBar::CountLabel()
{
    if (!FCount) {
        FCount = new QLabel(FBanner);
        FCount->setObjectName(QStringLiteral("CountLabel"));
        FCount->setFont(Theme::DesignFont(13, true));
        FCount->setAlignment(Qt::AlignCenter);
        FCount->setFixedSize(40, 26);
        FCount->setStyleSheet(QStringLiteral("color:white;background:rgba(255,255,255,40);border-radius:13px;"
                                             "padding:2px 4px;"));
        // It is added after the forward arrow, so the counter is the rightmost item of the row.
        static_cast<QHBoxLayout*>(FBanner->layout())->addWidget(FCount, 0, Qt::AlignVCenter);
    }
    return FCount;
}

QSize TTopBar::sizeHint() const { return {360, qRound(ScaleTopLayout(360).ParentHeight)}; }

void TTopBar::PlaceBanner()
{
    const TTopBannerSize s = ScaleTopLayout(static_cast<float>(width()));
    setFixedHeight(qRound(s.ParentHeight));
    const int w = qRound(s.ChildWidth);
    // The banner is never taller than the bar itself, and the next line centres it both ways.
    const int h = qMin(height(), qRound(s.ChildHeight));
    FBanner->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
    // the title picture keeps its proportions inside its area
    const QImage title = MainBitmaps::Get(mbTopTitle);
    if (!title.isNull()) {
        // The box is the banner width minus the two 44 px arrows and the 12 px row margins, by 62%
        // of the banner height, each at least 1: w 348 and h 60 give 248 x 37.
        const QSize box(qMax(1, w - 2 * 44 - 12), qMax(1, qRound(h * 0.62)));
        QPixmap pm = QPixmap::fromImage(title.scaled(box * 2, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        // The picture is scaled to twice the box and marked at ratio 2, so it takes the box's size
        // in device-independent pixels with double the detail.
        pm.setDevicePixelRatio(2.0);
        FTitle->SetPicture(pm);
    }
}

void TTopBar::resizeEvent(QResizeEvent*) { PlaceBanner(); }

void TTopBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    PaintBarBackground(p, rect());
}

void PaintBarBackground(QPainter& p, const QRect& area)
{
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QImage bg = MainBitmaps::Get(mbTopBackground);
    if (bg.isNull())
        p.fillRect(area, Theme::Ink);
    else
        p.drawImage(area, bg);
}

} // namespace qm
