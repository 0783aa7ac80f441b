/*
 * Exercises the screens shown after an unlock or during a lock-out. It covers the countdown texts
 * and the pure layout arithmetic for pictures, text blocks, the slide button and the bar wordmark.
 * It also covers the thank-you and partner windows built from the shared splash content model, the
 * partner window that the challenge runner prepares or shows ahead of its modal showing, and the
 * lock-out window that refuses to close until allowed. The window tests share a fixture with a
 * manual UI clock, so timers and countdowns move only through Clock.Advance. The fixture empties
 * the splash content before and after each test so nothing leaks between tests.
 */
#include "TempHome.h"
#include "challenge/afterunlock/AfterUnlockErrorForm.h"
#include "challenge/afterunlock/AfterUnlockForm.h"
#include "challenge/afterunlock/AfterUnlockLayout.h"
#include "challenge/afterunlock/PictureBox.h"
#include "challenge/afterunlock/RetryCountdown.h"
#include "challenge/afterunlock/SplashContentModel.h"
#include "challenge/afterunlock/TextBlock.h"
#include "challenge/decoys/DecoyGenerator.h"
#include "challenge/lock/ChallengeRunner.h"
#include "core/AppPaths.h"
#include "core/ui/ManualUiClock.h"
#include "core/ui/ModalResults.h"

#include <cmath>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <vector>
#include "Screenshot.h"
#include <gtest/gtest.h>

using namespace qm;

namespace {

// A landscape picture of a sky over hills.
QImage Landscape(int w, int h)
{
    // Format_RGB32 gives an opaque image, and every coordinate below is a fraction of w or h, so
    // the same scene appears at any size and aspect ratio.
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor(0x7F, 0xB8, 0xE0));
    sky.setColorAt(1, QColor(0xF6, 0xD6, 0xA8));
    p.fillRect(img.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF, 0xE2, 0x8A));
    // The sun's radius is 12 % of the height on both axes, so it stays round however wide the
    // picture is.
    p.drawEllipse(QPointF(w * 0.72, h * 0.35), h * 0.12, h * 0.12);
    QPainterPath hills;
    hills.moveTo(0, h);
    hills.lineTo(0, h * 0.7);
    hills.cubicTo(w * 0.3, h * 0.5, w * 0.5, h * 0.85, w, h * 0.62);
    // Closing the path along the bottom edge lets drawPath fill the whole area under the curve.
    hills.lineTo(w, h);
    p.setBrush(QColor(0x4E, 0x8B, 0x5A));
    p.drawPath(hills);
    return img;
}
} // namespace

TEST(RetryCountdownTest, TextsCountDownToRetryNow)
{
    // Each pair is milliseconds and the expected text. Minutes and seconds are joined by "and", a
    // count of one drops the plural, 125000 ms gives 2 minutes and 5 seconds, and zero gives Retry
    // now.
    const std::pair<int, const char*> texts[] = {{60000, "Retry in 1 minute"},
                                                 {59000, "Retry in 59 seconds"},
                                                 {125000, "Retry in 2 minutes and 5 seconds"},
                                                 {61000, "Retry in 1 minute and 1 second"},
                                                 {1000, "Retry in 1 second"},
                                                 {0, "Retry now"}};
    for (const auto& [ms, text] : texts)
        EXPECT_EQ(TRetryCountdown::Text(ms), QLatin1String(text)) << ms;

    // Each Tick returns one text per second down to zero, and Running turns false once Retry now
    // is produced, so 3000 ms yields exactly four texts.
    TRetryCountdown c(3000);
    QStringList seen;
    while (c.Running())
        seen << c.Tick();
    EXPECT_EQ(seen, (QStringList{QStringLiteral("Retry in 3 seconds"), QStringLiteral("Retry in 2 seconds"),
                                 QStringLiteral("Retry in 1 second"), QStringLiteral("Retry now")}));
}

