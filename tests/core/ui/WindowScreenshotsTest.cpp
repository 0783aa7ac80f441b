/*
 * Opens the program's windows with sample contents and saves a double-size picture of each through
 * SaveScreenshot. Shoot shows a window, saves it, and checks the file reads back at twice the
 * window's size. The help tests also check when a web view is made, which addresses it may open,
 * and that every topic's page is local. The picker test fills a data folder with pictures drawn by
 * Face and with pack files. The backdrop test waits for its picture, which loads off the UI
 * thread.
 */
#include "Screenshot.h"
#include "UiTestFixture.h"
#include "core/AppPaths.h"
#include "core/ui/DialogForm.h"
#include "core/ui/ExplorerForm.h"
#include "core/services/HelpViewService.h"
#include "core/ui/HelpForm.h"
#include "core/ui/HelpWebView.h"
#include "core/ui/LogForm.h"
#include "core/ui/ProgressForm.h"
#include "core/ui/RestoreDialogForm.h"
#include "core/ui/TopBar.h"
#include "core/ui/WinSplashForm.h"

#include <QCoreApplication>
#include <QDir>
#include <QLayout>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QProgressBar>
#include <QTimer>
#include <QVariantAnimation>
#include <QWebEngineView>

using namespace qm;

namespace {

class WindowScreenshotsTest : public qm::test::TUiTest {
protected:
    void Shoot(QWidget* w, const char* name)
    {
        w->show();
        const QString path = qm::test::SaveScreenshot(w, QString::fromLatin1(name));
        ASSERT_FALSE(path.isEmpty());
        QImage img(path);
        ASSERT_FALSE(img.isNull());
        EXPECT_EQ(img.size(), w->size() * 2);
    }
    static void Face(const QString& path, const QColor& a, const QColor& b)
    {
        // A 240 x 240 diagonal gradient from a to b, with a skin-coloured oval and two dark eyes
        // on it.
        QImage img(240, 240, QImage::Format_RGB32);
        QPainter p(&img);
        QLinearGradient g(0, 0, 240, 240);
        g.setColorAt(0, a);
        g.setColorAt(1, b);
        p.fillRect(img.rect(), g);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(255, 224, 189));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(120, 110), 62, 76);
        p.setBrush(QColor(60, 40, 30));
        p.drawEllipse(QPointF(97, 98), 7, 7);
        p.drawEllipse(QPointF(143, 98), 7, 7);
        p.end();
        img.save(path);
    }
};

} // namespace

TEST_F(WindowScreenshotsTest, QuestionWindow)
{
    TDialogForm d;
    d.TextLabel()->setText(QStringLiteral("Save Changes?"));
    d.show();
    // Fixes the text animation at 500 ms, so the picture does not depend on how long the test
    // took.
    d.TextAnimation()->setCurrentTime(500);
    Shoot(&d, "DialogForm-SaveChanges");
}

TEST_F(WindowScreenshotsTest, ProgressWindow)
{
    TProgressForm p;
    p.ProgressLabel()->setText(QStringLiteral("Zipping backup 3 of 5"));
    p.ProgressBar()->setRange(0, 5);
    p.ProgressBar()->setValue(3);
    Shoot(&p, "ProgressForm");
}

TEST_F(WindowScreenshotsTest, LogWindow)
{
    QStringList lines;
    for (int i = 1; i <= 14; ++i)
        lines << QStringLiteral("2026.12.12 18:%1  3x3  picked in %2 ms").arg(10 + i).arg(900 + i * 37);
    TLogForm log(lines);
    log.AddLog(QStringLiteral("2026.12.12 18:30  4x4  picked in 1412 ms"));
    Shoot(&log, "LogForm");
}

TEST_F(WindowScreenshotsTest, RestoreWindow)
{
    TRestoreDialogForm r;
    Shoot(&r, "RestoreDialogForm");
}

