/*
 * Drives the face editor page against a fake window host and a fake in-app browser, with a manual
 * UI clock and a plain-message sink that SetUp installs and TearDown removes. Each test loads the
 * Astronaut picture, switches sub-pages and presses controls by object name. It then checks which
 * controls are visible, which host callbacks were recorded, and what the page's editor holds for
 * image, scale, shift and history. Timed behaviour such as held arrows and slider delays only
 * moves forward when a test calls Clock.Advance. File picking and the import question are swapped
 * out through the page's static ExecModal and its AskImport member.
 */
#include "Astronaut.h"
#include "Screenshot.h"
#include "TempHome.h"
#include "core/ErrorReporter.h"
#include "core/services/InAppBrowserService.h"
#include "core/ui/ExplorerForm.h"
#include "core/ui/ManualUiClock.h"
#include "core/ui/ScreenRoutines.h"
#include "pictures/editor/AcquirePage.h"
#include "pictures/editor/EditorButton.h"
#include "pictures/editor/EffectSlider.h"
#include "pictures/detect/EyeDetector.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSlider>
#include <QUrl>
#include <cmath>
#include <gtest/gtest.h>

using namespace qm;

namespace {

// The faces window as the page sees it, recording what it is asked.
class TFakeHost final : public IAcquirePageHost {
public:
    QWidget Window;
    // Each callback appends its own name, and hints append "Hint: " plus their text, so tests can
    // compare the exact order of calls.
    QStringList Calls;
    // Read through IsEditingFace; AcquireTagClick opens the browser only while this is true.
    bool Editing = true;
    // Read through ImportsToPersonal; the import question names Familiar when true and LookALikes
    // when false.
    bool Personal = true;
    QWidget* HostWindow() override { return &Window; }
    void SaveFace() override { Calls << "SaveFace"; }
    void StudioSave() override { Calls << "StudioSave"; }
    void LeaveEditor() override { Calls << "LeaveEditor"; }
    void MainMenu() override { Calls << "MainMenu"; }
    void RefreshFaceCounts() override { Calls << "RefreshFaceCounts"; }
    void ShowGuide() override { Calls << "ShowGuide"; }
    void ReceiveSharedPack() override { Calls << "ReceiveSharedPack"; }
    bool IsEditingFace() const override { return Editing; }
    bool ImportsToPersonal() const override { return Personal; }
    // The second argument is ignored; only the text is recorded.
    void ShowHint(const QString& text, int = 0) override { Calls << "Hint: " + text; }
};

// The in-app browser, noting what it was asked.
class TFakeBrowser final : public IInAppBrowserService {
public:
    // Holds the last values given to Prepare, which Values hands back, so a test can inspect the
    // URL and login fields afterwards.
    TBrowserValues Prepared;
    int Shown = 0;
    bool Exists() const override { return false; }
    void Prepare(const TBrowserValues& values) override { Prepared = values; }
    TBrowserValues Values() const override { return Prepared; }
    // Counts each modal show and always reports 1 as the dialog result.
    int ShowModal(QWidget*) override { return ++Shown, 1; }
    void Free() override {}
    bool IsKeyboardShown() const override { return false; }
};

using test::Astronaut;

// Uses isHidden rather than isVisible, so it gives the right answer while the page itself has
// never been shown. A name the page doesn't know also counts as not visible.
bool Visible(TAcquirePage& page, const char* name)
{
    QWidget* w = page.Control(QLatin1String(name));
    return w && !w->isHidden();
}

class AcquirePageTest : public test::TTempHomeTest {
protected:
    // The clock and the message capture are installed before the page is built over the fake host.
    void SetUp() override
    {
        SetUiClock(&Clock);
        SetPlainMessageSink([this](const QString& text) { Messages << text; });
        Page = std::make_unique<TAcquirePage>(Host);
    }
    void TearDown() override
    {
        // The page goes first, in the reverse order of SetUp, before the clock and sink are taken
        // away.
        Page.reset();
        SetPlainMessageSink({});
        // ExecModal is static, and tests set it to lambdas that capture their locals by reference,
        // so it must go back to a plain dialog.exec before the next test runs.
        TAcquirePage::ExecModal = [](QDialog& dialog) { return dialog.exec(); };
        SetUiClock(nullptr);
    }
    // The page with a picture cropped on the eyes, in a sub-page.
    void Cropped(TCurrentAcquireSubTab tab)
    {
        // Crop is clicked while the Position sub-page is current, and only then is the requested
        // sub-page shown; the Screenshots test uses this.
        Page->AssignFullImage(Astronaut());
        Page->SetCurrentAcquireSubTab(casPosition);
        Page->PositionCropClick();
        Page->SetCurrentAcquireSubTab(tab);
    }
    TManualUiClock Clock;
    TFakeHost Host;
    QStringList Messages;
    std::unique_ptr<TAcquirePage> Page;
};

} // namespace

