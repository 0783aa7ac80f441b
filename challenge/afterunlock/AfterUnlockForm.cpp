/*
 * Builds the after-unlock screen in one of two variants chosen at construction, fills it from the
 * model on each show, lays it out on every resize and dismisses it with a slide animation. The
 * constructor stacks a white panel with the picture, the thank-you block (visible only in the
 * thank-you variant) and the courtesy caption, then a white strip, the bottom bar, a touch area
 * and the slide button. Both the button's Pressed signal and a press in the touch area call
 * StartSlide. FormShow picks the picture and texts, Relayout sizes everything from the client
 * size, and AnimStep, run every 16 ms, moves and fades the button and ends the dialog after half a
 * second.
 */
#include "challenge/afterunlock/AfterUnlockForm.h"
#include "challenge/afterunlock/AfterUnlockLayout.h"
#include "challenge/afterunlock/PictureBox.h"
#include "challenge/afterunlock/SplashContentModel.h"
#include "challenge/afterunlock/TextBlock.h"
#include "challenge/afterunlock/WhitePanel.h"
#include "challenge/grid/IqueForm.h"
#include "core/ui/ModalResults.h"
#include "core/ui/Theme.h"

#include <QEasingCurve>
#include <QMouseEvent>

namespace qm {

namespace {
// Height of the white strip between the panel and the bottom bar.
constexpr int kWhiteHeight = 25;
constexpr int kBarHeight = 89;
// The slide button's size at scale 1; Relayout multiplies both by SlideButtonScale.
constexpr int kButtonWidth = 59;
constexpr int kButtonHeight = 35;
constexpr int kSlideMs = 500;
const QColor kThanksInk{0x59, 0x57, 0x28};
const QColor kMessageInk{0x99, 0x4D, 0x17};

// An unpainted hit target that runs its callback on any mouse press, whatever the button; Relayout
// sets it over the bottom-right corner, so a press near the slide button starts the slide too.
class TTouchArea : public QWidget {
public:
    TTouchArea(QWidget* parent, std::function<void()> onPress) : QWidget(parent), FOnPress(std::move(onPress)) {}

protected:
    void mousePressEvent(QMouseEvent*) override { FOnPress(); }

private:
    std::function<void()> FOnPress;
};
} // namespace

TAfterUnlockForm::TAfterUnlockForm(QWidget* parent, bool thankYou)
    : TBaseForm(parent, QStringLiteral("AfterUnlockForm"))
{
    UsePlainBackground();
    FRectangle1 = NewWhitePanel(this, QStringLiteral("Rectangle1"));

    FSplashImage = new TPictureBox(FRectangle1);
    FSplashImage->setObjectName(QStringLiteral("SplashImage"));

    FLayout5 = new TTextBlock(FRectangle1, QSizeF(340, 167));
    FLayout5->setObjectName(QStringLiteral("Layout5"));
    FLayout5->AddLine({QStringLiteral("Line1"), QStringLiteral("Authenticated"), 20, kThanksInk, QRectF(0, 6, 340, 30)});
    FLayout5->AddLine({QStringLiteral("Line2"), QStringLiteral("Thank You"), 40, kThanksInk, QRectF(0, 38, 340, 56)});
    // The message line starts empty; FormShow may fill it with the model's text, and Relayout
    // grows its box to the height that text needs.
    FLayout5->AddLine({QStringLiteral("realiseTV"), QString(), 14, kThanksInk, QRectF(0, 100, 340, 67), true});
    // This visibility is the variant flag: FormShow tests it to choose the thank-you or the
    // partner content.
    FLayout5->setVisible(thankYou);

    FCourtesyText = new TTextBlock(FRectangle1, QSizeF(340, 40));
    FCourtesyText->setObjectName(QStringLiteral("CourtesyText"));
    FCourtesyText->AddLine({QStringLiteral("CourtesyText"), QString(), 24, Qt::white, QRectF(0, 0, 340, 40), false, true});
    FCourtesyText->hide();

    FWhiteImage = NewWhitePanel(this, QStringLiteral("WhiteImage"));

    FImage58 = new TBottomBar(this);
    FImage58->setObjectName(QStringLiteral("Image58"));

    FLayout1 = new TTouchArea(this, [this] { StartSlide(); });
    FLayout1->setObjectName(QStringLiteral("Layout1"));

    FButton = new TAfterUnlockSlideButton(this);
    FButton->setObjectName(QStringLiteral("AfterUnLockBtn"));
    connect(FButton, &TAfterUnlockSlideButton::Pressed, this, [this] { StartSlide(); });

    FAnimTimer = UiClock().CreateTimer();
    FAnimTimer->SetHandler([this] { AnimStep(); });
    FinishCreate();
}

// Stopped before the members go, so AnimStep, which captures this, is not run while the form is
// torn down.
TAfterUnlockForm::~TAfterUnlockForm() { FAnimTimer->Stop(); }

QWidget* TAfterUnlockForm::SplashImage() const { return FSplashImage; }
QWidget* TAfterUnlockForm::AfterUnLockBtn() const { return FButton; }
QRectF TAfterUnlockForm::PictureRect() const { return QRectF(FSplashImage->geometry()); }
// Sliding means only that the animation timer runs; StartSlide and resizeEvent test it.
bool TAfterUnlockForm::IsSliding() const { return FAnimTimer->IsActive(); }

void TAfterUnlockForm::FormShow()
{
    TBaseForm::FormShow();
    const TSplashContent& content = Model::SplashContent();
    TTextBlock::TLine* message = FLayout5->Line(QStringLiteral("realiseTV"));
    // isHidden reports the explicit setVisible(thankYou) even before the window is shown, where
    // isVisible would be false for every child.
    if (!FLayout5->isHidden()) {
        FPicture = content.ThankyouPicture();
        // The model's colour and text replace the design message only when SplashPresent2 is set
        // and the line exists.
        if (content.SplashPresent2 && message) {
            message->Color = kMessageInk;
            message->Text = content.SplashText;
        }
    } else {
        FPicture = content.SplashImage1;
        if (!content.PartnerNameText.isEmpty())
            FCourtesy = QStringLiteral("Courtesy of ") + content.PartnerNameText;
    }
    // A set PreviewImage overrides the picture in both variants.
    if (!PreviewImage.isNull())
        FPicture = PreviewImage;
    FSplashImage->SetImage(FPicture);
    FCourtesyText->SetText(QStringLiteral("CourtesyText"), FCourtesy);
    FCourtesyText->setVisible(!FCourtesy.isEmpty());
    Relayout();
    // Keeps the button above the touch area, which overlaps it at the bottom-right corner.
    FButton->raise();
    if (IqueForm)
        IqueForm->hide();
}

void TAfterUnlockForm::FormHide()
{
    TBaseForm::FormHide();
    if (IqueForm)
        IqueForm->show();
}

void TAfterUnlockForm::resizeEvent(QResizeEvent* e)
{
    TBaseForm::resizeEvent(e);
    // During the slide the layout is left alone, so the button's animated position is not snapped
    // back to its resting place.
    if (!IsSliding())
        Relayout();
}

void TAfterUnlockForm::Relayout()
{
    const qreal w = width();
    const qreal h = height();
    // For h = 800: bar from 711, white strip from 686, panel 0 to 686.
    const qreal barTop = h - kBarHeight;
    const qreal whiteTop = barTop - kWhiteHeight;
    FRectangle1->setGeometry(0, 0, int(w), int(whiteTop));
    FWhiteImage->setGeometry(0, int(whiteTop), int(w), kWhiteHeight);
    FImage58->setGeometry(0, int(barTop), int(w), kBarHeight);

    const QRectF picture = AfterUnlockLayout::ThanksPicture(FPicture.size(), w, h);
    FSplashImage->setGeometry(picture.toRect());

    // the message may need more lines than the design gives it
    const qreal needed = FLayout5->NeededHeight(QStringLiteral("realiseTV"));
    // The box is at least 1 px tall even when the text needs none.
    if (TTextBlock::TLine* message = FLayout5->Line(QStringLiteral("realiseTV")))
        message->Box.setHeight(std::max<qreal>(needed, 1));
    // 67 is the message box's design height, so Line1 and Line2 keep their places and only the
    // message part grows; needed = 90 gives 190.
    FLayout5->SetDesignHeight(167 - 67 + needed);
    const AfterUnlockLayout::TBlockPlace place =
        AfterUnlockLayout::ThanksBlock(FLayout5->DesignSize(), picture.bottom(), whiteTop, w);
    FLayout5->Place(place.Scale, place.Position);

    // The caption scales with w / 380 and is centred; for w = 380 the scale is 1, x is 20 and its
    // top is 48 px above the picture's bottom, over its lower edge.
    FCourtesyText->Place(w / 380.0, QPointF((w - 340 * w / 380.0) / 2, picture.bottom() - 48 * w / 380.0));

    const qreal k = AfterUnlockLayout::SlideButtonScale(w);
    FButton->SetScale(k);
    const QSizeF button(kButtonWidth * k, kButtonHeight * k);
    // Right edge 18 px from the window's right, centred in the bar; for w = 400, k = 1 and the 59
    // x 35 button stands at x 323, 27 px below the bar's top.
    FButton->setGeometry(QRectF(QPointF(w - 18 - button.width(), barTop + (kBarHeight - button.height()) / 2), button)
                             .toRect());
    // The bar starts at x 0, so the button's form x is also its x within the bar.
    FImage58->SetButtonLeft(FButton->x());
    // A fixed 89 x 121 corner: the whole bar height plus 32 px above it.
    FLayout1->setGeometry(int(w - 89), int(h - 121), 89, 121);
}

void TAfterUnlockForm::StartSlide()
{
    // A second press during the slide is ignored, so the start time and start position are not
    // reset.
    if (IsSliding())
        return;
    FAnimStart = UiClock().NowMs();
    FAnimFromY = FButton->y();
    FAnimTimer->Start(16);
}

void TAfterUnlockForm::AnimStep()
{
    // t is the elapsed share of 500 ms, capped at 1; OutQuad starts fast and slows. At 250 ms, t =
    // 0.5 and e = 0.75: the button is three quarters of the way up and at opacity 0.25.
    const qreal t = std::min<qreal>(1, qreal(UiClock().NowMs() - FAnimStart) / kSlideMs);
    const qreal e = QEasingCurve(QEasingCurve::OutQuad).valueForProgress(t);
    // The target is half the form's height, so the button rises from the bar to the middle.
    const qreal toY = height() / 2.0;
    FButton->move(FButton->x(), int(FAnimFromY + (toY - FAnimFromY) * e));
    FButton->SetOpacity(1 - e);
    if (t >= 1) {
        FAnimTimer->Stop();
        // mrOk is the dialog's result once the slide has run to its end.
        done(mrOk);
    }
}

} // namespace qm
