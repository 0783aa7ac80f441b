/*
 * The guide window stacks a centred caption over a scroll area that holds one picture label, and
 * sends the top-bar arrows to page navigation and the title picture to a cancel. setCurrentPage
 * loads the page's picture and caption and then reapplies the zoom in force. setZoom passes every
 * value through FZoom for clamping and resizes the picture's container, so the scroll area can
 * scroll a zoomed page. Pinch gestures and Ctrl with the wheel reach the zoom through the
 * viewport's event filter.
 */
#include "pictures/guide/GuideForm.h"
#include "core/ui/ModalResults.h"
#include "core/ui/Theme.h"
#include "core/ui/TopBar.h"
#include "core/ui/UiPictures.h"

#include <QGestureEvent>
#include <QLabel>
#include <QPinchGesture>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace qm {
namespace {
constexpr int kPictureWidth = 320;
constexpr int kPictureHeight = 440;
// Both tables are indexed by int(FCurrentPage), so only indexes 0 and 1 exist; setCurrentPage
// folds every other page onto these two first.
const char* const kPictures[] = {"guide-page1.svg", "guide-page2.svg"};
const char* const kCaptions[] = {"Choosing Familiar Faces  (1 of 2)", "LookALikes  (2 of 2)"};
} // namespace

TGuideForm::TGuideForm(QWidget* parent)
    : TBaseForm(parent, QStringLiteral("GuideForm"))
{
    QWidget* page = BuildDesign(true);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(6);
    FCaption = new QLabel(page);
    FCaption->setObjectName(QStringLiteral("GuideCaption"));
    FCaption->setFont(Theme::DesignFont(15, true));
    FCaption->setStyleSheet(QStringLiteral("color:%1;").arg(Theme::Css(Theme::Ink)));
    FCaption->setAlignment(Qt::AlignCenter);
    column->addWidget(FCaption);

    FScrollBox = new QScrollArea(page);
    FScrollBox->setObjectName(QStringLiteral("ScrollBox1"));
    FScrollBox->setFrameShape(QFrame::NoFrame);
    FScrollBox->setAlignment(Qt::AlignCenter);
    FScrollBox->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    FScrollBox->viewport()->setAutoFillBackground(false);
    // Without grabGesture the viewport would get no pinch events, and without the filter they
    // would never reach eventFilter.
    FScrollBox->viewport()->grabGesture(Qt::PinchGesture);
    FScrollBox->viewport()->installEventFilter(this);
    // The container has no layout; its size comes only from setZoom, and the scroll area scrolls
    // once it is larger than the viewport.
    FPageLayout = new QWidget;
    FPageLayout->setObjectName(QStringLiteral("Layout2"));
    FPageLayout->setAttribute(Qt::WA_TranslucentBackground);
    FPicture = new QLabel(FPageLayout);
    FPicture->setObjectName(QStringLiteral("Image2"));
    // Scaled contents make the pixmap fill whatever geometry setZoom gives the label.
    FPicture->setScaledContents(true);
    FScrollBox->setWidget(FPageLayout);
    column->addWidget(FScrollBox, 1);

    TTopBar* bar = TopBar();
    bar->NavRigth()->setVisible(true);
    connect(bar->NavRigth(), &TClickArea::Clicked, this, [this] { NavRigthClick(); });
    connect(bar->NavLeft(), &TClickArea::Clicked, this, [this] { NavLeftClick(); });
    connect(bar->TitleImage(), &TClickArea::Clicked, this, [this] { done(mrCancel); });

    setCurrentPage(Page1);
    setZoom(1);
    FinishCreate();
}

void TGuideForm::setCurrentPage(TPage value)
{
    // two pages are shown; the other two stay empty
    FCurrentPage = value == Page2 ? Page2 : Page1;
    const int i = int(FCurrentPage);
    FPicture->setObjectName(i == 0 ? QStringLiteral("Image2") : QStringLiteral("Image3"));
    // The picture is asked for at the base page size; zooming only stretches the label.
    FPicture->setPixmap(UiPicture(QLatin1String(kPictures[i]), QSize(kPictureWidth, kPictureHeight), 3.0));
    FCaption->setText(QLatin1String(kCaptions[i]));
    // Reapplying the stored zoom keeps the same magnification when the page turns.
    setZoom(FZoom.Zoom());
}

void TGuideForm::setZoom(float value)
{
    const float zoom = FZoom.SetZoom(value);
    // Example: zoom 2.5 gives a 800 x 1100 container, zoom 1 gives 320 x 440.
    const QSize size(qRound(kPictureWidth * zoom), qRound(kPictureHeight * zoom));
    FPageLayout->resize(size);
    FPicture->setGeometry(QRect(QPoint(0, 0), size));
}

void TGuideForm::NavRigthClick()
{
    if (FCurrentPage == Page1)
        setCurrentPage(Page2);
    else
        done(mrOk);
}

void TGuideForm::NavLeftClick()
{
    if (FCurrentPage == Page2)
        setCurrentPage(Page1);
    else
        done(mrOk);
}

bool TGuideForm::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == FScrollBox->viewport()) {
        if (e->type() == QEvent::Gesture) {
            auto* ge = static_cast<QGestureEvent*>(e);
            if (auto* pinch = static_cast<QPinchGesture*>(ge->gesture(Qt::PinchGesture))) {
                // The scale factor becomes an integer distance for FZoom: 1.0 gives 100, 1.5 gives
                // 150.
                const int distance = qRound(100 * pinch->totalScaleFactor());
                // The start only records the base; later steps rescale; the finishing step changes
                // nothing.
                if (pinch->state() == Qt::GestureStarted)
                    FZoom.PinchBegin(distance);
                else if (pinch->state() != Qt::GestureFinished && FZoom.PinchStep(distance))
                    setZoom(FZoom.Zoom());
                // Accepting and returning true keeps the gesture from going on to the scroll area.
                ge->accept(pinch);
                return true;
            }
        }
        if (e->type() == QEvent::Wheel) {
            auto* we = static_cast<QWheelEvent*>(e);
            if (we->modifiers().testFlag(Qt::ControlModifier)) {
                // Each wheel step up multiplies by 1.1 (1.0 to 1.1) and each step down divides by
                // 1.1; setZoom then clamps. Returning true keeps Ctrl with the wheel from
                // scrolling the page.
                setZoom(FZoom.Zoom() * (we->angleDelta().y() > 0 ? 1.1f : 1 / 1.1f));
                return true;
            }
        }
    }
    return TBaseForm::eventFilter(watched, e);
}

} // namespace qm