TEST(AfterUnlockLayoutTest, PicturesAndBlocks)
{
    // a square picture is treated like a portrait one
    EXPECT_EQ(AfterUnlockLayout::ThanksPicture({500, 500}, 360, 615), QRectF(0, 0, 360, 360));
    // a phone-proportioned picture leaves 40 % of the height to the text
    const QRectF phone = AfterUnlockLayout::ThanksPicture({360, 527}, 360, 615);
    // 369 is 60 % of the 615 client height. The width follows the picture's 360:527 ratio, and the
    // picture is centred horizontally at the top.
    EXPECT_DOUBLE_EQ(phone.height(), 369);
    EXPECT_DOUBLE_EQ(phone.width(), 369 * 360.0 / 527);
    EXPECT_DOUBLE_EQ(phone.left(), (360 - phone.width()) / 2);
    EXPECT_DOUBLE_EQ(phone.top(), 0);
    // landscape: margins of 10, height by proportion
    EXPECT_EQ(AfterUnlockLayout::ThanksPicture({400, 200}, 360, 615), QRectF(10, 10, 340, 170));
    // a tall picture is capped at half the client height and centred
    const QRectF tall = AfterUnlockLayout::ErrorPicture({100, 400}, 360, 600);
    // Half of the 600 height gives 300, and the picture's 1:4 ratio then gives 75 wide, centred in
    // 360.
    EXPECT_DOUBLE_EQ(tall.height(), 300);
    EXPECT_DOUBLE_EQ(tall.width(), 75);
    EXPECT_DOUBLE_EQ(tall.left(), (360 - 75) / 2.0);
    // the scale never exceeds 2, even on a tall window
    EXPECT_DOUBLE_EQ(AfterUnlockLayout::ThanksBlock({340, 167}, 100, 3000, 2000).Scale, 2);
    // and shrinks to the client width
    EXPECT_DOUBLE_EQ(AfterUnlockLayout::ThanksBlock({340, 167}, 100, 3000, 360).Scale, 1);
    // The 384-wide design block is scaled to the 360 client width (0.9375), and its bottom sits 89
    // above the client bottom, so its top is 615 - 89 - 161 * 0.9375.
    const auto err = AfterUnlockLayout::ErrorBlock({384, 161}, 0, 360, 615, 89);
    EXPECT_DOUBLE_EQ(err.Scale, 360.0 / 384);
    EXPECT_DOUBLE_EQ(err.Position.y(), 615 - 89 - err.Scale * 161);
    EXPECT_DOUBLE_EQ(AfterUnlockLayout::SlideButtonScale(384), 1);
    // EXPECT_NEAR allows for rounding in the fractional scale between the full and minimum sizes.
    EXPECT_NEAR(AfterUnlockLayout::SlideButtonScale(360), 153.0 / 177, 1e-9);
    // a narrower window keeps an arrow that can be seen and hit
    EXPECT_DOUBLE_EQ(AfterUnlockLayout::SlideButtonScale(246), AfterUnlockLayout::MinSlideButtonScale);
    // the wordmark: 48 % of the bar's height, centred; shrunk to keep 8 px
    // from the button; without a button 8 px from each side at most
    const auto near = [](const QRectF& a, const QRectF& b) {
        // Rectangles are compared with a tolerance because expected edges such as 36.2 and 27.6
        // are not exact in binary floating point.
        return std::abs(a.x() - b.x()) < 1e-9 && std::abs(a.y() - b.y()) < 1e-9 &&
               std::abs(a.width() - b.width()) < 1e-9 && std::abs(a.height() - b.height()) < 1e-9;
    };
    // A 500x100 mark at 48 % of a 100-high bar is 48 high and 240 wide, centred in 540 at x 150
    // and y 26. Its right edge of 390 stays well left of the button at 460.
    EXPECT_TRUE(near(AfterUnlockLayout::BarTitle({500, 100}, 540, 100, 460), QRectF(150, 26, 240, 48)));
    // With the button at 200 the mark may end at 192. Keeping the 5:1 ratio, 138 wide gives 27.6
    // high, centred vertically at y 36.2, with x 54 so the right edge lands on 192.
    EXPECT_TRUE(near(AfterUnlockLayout::BarTitle({500, 100}, 246, 100, 200), QRectF(54, 36.2, 138, 27.6)));
    // With the button out of reach, the width is capped at 100 - 2 * 8 = 84, which gives 16.8 high
    // at y 41.6.
    EXPECT_TRUE(near(AfterUnlockLayout::BarTitle({500, 100}, 100, 100, 1e9), QRectF(8, 41.6, 84, 16.8)));
    // A button at 120 leaves too little room, and the title rectangle comes back empty.
    EXPECT_TRUE(AfterUnlockLayout::BarTitle({500, 100}, 246, 100, 120).isEmpty());
}