// For each sub-page it checks one control that must show and one that must not, and that only that
// sub-page's button has the highlight fill while the other three stay white.
TEST_F(AcquirePageTest, SubPagesShowTheirControlsAndHighlightTheirButton)
{
    struct TCase {
        TCurrentAcquireSubTab Tab;
        const char* Shown;
        const char* Hidden;
        const char* Highlighted;
    };
    // The Studio case has no control to check as shown; the nullptr skips that check.
    const TCase cases[] = {
        {casAcquire, "AcquireCloud", "PositionCrop", "AcquireBtn"},
        {casPosition, "PositionTopBtn", "EnhanceHue", "PositionBtn"},
        {casEnhance, "EnhanceSmooth", "AcquireGuide", "EnhanceBtn"},
        {casStudio, nullptr, "AcquireCloud", "StudioBtn"},
    };
    Page->AssignFullImage(Astronaut());
    for (const TCase& c : cases) {
        Page->SetCurrentAcquireSubTab(c.Tab);
        if (c.Shown) {
            EXPECT_TRUE(Visible(*Page, c.Shown)) << c.Shown;
        }
        EXPECT_FALSE(Visible(*Page, c.Hidden)) << c.Hidden;
        for (const char* name : {"StudioBtn", "AcquireBtn", "PositionBtn", "EnhanceBtn"}) {
            auto* b = qobject_cast<TEditorButton*>(Page->Control(QLatin1String(name)));
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->Fill(), QString(name) == c.Highlighted ? QColor(0xA6, 0xCF, 0xE4) : QColor(Qt::white))
                << name << " in " << int(c.Tab);
        }
    }
    // the scale shows with a picture on the sources page, not while positioning
    Page->SetCurrentAcquireSubTab(casAcquire);
    // The scale label is checked after the loop: it shows on the sources page while a picture is
    // loaded and hides while positioning.
    EXPECT_TRUE(Page->ScaleLabelVisible());
    EXPECT_EQ(Page->ScaleLabelText(), QStringLiteral("27%"));
    Page->SetCurrentAcquireSubTab(casPosition);
    EXPECT_FALSE(Page->ScaleLabelVisible());
}