TEST_F(WindowScreenshotsTest, HelpContactPage)
{
    THelpForm h;
    EXPECT_EQ(h.HelpBrowser(), nullptr);
    Shoot(&h, "HelpForm-Contact");
    // Even shown, the contact page makes no browser.
    EXPECT_EQ(h.HelpBrowser(), nullptr); // the contact page needs no web view
    // no bare number at the top right that nothing explains
    EXPECT_FALSE(h.TopBar()->CountLabel()->isVisible());
}

// Without the web module (none enabled, no view service) a help topic
// names the missing file in place of a blank page.
TEST_F(WindowScreenshotsTest, HelpTopicWithoutTheWebModuleNamesIt)
{
    // With no view service, the help window can make no web view.
    SetHelpViewService(nullptr);
    THelpForm h;
    h.SetHTMLMode(htmRecords);
    h.show();
    EXPECT_EQ(h.HelpBrowser(), nullptr);
    ASSERT_TRUE(h.ModuleNotice()->isVisible());
    EXPECT_TRUE(h.ModuleNotice()->text().contains(QStringLiteral("quillmere-web.so")));
    EXPECT_TRUE(h.ModuleNotice()->text().contains(QStringLiteral("is missing or damaged")));
    // The notice names the topic's page file under the program folder.
    EXPECT_TRUE(h.ModuleNotice()->text().contains(AppPaths::ProgramFile(QStringLiteral("html/records/index.html"))));
    Shoot(&h, "HelpForm-WithoutWebModule");
    EXPECT_FALSE(h.TopBar()->CountLabel()->isVisible());
}

TEST_F(WindowScreenshotsTest, HelpTopicPageIsLocalAndMadeLazily)
{
    // The web engine reads its switches once, when the first view is made;
    // tests run as root, where its sandbox must be off.
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    // the web module's help part, linked into this test
    SetHelpViewService(std::make_unique<THelpViewService>());
    struct TUninstall {
        // Removes the service when the test ends, even when an ASSERT returns early.
        ~TUninstall() { SetHelpViewService(nullptr); }
    } uninstall;
    THelpForm h;
    h.SetHTMLMode(htmFaceChallenge);
    EXPECT_EQ(h.HTMLFilePath(),
              QStringLiteral("file://") + AppPaths::ProgramFile(QStringLiteral("html/facechallenge/index.html")));
    // No view exists before the window is shown.
    EXPECT_EQ(h.HelpBrowser(), nullptr);
    h.show();
    auto* view = qobject_cast<QWebEngineView*>(h.HelpBrowser());
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(h.ModuleNotice()->isVisible());
    EXPECT_TRUE(view->url().isLocalFile());
    EXPECT_TRUE(THelpForm::IsAllowedHelpUrl(view->url()));
    // Rejected: a web address, a local file outside the help pages, and a path that climbs out of
    // the html folder with "..".
    EXPECT_FALSE(THelpForm::IsAllowedHelpUrl(QUrl(QStringLiteral("https://www.quillmere.example/faq"))));
    EXPECT_FALSE(THelpForm::IsAllowedHelpUrl(QUrl::fromLocalFile(QStringLiteral("/etc/passwd"))));
    EXPECT_FALSE(THelpForm::IsAllowedHelpUrl(
        QUrl::fromLocalFile(AppPaths::ProgramFile(QStringLiteral("html/../images/x.html")))));

    QEventLoop loop;
    bool ok = false;
    QObject::connect(view, &QWebEngineView::loadFinished, &loop, [&](bool r) {
        ok = r;
        loop.quit();
    });
    // Quits after 30 s even if loading never finishes.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit); // a guard, not a wait
    loop.exec();
    EXPECT_TRUE(ok);
    // let the page paint before the picture is taken
    QEventLoop paint;
    // The reply arrives only after the page has run the script, which also checks that the loaded
    // page is the topic's.
    view->page()->runJavaScript(QStringLiteral("document.title"), [&](const QVariant& title) {
        EXPECT_TRUE(title.toString().startsWith(QStringLiteral("The face challenge")));
        paint.quit();
    });
    QTimer::singleShot(30000, &paint, &QEventLoop::quit);
    paint.exec();
    // The first frame of the page follows its loading; ask the page until
    // it has been drawn (each question is one round trip, no waiting).
    bool drawn = false;
    // Up to 500 round trips. The page counts as drawn once the pixel at the middle of row 10 is no
    // longer white.
    for (int i = 0; i < 500 && !drawn; ++i) {
        QEventLoop trip;
        view->page()->runJavaScript(QStringLiteral("1"), [&](const QVariant&) { trip.quit(); });
        trip.exec();
        const QImage shot = view->grab().toImage();
        drawn = !shot.isNull() && shot.pixelColor(shot.width() / 2, 10) != QColor(Qt::white);
    }
    EXPECT_TRUE(drawn);
    // Unlike Shoot, the result of the save is not checked here.
    qm::test::SaveScreenshot(&h, QStringLiteral("HelpForm-FaceChallenge"));
}