// Window tests get a manual UI clock, installed before any form is built, and the global splash
// content is reset on both sides of each test.
class AfterUnlockWindowsTest : public test::TTempHomeTest {
protected:
    void SetUp() override
    {
        SetUiClock(&Clock);
        Model::SplashContent() = {};
    }
    void TearDown() override
    {
        Model::SplashContent() = {};
        // The clock is unset last so no pointer to the member Clock remains once the fixture is
        // destroyed.
        SetUiClock(nullptr);
    }
    TManualUiClock Clock;
};

TEST_F(AfterUnlockWindowsTest, ThankYouScreenShowsTheMessageAndEndsWithTheSlide)
{
    TSplashContent& content = Model::SplashContent();
    content.SplashImage2 = Landscape(800, 450);
    content.SplashPresent2 = true;
    content.SplashText = QStringLiteral("Your vault is open. Enjoy a calm evening with the people you trust.");
    // The second argument true selects the thank-you variant, and the partner tests below pass
    // false.
    TAfterUnlockForm form(nullptr, true);
    form.show();
    // The splash text is expected in the block named realiseTV, and the block's scale is capped at
    // 2.
    EXPECT_EQ(form.Layout5()->Text(QStringLiteral("realiseTV")), content.SplashText);
    EXPECT_LE(form.Layout5()->Scale(), 2);
    EXPECT_TRUE(form.CourtesyText().isEmpty());
    EXPECT_FALSE(test::SaveScreenshot(&form, QStringLiteral("AfterUnlockForm_thanks")).isEmpty());

    // The slide runs on the manual clock. After 250 ms the form is still up, and by 550 ms in
    // total it has closed with mrOk.
    form.StartSlide();
    Clock.Advance(250);
    EXPECT_TRUE(form.isVisible());
    Clock.Advance(300);
    EXPECT_EQ(form.result(), mrOk);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(AfterUnlockWindowsTest, ThankYouScreenWithoutAThankYouPictureShowsTheDefaultFile)
{
    // The start left the thank-you picture unset (the start picture came
    // from the vault): the default file is decoded for the screen.
    const QString file = AppPaths::ProgramFile(QStringLiteral("images/defsplash/def1.png"));
    // The folder must exist before QImage::save can write the default picture into it.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
    ASSERT_TRUE(Landscape(640, 360).save(file, "PNG"));
    TSplashContent& content = Model::SplashContent();
    content.SplashImage1 = Landscape(360, 527);
    content.SplashPresent1 = true;
    TAfterUnlockForm form(nullptr, true);
    form.show();
    const auto* box = qobject_cast<TPictureBox*>(form.SplashImage());
    ASSERT_NE(box, nullptr);
    // The box shows the 640x360 default file, not the 360x527 start picture held in SplashImage1.
    EXPECT_EQ(box->Image().size(), QSize(640, 360));
    EXPECT_TRUE(content.SplashImage2.isNull()); // the model keeps what the start gave it
}

TEST_F(AfterUnlockWindowsTest, LongMessageEnlargesTheBlockAndShrinksTheScale)
{
    TSplashContent& content = Model::SplashContent();
    content.SplashImage2 = Landscape(800, 450);
    content.SplashPresent2 = true;
    // The short form is shown with a one-word text to record the scale a single short block gets,
    // then hidden before the long form is built.
    TAfterUnlockForm shortForm(nullptr, true);
    content.SplashText = QStringLiteral("Short.");
    shortForm.show();
    const qreal shortScale = shortForm.Layout5()->Scale();
    shortForm.hide();

    // Twelve copies of the sentence wrap over many lines, so the block's design height passes the
    // 167 of a short text and its scale drops below the short form's.
    content.SplashText = QString(QStringLiteral("A message of many words that wraps over lines. ")).repeated(12);
    TAfterUnlockForm longForm(nullptr, true);
    longForm.show();
    EXPECT_GT(longForm.Layout5()->DesignSize().height(), 167);
    EXPECT_LT(longForm.Layout5()->Scale(), shortScale);
    // The block's bottom must clear the 89-high slide bar plus 25 of spacing. The +1 allows for
    // QRect::bottom being one less than top plus height.
    EXPECT_LE(longForm.Layout5()->geometry().bottom(), longForm.height() - 89 - 25 + 1);
}

TEST_F(AfterUnlockWindowsTest, PartnerVariantShowsTheStartPictureAndTheCourtesyLine)
{
    TSplashContent& content = Model::SplashContent();
    // The third generated picture from TDecoyGenerator(9) is square, so the partner picture spans
    // the full window width.
    content.SplashImage1 = TDecoyGenerator(9).Generate(3).Image;
    content.PartnerNameText = QStringLiteral("Harbour Books");
    TAfterUnlockForm form(nullptr, false);
    form.show();
    EXPECT_EQ(form.CourtesyText(), QStringLiteral("Courtesy of Harbour Books"));
    EXPECT_DOUBLE_EQ(form.PictureRect().width(), form.width()); // square: full width
    EXPECT_FALSE(test::SaveScreenshot(&form, QStringLiteral("AfterUnlockForm_partner")).isEmpty());
}

// However narrow the window (a small screen, a large scale factor: at
// QT_SCALE_FACTOR=2 a 1280 x 1024 screen gives the lock's windows 246 x 410),
// the slide arrow stays big enough to see and to hit, and the wordmark in
// the bar never runs under it.
TEST_F(AfterUnlockWindowsTest, TheArrowStaysUsableAndClearOfTheWordmarkOnANarrowWindow)
{
    Model::SplashContent().SplashImage1 = TDecoyGenerator(9).Generate(3).Image;
    // The widths run from the narrowest case, 246, up to 540, and each size is checked separately
    // under SCOPED_TRACE.
    const QSize sizes[] = {{246, 410}, {300, 500}, {360, 615}, {540, 900}};
    for (const QSize& size : sizes) {
        SCOPED_TRACE(size.width());
        TAfterUnlockForm form(nullptr, false);
        form.setFixedSize(size);
        form.show();
        // Processing events lets the layout settle so the geometries read below are final.
        QCoreApplication::processEvents();
        const QRect button = form.AfterUnLockBtn()->geometry();
        // The wordmark is looked up by its object name, spelled exactly as the form names it.
        const QWidget* title = form.findChild<QWidget*>(QStringLiteral("ArfterUnlockBGImage"));
        ASSERT_NE(title, nullptr);
        ASSERT_TRUE(title->isVisible());
        // The wordmark's origin is mapped into the form's coordinates so it can be compared with
        // the button geometry.
        const QRect mark(title->mapTo(&form, QPoint(0, 0)), title->size());
        EXPECT_GE(button.width(), 35);
        EXPECT_GE(button.height(), 21);
        // This is the 8 px gap that BarTitle keeps between the mark and the button, together with
        // a minimum button size and an 18 px right margin.
        EXPECT_LE(mark.right() + 8, button.left()) << "the wordmark runs under the arrow";
        EXPECT_GE(mark.height(), 20) << "the wordmark can still be read";
        EXPECT_LE(button.right(), size.width() - 18);
        if (size.width() == 246) {
            EXPECT_FALSE(test::SaveScreenshot(&form, QStringLiteral("AfterUnlockForm_partner_narrow")).isEmpty());
        }
    }
}

namespace {
// The partner pictures among the top-level windows, shown or hidden.
std::vector<TAfterUnlockForm*> PartnerPictures(bool visible)
{
    // Scans every top-level widget, so forms the challenge runner created are found without a
    // handle to them. The visible flag separates prepared windows from shown ones.
    std::vector<TAfterUnlockForm*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<TAfterUnlockForm*>(w); form && form->isVisible() == visible)
            found.push_back(form);
    return found;
}

// A start's content with a partner picture of Harbour Books.
TSplashContent HarbourBooksContent()
{
    // Only the start picture and the partner name are set, and SplashPresent1 marks the start
    // picture as given.
    TSplashContent content;
    content.SplashImage1 = TDecoyGenerator(9).Generate(3).Image;
    content.SplashPresent1 = true;
    content.PartnerNameText = QStringLiteral("Harbour Books");
    return content;
}
} // namespace