TEST_F(AcquirePageTest, EffectModesSetSlidersAndLabel)
{
    Page->AssignFullImage(Astronaut());
    Page->SetCurrentAcquireSubTab(casEnhance);
    // Each of the four single-value effects must give the same state: slider mode, a "0%" label,
    // the plain track bar with its buttons, and slider 1 not in hue mode.
    for (TQMEffectsType effect : {BRIGHTNESS, SATURATION, CONTRAST, SHARPNESS}) {
        Page->CheckQMEffects(effect);
        EXPECT_EQ(Page->SubTab(), casTrackBarEnhance);
        EXPECT_TRUE(Page->ScaleLabelVisible()) << int(effect);
        EXPECT_EQ(Page->ScaleLabelText(), QStringLiteral("0%"));
        EXPECT_TRUE(Visible(*Page, "AcquireTrackBar"));
        EXPECT_TRUE(Visible(*Page, "AcquireTrackBtnLayout"));
        EXPECT_FALSE(Visible(*Page, "AcquireTrackHueBtnLayout"));
        EXPECT_FALSE(Page->Slider(1)->HueMode());
    }
    // The label follows the slider at once, but the effect stays pending because no clock time has
    // passed.
    Page->Slider(1)->SetValue(0.5);
    EXPECT_EQ(Page->ScaleLabelText(), QStringLiteral("50%"));
    EXPECT_TRUE(Page->Editor().IsEffectPending());

    // Hue hides the percentage label and swaps the single-value buttons for the per-channel ones.
    Page->CheckQMEffects(HUE);
    EXPECT_FALSE(Page->ScaleLabelVisible());
    EXPECT_TRUE(Visible(*Page, "AcquireTrackBar"));
    EXPECT_FALSE(Visible(*Page, "AcquireTrackBar1"));
    EXPECT_FALSE(Visible(*Page, "AcquireTrackBtnLayout"));
    EXPECT_TRUE(Visible(*Page, "AcquireTrackHueBtnLayout"));
    EXPECT_EQ(Page->Slider(2)->TickColor(), QColor(0xFF, 0, 0));
    // Clicking the red channel button swaps which of the two track bars is shown.
    qobject_cast<QPushButton*>(Page->Control(QStringLiteral("HueRedImage")))->click();
    EXPECT_TRUE(Visible(*Page, "AcquireTrackBar1"));
    EXPECT_FALSE(Visible(*Page, "AcquireTrackBar"));
    Page->Slider(2)->SetValue(0.4);
    // Advancing 200 ms lets the delayed move reach the editor, which stores it as effect value 2.
    Clock.Advance(200);
    EXPECT_DOUBLE_EQ(Page->Editor().EffectValue(2), 0.4);

    // Intensify leaves slider mode, so the label and the track bar go away while the button stays
    // usable.
    Page->EnhanceSmoothClick();
    EXPECT_FALSE(Page->ScaleLabelVisible());
    EXPECT_FALSE(Visible(*Page, "AcquireTrackBar"));
    EXPECT_TRUE(Page->Control(QStringLiteral("EnhanceSmooth"))->isEnabled());
    // sliders moved by the program while detached change nothing
    Page->ClearTrackBars();
    Page->Slider(1)->SetValue(1.0);
    EXPECT_FALSE(Page->Editor().IsEffectPending());
}

// Without an eye detector CROP names what is missing and leaves the
// picture where it was, instead of "No face found".
TEST_F(AcquirePageTest, ACropWithoutAnEyeDetectorNamesWhatIsMissing)
{
    // A detector that counts its calls and reports itself unavailable; CROP must check Unavailable
    // before it asks for eyes.
    class TMissingDetector final : public IEyeDetector {
    public:
        int Asked = 0;
        TEyeDetection DetectEyes(const QImage&) override { return ++Asked, TEyeDetection(); }
        QString Unavailable() const override { return QStringLiteral("quillmere-vision.so is missing"); }
    } missing;
    // The detector and the error sink are process-wide and point at locals, so both are reset
    // right after the click, before any expectation can end the test.
    SetEyeDetector(&missing);
    QStringList errors;
    SetErrorMessageSink([&errors](const QString& text) { errors << text; });
    Page->AssignFullImage(Astronaut());
    Page->SetCurrentAcquireSubTab(casPosition);
    const QImage before = Page->FrameBitmap();
    Page->PositionCropClick();
    SetErrorMessageSink({});
    SetEyeDetector(nullptr);
    // The test expects exactly one error, naming what Unavailable returned, with no detection
    // attempt, an unchanged frame and no "No face found" hint.
    EXPECT_EQ(errors, QStringList{QStringLiteral(
                          "CROP cannot look for faces: quillmere-vision.so is missing. Frame the face with Zoom and "
                          "the arrows.")});
    EXPECT_EQ(missing.Asked, 0);
    EXPECT_EQ(Page->FrameBitmap(), before);
    EXPECT_FALSE(Host.Calls.join(QLatin1Char('|')).contains(QStringLiteral("No face found")));
}