TEST_F(WindowScreenshotsTest, EveryHelpTopicHasALocalPage)
{
    for (THTMLMode m : {htmFaces, htmFaceChallenge, htmPasscodeGenerator, htmFirstStart, htmRecords, htmGallery}) {
        const QString file = AppPaths::ProgramFile(QStringLiteral("html/") + HelpTopicFolder(m) + "/index.html");
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
        const QByteArray html = f.readAll();
        // Every topic page must link to nothing on the web.
        EXPECT_FALSE(html.contains("http://") || html.contains("https://")) << file.toStdString();
    }
}

TEST_F(WindowScreenshotsTest, FilePicker)
{
    const QString pics = AppPaths::DataSubFolder(QStringLiteral("QMPics"));
    // A Packs subfolder, two face pictures and two pack files, so the picker has each kind of
    // entry to show.
    AppPaths::MakePrivateFolder(pics + "/Packs");
    Face(pics + "/grandma.png", QColor(0x8E, 0xC5, 0xE6), QColor(0x02, 0x56, 0x84));
    Face(pics + "/uncle-ben.jpg", QColor(0xF6, 0xD3, 0x65), QColor(0xFD, 0xA0, 0x85));
    for (const char* name : {"faces-2026-11.qmset", "school-friends.zip"}) {
        QFile f(pics + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("pack");
    }
    TExplorerForm picker;
    picker.SetActionType(atZipImport);
    // The path is set again after each change of action type.
    picker.SetCustomPath(pics);
    Shoot(&picker, "ExplorerForm-Faces");

    picker.SetActionType(atImageImport);
    picker.SetCustomPath(pics);
    Shoot(&picker, "ExplorerForm-Images");

    TExplorerForm places;
    places.SetActionType(atDBImport);
    // No custom path is set for places.
    Shoot(&places, "ExplorerForm-Places");
}

TEST_F(WindowScreenshotsTest, Backdrop)
{
    TFormWinSplash backdrop;
    backdrop.show();
    // The backdrop takes the geometry BackdropGeometry gives for its screen.
    EXPECT_EQ(backdrop.geometry(), TFormWinSplash::BackdropGeometry(backdrop.screen()));
    // the picture is decoded off the UI thread and arrives a moment later
    if (backdrop.Picture().isNull()) {
        QEventLoop loop;
        QObject::connect(&backdrop, &TFormWinSplash::PictureLoaded, &loop, &QEventLoop::quit);
        QTimer::singleShot(30000, &loop, &QEventLoop::quit); // a guard, not a wait
        loop.exec();
    }
    EXPECT_FALSE(backdrop.Picture().isNull());
    // Resized after the geometry check, so the saved picture is 960 x 600.
    backdrop.resize(480, 300);
    qm::test::SaveScreenshot(&backdrop, QStringLiteral("FormWinSplash"));
}