TEST_F(AfterUnlockWindowsTest, APartnerPictureMadeAheadIsTheWindowTheShowingMaps)
{
    SetChallengeRunner(nullptr); // the engine's runner
    ChallengeRunner().PreparePartnerPicture();
    ChallengeRunner().PreparePartnerPicture(); // one is enough
    const std::vector<TAfterUnlockForm*> ahead = PartnerPictures(false);
    ASSERT_EQ(ahead.size(), 1u);
    // WA_WState_Created proves the native window already exists after preparing, so winId reads
    // that window rather than creating one.
    ASSERT_TRUE(ahead.front()->testAttribute(Qt::WA_WState_Created));
    const WId made = ahead.front()->winId();

    const TSplashContent content = HarbourBooksContent();
    std::vector<TAfterUnlockForm*> shown;
    WId shownWindow = 0;
    QString courtesy;
    // ShowPartnerPicture blocks until the picture is ended. This zero-delay timer fires while it
    // waits, records which window is up, and ends the picture so the call can return.
    QTimer::singleShot(0, [&] {
        shown = PartnerPictures(true);
        if (shown.size() == 1) {
            shownWindow = shown.front()->winId();
            courtesy = shown.front()->CourtesyText();
        }
        ChallengeRunner().EndPartnerPicture();
    });
    EXPECT_EQ(ChallengeRunner().ShowPartnerPicture(nullptr, content), mrOk);
    ASSERT_EQ(shown.size(), 1u);
    // The shown window is the very widget and native window prepared ahead, not a new one.
    EXPECT_EQ(shown.front(), ahead.front());
    EXPECT_EQ(shownWindow, made);
    EXPECT_EQ(courtesy, QStringLiteral("Courtesy of Harbour Books"));
    EXPECT_TRUE(PartnerPictures(true).empty());
    EXPECT_TRUE(PartnerPictures(false).empty()); // the shown picture is gone; none waits

    // the next showing makes its own
    QTimer::singleShot(0, [&] {
        shown = PartnerPictures(true);
        ChallengeRunner().EndPartnerPicture();
    });
    EXPECT_EQ(ChallengeRunner().ShowPartnerPicture(nullptr, content), mrOk);
    EXPECT_EQ(shown.size(), 1u);
}