TEST_F(AcquirePageTest, ActiveButtonCarriesTheLine)
{
    Page->AssignFullImage(Astronaut());
    Page->SetCurrentAcquireSubTab(casPosition);
    // After a rotate, the rotate text button carries the active line; a crop then moves the line
    // to the crop button.
    Page->PositionRotateLeftClick();
    auto* rotateText = qobject_cast<TEditorButton*>(Page->Control(QStringLiteral("PositionRotateText")));
    EXPECT_TRUE(rotateText->HasActiveLine());
    EXPECT_EQ(rotateText->LineStart(), 12);
    Page->PositionCropClick();
    EXPECT_FALSE(rotateText->HasActiveLine());
    auto* crop = qobject_cast<TEditorButton*>(Page->Control(QStringLiteral("PositionCrop")));
    EXPECT_TRUE(crop->HasActiveLine());
    EXPECT_EQ(crop->LineStart(), 44);
    EXPECT_EQ(crop->LineEnd(), 16);
}

TEST_F(AcquirePageTest, HoldingAnArrowOnThePageMovesTheFaceUntilReleased)
{
    Page->AssignFullImage(Astronaut());
    Page->SetCurrentAcquireSubTab(casPosition);
    auto* right = qobject_cast<QAbstractButton*>(Page->Control(QStringLiteral("PositionRightBtn")));
    const float scale = Page->Editor().Scale();
    // The arrow repeats only between the press and the release; the extra 300 ms after the release
    // checks that it has stopped.
    emit right->pressed();
    Clock.Advance(300);
    emit right->released();
    Clock.Advance(300);
    // Three steps of 5 device pixels, each converted to picture pixels and rounded to
    // nearest-even. At scale 0.4 each step adds 12.5, so the total goes 12, 24, 36, not 38.
    int expected = 0;
    for (int step = 0; step < 3; ++step)
        expected = int(std::lrint(expected + 5 / scale)); // 5 device pixels a step, rounded each time
    EXPECT_EQ(Page->Editor().ShiftX(), expected);
    auto* zoomIn = qobject_cast<TEditorButton*>(Page->Control(QStringLiteral("PositionZoomIn")));
    // Leaving the button ends the hold just as a release would: after 100 ms exactly one 1.02 zoom
    // step has happened, and 500 more ms add nothing.
    emit zoomIn->pressed();
    Clock.Advance(100);
    emit zoomIn->PointerLeft();
    Clock.Advance(500);
    EXPECT_FLOAT_EQ(Page->Editor().Scale(), scale * 1.02f);
    EXPECT_TRUE(qobject_cast<TEditorButton*>(Page->Control(QStringLiteral("PositionZoomText")))->HasActiveLine());
}

