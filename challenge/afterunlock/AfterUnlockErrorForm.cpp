/*
 * Builds and runs the lock-out screen: a white panel holding the picture and a four-line text
 * block, a bottom bar below it, and a UI-clock timer that drives the countdown line. On show, the
 * picture is read from the program folder, the layout is computed, the challenge window is hidden
 * and the countdown starts from currentTextCounter. Each tick writes the remaining counter back
 * into currentTextCounter and the fourth line, and stops the timer once TRetryCountdown no longer
 * runs. Hiding stops the timer and shows the challenge window again; close requests and reject do
 * nothing until AllowClose has been called.
 */
#include "challenge/afterunlock/AfterUnlockErrorForm.h"
#include "challenge/afterunlock/AfterUnlockLayout.h"
#include "challenge/afterunlock/PictureBox.h"
#include "challenge/afterunlock/TextBlock.h"
#include "challenge/afterunlock/WhitePanel.h"
#include "challenge/grid/IqueForm.h"
#include "core/AppPaths.h"
#include "core/LogFile.h"

#include <QCloseEvent>
#include <QImageReader>

namespace qm {

// Each new form stores itself here; being a QPointer, it also reads null once that form is
// destroyed.
QPointer<TAfterUnlockErrorForm> AfterUnlockErrorForm;

namespace {
// Height in px of the bottom bar; Relayout gives the white panel everything above it.
constexpr int kErrorBarHeight = 89;
const QColor kInk{0x59, 0x57, 0x28};
const QColor kCountdown{0xCC, 0x00, 0x00};
} // namespace

TAfterUnlockErrorForm::TAfterUnlockErrorForm(QWidget* parent)
    : TBaseForm(parent, QStringLiteral("AfterUnlockErrorForm"))
{
    AfterUnlockErrorForm = this;
    setWindowFlag(Qt::FramelessWindowHint);

    FRectangle1 = NewWhitePanel(this, QStringLiteral("Rectangle1"));

    FSplashImage = new TPictureBox(FRectangle1);
    FSplashImage->setObjectName(QStringLiteral("SplashImage"));

    FLayout5 = new TTextBlock(FRectangle1, QSizeF(384, 161));
    FLayout5->setObjectName(QStringLiteral("Layout5"));
    FLayout5->AddLine({QStringLiteral("UnlockFailedLine1"), QStringLiteral("Incorrect"), 20, kInk, QRectF(0, 4, 384, 30)});
    FLayout5->AddLine({QStringLiteral("UnlockFailedLine2"), QStringLiteral("Sorry"), 40, kInk, QRectF(0, 34, 384, 56)});
    FLayout5->AddLine({QStringLiteral("UnlockFailedLine3"), QStringLiteral("Authentication required for access"), 16,
                       kInk, QRectF(0, 94, 384, 28)});
    // The countdown line starts empty; CustomTimerTimer fills it on every tick and CountdownText
    // reads it back.
    FLayout5->AddLine({QStringLiteral("UnlockFailedLine4"), QString(), 16, kCountdown, QRectF(0, 126, 384, 28)});

    FImage58 = new TBottomBar(this);
    FImage58->setObjectName(QStringLiteral("Image58"));

    // Started only in FormShow, and only while the countdown still runs after the first tick
    // there.
    FCustomTimer = UiClock().CreateTimer();
    FCustomTimer->SetHandler([this] { CustomTimerTimer(); });
    FinishCreate();
}

TAfterUnlockErrorForm::~TAfterUnlockErrorForm()
{
    // The timer is stopped first so its handler, which captures this, cannot fire on a dying form;
    // the global is cleared only if it still names this form, so a newer form stays registered.
    FCustomTimer->Stop();
    if (AfterUnlockErrorForm == this)
        AfterUnlockErrorForm = nullptr;
}

QWidget* TAfterUnlockErrorForm::SplashImage() const { return FSplashImage; }
QString TAfterUnlockErrorForm::CountdownText() const { return FLayout5->Text(QStringLiteral("UnlockFailedLine4")); }

void TAfterUnlockErrorForm::FormShow()
{
    TBaseForm::FormShow();
    // Cleared before the read, so a failed read leaves a null image: the box paints nothing and
    // ErrorPicture gives it zero height, leaving the room to the text.
    SplashBitmap = QImage();
    QImageReader reader(AppPaths::ProgramFile(QStringLiteral("images/Splash.bmp")));
    SplashBitmap = reader.read();
    if (SplashBitmap.isNull())
        LogFileAdd(QStringLiteral("TAfterUnlockErrorForm.FormShow Error:") + reader.errorString());
    FSplashImage->SetImage(SplashBitmap);
    Relayout();
    if (IqueForm)
        IqueForm->hide();
    // Loaded from the counter, then ticked once at once so the line has text before the first
    // second passes; when that tick ends the countdown, the timer never starts.
    FCountdown.SetCounter(currentTextCounter);
    CustomTimerTimer();
    if (FCountdown.Running())
        FCustomTimer->Start(1000);
}

void TAfterUnlockErrorForm::CustomTimerTimer()
{
    const QString text = FCountdown.Tick();
    // Written back so a later show of this form resumes from the current count.
    currentTextCounter = FCountdown.Counter();
    if (!FCountdown.Running())
        FCustomTimer->Stop();
    FLayout5->SetText(QStringLiteral("UnlockFailedLine4"), text);
}

void TAfterUnlockErrorForm::FormHide()
{
    TBaseForm::FormHide();
    FCustomTimer->Stop();
    if (IqueForm)
        IqueForm->show();
}

void TAfterUnlockErrorForm::closeEvent(QCloseEvent* e)
{
    // Without AllowClose the event is ignored, so the window system's close cannot end the
    // lock-out.
    if (!FAllowClose) {
        e->ignore();
        return;
    }
    TBaseForm::closeEvent(e);
}

void TAfterUnlockErrorForm::reject()
{
    if (FAllowClose)
        TBaseForm::reject();
}

void TAfterUnlockErrorForm::keyReleaseEvent(QKeyEvent* e)
{
    e->accept(); // the back key and every other key are consumed
}

void TAfterUnlockErrorForm::resizeEvent(QResizeEvent* e)
{
    TBaseForm::resizeEvent(e);
    Relayout();
}

void TAfterUnlockErrorForm::Relayout()
{
    const qreal w = width();
    const qreal h = height();
    // For a 400 x 800 client, the panel is 400 x 711 and the bar fills y 711 to 800.
    FRectangle1->setGeometry(0, 0, int(w), int(h - kErrorBarHeight));
    FImage58->setGeometry(0, int(h - kErrorBarHeight), int(w), kErrorBarHeight);
    // The picture comes first because the block's scale depends on the room left under the
    // picture.
    const QRectF picture = AfterUnlockLayout::ErrorPicture(SplashBitmap.size(), w, h);
    FSplashImage->setGeometry(picture.toRect());
    const AfterUnlockLayout::TBlockPlace place =
        AfterUnlockLayout::ErrorBlock(FLayout5->DesignSize(), picture.height(), w, h, kErrorBarHeight);
    FLayout5->Place(place.Scale, place.Position);
}

} // namespace qm