TEST_F(AfterUnlockWindowsTest, APartnerPictureShownAheadIsMappedAtOnceAndItsShowingWaitsForIt)
{
    SetChallengeRunner(nullptr); // the engine's runner
    const TSplashContent content = HarbourBooksContent();
    TSplashContent other = content;
    other.PartnerNameText = QStringLiteral("Another Partner");

    // made ahead, then shown ahead: up before any turn of the event loop
    ChallengeRunner().PreparePartnerPicture();
    const WId made = PartnerPictures(false).front()->winId();
    // Showing ahead maps the prepared window at once with this content, before any event-loop
    // turn. The second call with other content changes nothing.
    ChallengeRunner().ShowPartnerPictureAhead(content);
    ChallengeRunner().ShowPartnerPictureAhead(other); // one is enough
    std::vector<TAfterUnlockForm*> up = PartnerPictures(true);
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up.front()->winId(), made);
    EXPECT_EQ(up.front()->CourtesyText(), QStringLiteral("Courtesy of Harbour Books"));
    EXPECT_TRUE(PartnerPictures(false).empty());

    // the showing waits for that very window, whatever content it is given
    std::vector<TAfterUnlockForm*> shown;
    QTimer::singleShot(0, [&] {
        shown = PartnerPictures(true);
        ChallengeRunner().EndPartnerPicture();
    });
    // Although it is given other, the showing waits on the window already up, which keeps the
    // first courtesy line.
    EXPECT_EQ(ChallengeRunner().ShowPartnerPicture(nullptr, other), mrOk);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.front(), up.front());
    EXPECT_EQ(shown.front()->CourtesyText(), QStringLiteral("Courtesy of Harbour Books"));
    EXPECT_TRUE(PartnerPictures(true).empty());
    EXPECT_TRUE(PartnerPictures(false).empty());

    // ended before its showing waits (slid away at once): the showing gives
    // the result without a loop of its own
    ChallengeRunner().ShowPartnerPictureAhead(content);
    ASSERT_EQ(PartnerPictures(true).size(), 1u);
    // EndPartnerPicture returns true when it ended a picture that was up, and false when none was
    // up.
    EXPECT_TRUE(ChallengeRunner().EndPartnerPicture());
    bool loopRan = false;
    // Ending a waiting showing is this timer's only job, so loopRan staying false proves
    // ShowPartnerPicture returned without waiting.
    QTimer::singleShot(0, [&] {
        loopRan = true;
        ChallengeRunner().EndPartnerPicture();
    });
    EXPECT_EQ(ChallengeRunner().ShowPartnerPicture(nullptr, content), mrOk);
    EXPECT_FALSE(loopRan);
    EXPECT_TRUE(PartnerPictures(true).empty());
    EXPECT_FALSE(ChallengeRunner().EndPartnerPicture()); // none is up
    QCoreApplication::processEvents(); // the guard above fires harmlessly
}