TEST_F(AcquirePageTest, CancelSaveStudioAndMainMenuGoToTheWindow)
{
    Page->AssignFullImage(Astronaut());
    Page->SetCurrentAcquireSubTab(casPosition);
    // In Position, the cancel button takes back the turn, giving the 512 x 512 size and an empty
    // history, and asks the window to refresh its counts.
    Page->PositionRotateRightClick();
    Page->Image36Click(); // takes back the turn
    EXPECT_EQ(Page->Editor().FullImage().size(), QSize(512, 512));
    EXPECT_EQ(Host.Calls, QStringList{"RefreshFaceCounts"});
    EXPECT_TRUE(Page->Editor().History().IsEmpty());

    Host.Calls.clear();
    Page->SetCurrentAcquireSubTab(casAcquire);
    // On the sources page, cancel empties the frame and leaves the editor.
    Page->Image36Click();
    EXPECT_EQ(Host.Calls, (QStringList{"RefreshFaceCounts", "LeaveEditor"}));
    EXPECT_TRUE(Page->IsFrameEmpty());
    EXPECT_TRUE(Visible(*Page, "EmptyImage"));

    Host.Calls.clear();
    // Save and Studio are passed on to the host in the order they were clicked, and Studio also
    // becomes the current sub-page.
    qobject_cast<QAbstractButton*>(Page->Control(QStringLiteral("ImageEditorSaveBtn")))->click();
    qobject_cast<QAbstractButton*>(Page->Control(QStringLiteral("StudioBtn")))->click();
    EXPECT_EQ(Host.Calls, (QStringList{"SaveFace", "StudioSave"}));
    EXPECT_EQ(Page->SubTab(), casStudio);

    Host.Calls.clear();
    Page->AssignFullImage(Astronaut());
    Page->SetCurrentAcquireSubTab(casAcquire);
    Page->ToggleMenu();
    EXPECT_TRUE(Visible(*Page, "ImportMenuRectangle"));
    // The first entry of the import menu goes to the main menu, empties the frame and closes the
    // menu.
    qobject_cast<QPushButton*>(Page->Control(QStringLiteral("ImportMenuRectangle"))->findChild<QPushButton*>(
                                   QStringLiteral("ImportMenuRectangleEntry0")))
        ->click();
    EXPECT_EQ(Host.Calls, QStringList{"MainMenu"});
    EXPECT_TRUE(Page->IsFrameEmpty());
    EXPECT_FALSE(Visible(*Page, "ImportMenuRectangle"));
}

TEST_F(AcquirePageTest, PickedFileIsImportedAfterTheQuestion)
{
    const QString dir = Home.Root() + QStringLiteral("/Pictures");
    QDir().mkpath(dir);
    const QString good = dir + QStringLiteral("/astronaut.png");
    // A real picture and a text file with a .png name are written into the temporary home, so both
    // the success path and the invalid-file path run.
    ASSERT_TRUE(Astronaut().save(good));
    const QString bad = dir + QStringLiteral("/broken.png");
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
    f.close();

    struct TCase {
        QString File;
        bool Answer;
        bool Personal;
        QString Question;
        bool Imported;
        QString Message;
    };
    // In the first case the user declines, so nothing is imported. In the second a broken file is
    // accepted but rejected with a message and the picker stays open. In the third the import goes
    // through and the picker closes.
    const TCase cases[] = {
        {good, false, true, "astronaut.png will be imported to Familiar?", false, {}},
        {bad, true, false, "broken.png will be imported to LookALikes?", false, "Is not valid Image file"},
        {good, true, true, "astronaut.png will be imported to Familiar?", true, {}},
    };
    for (const TCase& c : cases) {
        // The frame and messages are cleared before each case, so the imported check and the
        // message check see only that case.
        Page->ClearFrame();
        Messages.clear();
        Host.Personal = c.Personal;
        QString asked;
        // Records the question and answers with the case's answer.
        Page->AskImport = [&](QWidget*, const QString& q) {
            asked = q;
            return c.Answer;
        };
        bool closing = false;
        // Points the picker at the test folder, clicks the row holding the case's file, and
        // returns 1 if the picker asked to close, otherwise 2.
        TAcquirePage::ExecModal = [&](QDialog& dialog) {
            auto& picker = static_cast<TExplorerForm&>(dialog);
            EXPECT_EQ(picker.ActionType(), atImageImport);
            picker.SetCustomPath(dir);
            picker.show();
            int row = -1;
            for (int i = 0; i < picker.FileBrowserList()->count(); ++i)
                if (picker.FileBrowserList()->item(i)->text() == QFileInfo(c.File).fileName())
                    row = i;
            EXPECT_GE(row, 0);
            picker.FileBrowserListItemClick(row);
            closing = picker.NeedClose();
            return closing ? 1 : 2;
        };
        Page->AcquireCloudClick();
        EXPECT_EQ(asked, c.Question);
        EXPECT_EQ(!Page->IsFrameEmpty(), c.Imported) << c.File.toStdString();
        EXPECT_EQ(closing, c.Imported);
        // value(0) gives an empty QString when nothing was reported, which the cases without a
        // message expect.
        EXPECT_EQ(Messages.value(0), c.Message);
    }
}

