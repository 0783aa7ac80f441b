/*
 * Shows one fixed-design page scaled to fit the view. The page is a parentless widget placed in
 * the view's own graphics scene through a proxy, and the view's transform does the scaling. Refit
 * runs from the constructor and on every resize: it gets the scale and design size from
 * ScaleMainLayout and sizes the page, proxy and scene rect to that design. It emits ScaleChanged
 * only when the scale changes. drawBackground paints the backdrop in viewport pixels beneath the
 * scene.
 */
#include "core/ui/ScaledArea.h"
#include "core/ui/UiPictures.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QPainter>
#include <QResizeEvent>

namespace qm {

TScaledArea::TScaledArea(QWidget* parent, float etalonWidth, float etalonHeight)
    : QGraphicsView(parent)
    , FEtalonWidth(etalonWidth)
    , FEtalonHeight(etalonHeight)
    , FPage(new QWidget)
{
    setObjectName(QStringLiteral("MainLayout"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    // Every update repaints the whole viewport without a cache. The backdrop therefore follows the
    // viewport's size rather than the scene's.
    setCacheMode(QGraphicsView::CacheNone);
    // keys reach the page's fields only through the view
    setFocusPolicy(Qt::ClickFocus);
    setStyleSheet(QStringLiteral("QGraphicsView{background:transparent;border:none;}"));
    auto* scene = new QGraphicsScene(this);
    setScene(scene);
    FPage->setObjectName(QStringLiteral("DesignPage"));
    FPage->setAttribute(Qt::WA_TranslucentBackground);
    FPage->setAttribute(Qt::WA_NoSystemBackground);
    FPage->setAutoFillBackground(false);
    FProxy = scene->addWidget(FPage);
    FProxy->setPos(0, 0);
    FBackground = MainBitmaps::Get(mbBackground);
    Refit();
}

void TScaledArea::SetBackground(const QImage& image)
{
    FBackground = image;
    viewport()->update();
}

void TScaledArea::Refit()
{
    // The floor of 1 keeps the size positive before the view has been laid out, when width or
    // height may still be 0.
    const float w = static_cast<float>(qMax(1, width()));
    const float h = static_cast<float>(qMax(1, height()));
    const qreal old = FFit.Scale;
    FFit = ScaleMainLayout(0, 0, w, h, FEtalonWidth, FEtalonHeight);
    // The page fills the widened design exactly; the +1 column the fit
    // reserves stays outside so no scaled seam shows on the right.
    const QSizeF page(FFit.DesignWidth, FFit.DesignHeight);
    FProxy->resize(page);
    FPage->setFixedSize(page.toSize());
    scene()->setSceneRect(QRectF(QPointF(0, 0), page));
    setTransform(QTransform::fromScale(FFit.Scale, FFit.Scale));
    if (!qFuzzyCompare(old, static_cast<qreal>(FFit.Scale)))
        emit ScaleChanged(FFit.Scale);
}

void TScaledArea::resizeEvent(QResizeEvent* e)
{
    QGraphicsView::resizeEvent(e);
    Refit();
}

void TScaledArea::showEvent(QShowEvent* e)
{
    QGraphicsView::showEvent(e);
    ShowPage();
}

void TScaledArea::ShowPage()
{
    // As a parentless widget the page has a window state of its own. A minimised flag is cleared
    // here so the page shows with its view.
    if (FPage->windowState() & Qt::WindowMinimized)
        FPage->setWindowState(FPage->windowState() & ~Qt::WindowMinimized);
    if (FPage->isHidden())
        FPage->show();
}

void TScaledArea::drawBackground(QPainter* painter, const QRectF& rect)
{
    Q_UNUSED(rect);
    painter->save();
    // Resetting the transform makes the backdrop use unscaled viewport pixels instead of scene
    // units.
    painter->resetTransform();
    const QRect vp = viewport()->rect();
    if (FBackground.isNull()) {
        // With no picture, a plain colour fills the viewport.
        painter->fillRect(vp, QColor(0xEE, 0xF5, 0xF9));
    } else {
        // cover the area, keeping the picture's proportions
        const QSizeF img = FBackground.size();
        // Cover fit: the larger of the two ratios fills both sides, and the image is centred. For
        // example, an 800×600 viewport and a 400×400 image give k = max(2, 1.5) = 2. The image is
        // drawn 800×800 at y = -100, so 100 pixels are cut at top and bottom.
        const qreal k = qMax(vp.width() / img.width(), vp.height() / img.height());
        const QSizeF drawn = img * k;
        const QRectF target((vp.width() - drawn.width()) / 2, (vp.height() - drawn.height()) / 2, drawn.width(),
                            drawn.height());
        painter->drawImage(target, FBackground);
    }
    painter->restore();
}

} // namespace qm

namespace qm {

void TScaledArea::FocusControl(QWidget* control)
{
    // The view takes focus first, since keys reach the page's fields only through it; then the
    // control inside the page gets focus, if one is given.
    setFocus(Qt::OtherFocusReason);
    if (control)
        control->setFocus(Qt::OtherFocusReason);
}

} // namespace qm