TEST_F(AfterUnlockWindowsTest, LockOutScreenCountsDownAndCannotBeClosed)
{
    // a picture for the screen beside the program
    QDir().mkpath(AppPaths::ProgramFile(QStringLiteral("images")));
    // The error form loads images/Splash.bmp from the program folder, so the file is written
    // before the form is built.
    ASSERT_TRUE(Landscape(720, 400).save(AppPaths::ProgramFile(QStringLiteral("images/Splash.bmp")), "BMP"));
    TAfterUnlockErrorForm form;
    // currentTextCounter sets the countdown in milliseconds and is set before show starts
    // counting.
    form.currentTextCounter = 10000;
    form.show();
    EXPECT_EQ(form.CountdownText(), QStringLiteral("Retry in 10 seconds"));
    EXPECT_GT(form.SplashImage()->height(), 0);
    Clock.Advance(1000);
    EXPECT_EQ(form.CountdownText(), QStringLiteral("Retry in 9 seconds"));
    EXPECT_FALSE(test::SaveScreenshot(&form, QStringLiteral("AfterUnlockErrorForm")).isEmpty());

    // Close, reject and a Back key release are each tried, and the form stays visible through all
    // of them.
    form.close();
    form.reject();
    QKeyEvent back(QEvent::KeyRelease, Qt::Key_Back, Qt::NoModifier);
    QCoreApplication::sendEvent(&form, &back);
    EXPECT_TRUE(form.isVisible());
    Clock.Advance(9000);
    EXPECT_EQ(form.CountdownText(), QStringLiteral("Retry now"));
    // The countdown timer stops once Retry now is reached, yet the form stays up until AllowClose.
    EXPECT_FALSE(form.CustomTimer().IsActive());
    form.AllowClose();
    form.close();
    EXPECT_FALSE(form.isVisible());
}

TEST_F(AfterUnlockWindowsTest, MissingPictureLeavesTextsAndCountdown)
{
    // Without the picture the form still lays out, with a zero-height picture box, a null bitmap
    // and a running countdown.
    QFile::remove(AppPaths::ProgramFile(QStringLiteral("images/Splash.bmp")));
    TAfterUnlockErrorForm form;
    form.currentTextCounter = 3000;
    form.show();
    EXPECT_TRUE(form.SplashBitmap.isNull());
    EXPECT_EQ(form.SplashImage()->height(), 0);
    EXPECT_EQ(form.CountdownText(), QStringLiteral("Retry in 3 seconds"));
    EXPECT_FALSE(test::SaveScreenshot(&form, QStringLiteral("AfterUnlockErrorForm_no_picture")).isEmpty());
    form.AllowClose();
}