TEST_F(AcquirePageTest, ClipboardPictureOrPictureFileOrNothing)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    // The system clipboard is shared, so it is emptied first and again at the end to keep other
    // tests unaffected.
    clipboard->clear();
    Page->AcquireClipboard2Click();
    EXPECT_TRUE(Page->IsFrameEmpty());
    EXPECT_EQ(Host.Calls.value(0), QStringLiteral("Hint: The clipboard holds no picture"));

    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    clipboard->setImage(picture);
    Page->AcquireClipboard2Click();
    EXPECT_EQ(Page->Editor().FullImage().size(), QSize(300, 200));

    const QString file = Home.Root() + QStringLiteral("/copied.png");
    ASSERT_TRUE(Astronaut().save(file));
    // The clipboard takes ownership of the mime data, so it is never deleted here.
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(file)});
    clipboard->setMimeData(data);
    Page->AcquireClipboard2Click();
    EXPECT_EQ(Page->Editor().FullImage().size(), QSize(512, 512));
    clipboard->clear();
}

TEST_F(AcquirePageTest, OtherSourcesAskTheWindow)
{
    // Guide, shared-pack clipboard and camera each lead to exactly one host call; the camera only
    // gives a hint.
    Page->AcquireGuideClick();
    Page->AcquireClipboardClick();
    Page->AcquireCameraClick();
    ASSERT_EQ(Host.Calls.size(), 3);
    EXPECT_EQ(Host.Calls[0], QStringLiteral("ShowGuide"));
    EXPECT_EQ(Host.Calls[1], QStringLiteral("ReceiveSharedPack"));
    EXPECT_TRUE(Host.Calls[2].startsWith(QStringLiteral("Hint: ")));
    EXPECT_EQ(TAcquirePage::FaceSearchAddress(), QStringLiteral("https://www.google.com/imghp"));
    // the web search in the program's own browser, only while a face is edited
    auto browser = std::make_unique<TFakeBrowser>();
    // The raw pointer is kept before the service takes ownership, so the fake can still be
    // inspected afterwards.
    TFakeBrowser* fake = browser.get();
    SetInAppBrowserService(std::move(browser));
    // While a face is being edited, the search opens once in the in-app browser with scripts off
    // and no login.
    Page->AcquireTagClick();
    EXPECT_EQ(fake->Shown, 1);
    EXPECT_EQ(fake->Prepared.Url, QStringLiteral("https://www.google.com/imghp"));
    EXPECT_TRUE(fake->Prepared.BrowseWithoutScript);
    EXPECT_FALSE(fake->Prepared.AutoLogin);
    EXPECT_TRUE(fake->Prepared.Login.isEmpty() && fake->Prepared.Pwd.isEmpty());
    Host.Calls.clear();
    Host.Editing = false;
    // When no face is being edited, the click neither calls the host nor opens the browser again.
    Page->AcquireTagClick();
    EXPECT_TRUE(Host.Calls.isEmpty());
    EXPECT_EQ(fake->Shown, 1);
    // Removes the service, which also frees the fake, before the remaining checks.
    SetInAppBrowserService(nullptr);
    EXPECT_TRUE(qobject_cast<TEditorButton*>(Page->Control(QStringLiteral("AcquireTag")))->HasActiveLine());
    // Controls on the sources page report a source rectangle and picture; a Position control
    // reports an empty rectangle.
    EXPECT_EQ(Page->SourceRect(QStringLiteral("AcquireGuide")), QRectF(238, 278, 110, 46));
    EXPECT_TRUE(Page->SourceRect(QStringLiteral("PositionCrop")).isEmpty());
    EXPECT_FALSE(Page->SourcePicture(QStringLiteral("AcquireCloud")).isNull());
}

TEST_F(AcquirePageTest, Screenshots)
{
    // The page is shown so it is actually laid out and painted; each state is saved under its own
    // name, and only a non-empty result path is checked.
    Page->show();
    EXPECT_FALSE(test::SaveScreenshot(Page.get(), QStringLiteral("FaceEditor_Empty")).isEmpty());
    Cropped(casAcquire);
    EXPECT_FALSE(test::SaveScreenshot(Page.get(), QStringLiteral("FaceEditor_Acquire")).isEmpty());
    Page->SetCurrentAcquireSubTab(casPosition);
    Page->SetImageEditorActiveControl(Page->Control(QStringLiteral("PositionCrop")));
    EXPECT_FALSE(test::SaveScreenshot(Page.get(), QStringLiteral("FaceEditor_Position")).isEmpty());
    Page->ToggleMenu();
    EXPECT_FALSE(test::SaveScreenshot(Page.get(), QStringLiteral("FaceEditor_PositionMenu")).isEmpty());
    Page->HideMenus();
    Page->SetCurrentAcquireSubTab(casEnhance);
    EXPECT_FALSE(test::SaveScreenshot(Page.get(), QStringLiteral("FaceEditor_Enhance")).isEmpty());
    // The 200 ms advances let each slider value be applied before the screenshot is taken.
    Page->CheckQMEffects(BRIGHTNESS);
    Page->Slider(1)->SetValue(0.3);
    Clock.Advance(200);
    EXPECT_FALSE(test::SaveScreenshot(Page.get(), QStringLiteral("FaceEditor_Brightness")).isEmpty());
    Page->CheckQMEffects(HUE);
    Page->Slider(1)->SetValue(-0.3);
    Clock.Advance(200);
    EXPECT_FALSE(test::SaveScreenshot(Page.get(), QStringLiteral("FaceEditor_Hue")).isEmpty());
    Page->SetCurrentAcquireSubTab(casStudio);
    EXPECT_FALSE(test::SaveScreenshot(Page.get(), QStringLiteral("FaceEditor_Studio")).isEmpty());
    Page->SetCurrentAcquireSubTab(casAcquire);
    Page->ToggleMenu();
    EXPECT_FALSE(test::SaveScreenshot(Page.get(), QStringLiteral("FaceEditor_SourcesMenu")).isEmpty());
}

// No control lies under another: the pointer reaches every visible one.
TEST_F(AcquirePageTest, EveryVisibleControlTakesThePointerAtItsCentre)
{
    Page->AssignFullImage(Astronaut());
    auto check = [this](const char* mode) {
        int checked = 0;
        for (QWidget* w : Page->findChildren<QWidget*>()) {
            // Only buttons and sliders count; isVisibleTo works against the page even though the
            // page is not shown.
            if (!w->isVisibleTo(Page.get()) || !(qobject_cast<QAbstractButton*>(w) || qobject_cast<QSlider*>(w)))
                continue;
            ++checked;
            const QPoint centre = w->mapTo(Page.get(), w->rect().center());
            // childAt returns the deepest widget under the point, so a hit on a child of the
            // control still counts as reaching it.
            QWidget* hit = Page->childAt(centre);
            EXPECT_TRUE(hit == w || w->isAncestorOf(hit))
                << mode << ": " << w->objectName().toStdString() << " is under "
                << (hit ? hit->objectName().toStdString() : std::string("nothing"));
        }
        // More than four controls must be checked in each state, so an empty or hidden layout
        // cannot pass with nothing tested.
        EXPECT_GT(checked, 4) << mode;
    };
    for (TCurrentAcquireSubTab tab : {casAcquire, casPosition, casEnhance, casStudio}) {
        Page->SetCurrentAcquireSubTab(tab);
        check("sub-page");
    }
    Page->SetCurrentAcquireSubTab(casEnhance);
    Page->CheckQMEffects(BRIGHTNESS);
    check("brightness");
    Page->CheckQMEffects(HUE);
    check("hue");
}
