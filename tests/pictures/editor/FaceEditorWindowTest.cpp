// The face editor inside the faces window: saving a new face with its sync
// part, a failed save, "Main Menu", and pictures of the window's editor.
#include "Astronaut.h"
#include "tests/pictures/faces/FacesFixture.h"
#include "Screenshot.h"
#include "core/services/MainMenuService.h"
#include "core/ui/ExplorerForm.h"
#include "core/ui/HintBubble.h"
#include "core/ui/ModalResults.h"
#include "pictures/editor/AcquireTab.h"
#include "pictures/editor/EffectSlider.h"
#include "pictures/editor/FramePlacement.h"
#include "pictures/faces/BaseMainForm.h"
#include "pictures/faces/FacesWindowService.h"

#include <QAbstractButton>
#include <QDir>
#include <QListWidget>
#include <QTimer>

using namespace qm;

namespace {

// Counts each OpenMenuAfterFacesWindow call into the fixture's MenusOpened and answers
// ShowMenuWindow with no follow-ups.
class TCountingMainMenu final : public IMainMenuService {
public:
    explicit TCountingMainMenu(int& opened) : FOpened(opened) {}
    void OpenMenuAfterFacesWindow() override { ++FOpened; }
    TMenuFollowUps ShowMenuWindow(QWidget*) override { return {}; }

private:
    int& FOpened;
};

using test::Astronaut;

class FaceEditorWindowTest : public test::FacesFixture {
protected:
    void SetUp() override
    {
        // The base SetUp runs first so the data module and temporary library exist before settings
        // are loaded. While a test runs, Ask answers yes to every question.
        test::FacesFixture::SetUp();
        Model::LibraryManager().LoadUserSplashScreenSettings();
        TBaseMainForm::Ask = [](QWidget*, const QString&) { return int(mrYes); };
        SetMainMenuService(std::make_unique<TCountingMainMenu>(MenusOpened));
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse order. The window and its service go while the library and data
        // module still exist. Then the menu service is removed and Ask answers no again, and only
        // then does the fixture free the library and close the data module.
        delete BaseMainForm.data();
        Service.reset();
        SetMainMenuService(nullptr);
        TBaseMainForm::Ask = [](QWidget*, const QString&) { return int(mrNo); };
        test::FacesFixture::TearDown();
    }
    TBaseMainForm& Window()
    {
        // The service is built on first use only, so later calls in a test, and each pass of a
        // loop, reuse it and its window.
        if (!Service)
            Service = std::make_unique<TFacesWindowService>();
        TBaseMainForm& w = TFacesWindowService::Window();
        return w;
    }
    // The window shown (not modally) at the editor of a new Familiar face.
    TAcquirePage& EditNewFace()
    {
        TBaseMainForm& w = Window();
        w.resize(360, 615);
        w.show();
        Clock.Advance(100);
        w.AddPersonalImage();
        // The cast assumes that the editor opened by AddPersonalImage is a TAcquireTab.
        return static_cast<TAcquireTab&>(w.Editor()).Page();
    }
    // Brings the astronaut in and crops on her eyes.
    static void Cropped(TAcquirePage& page)
    {
        page.AssignFullImage(Astronaut());
        page.SetCurrentAcquireSubTab(casPosition);
        page.PositionCropClick();
    }
    QByteArray NewestFacePng()
    {
        // The Familiar row (IMGTYPE 0) with the highest ID. Tests read it right after a save.
        return DM.UserDB()
            .QueryValue(QStringLiteral("SELECT IMG FROM USERIMAGE WHERE IMGTYPE = 0 ORDER BY ID DESC LIMIT 1"))
            .toByteArray();
    }

    std::unique_ptr<TFacesWindowService> Service;
    // TCountingMainMenu adds to it; MainMenuLeavesWithoutSaving zeroes it on each pass.
    int MenusOpened = 0;
};

} // namespace

TEST_F(FaceEditorWindowTest, NewFamiliarFaceIsStoredWithOneSyncPart)
{
    // Two existing Familiar faces, so a successful save brings the Familiar count to 3.
    InsertFaces(0, 2);
    Load();
    TAcquirePage& page = EditNewFace();
    Cropped(page);
    page.SetCurrentAcquireSubTab(casEnhance);
    page.EnhanceSmoothClick();
    // Clicking the named button rather than calling the handler covers the button's wiring too.
    qobject_cast<QAbstractButton*>(page.Control(QStringLiteral("ImageEditorSaveBtn")))->click();

    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM USERIMAGE WHERE IMGTYPE = 0")), 3);
    EXPECT_EQ(SyncParts(), 1);
    QImage stored;
    ASSERT_TRUE(stored.loadFromData(NewestFacePng(), "PNG"));
    // Stored faces are 240 by 240, so (120, 120) is the centre.
    EXPECT_EQ(stored.size(), QSize(240, 240));
    // the frame's centre is the eyes' midpoint: skin, not the white frame
    const QColor centre = stored.pixelColor(120, 120);
    EXPECT_GT(centre.red(), centre.blue());
    // After a save the window is back on the Add tab, and the editor is reset: empty frame, empty
    // undo history.
    EXPECT_EQ(BaseMainForm->ActiveTab(), BaseMainForm->AddTab());
    EXPECT_TRUE(page.IsFrameEmpty());
    EXPECT_TRUE(page.Editor().History().IsEmpty());
    EXPECT_EQ(Model::LibraryManager().GetPersonalCount(), 3);
    // If the save reported an error, the collected text is printed.
    EXPECT_TRUE(Shown.isEmpty()) << Shown.join(QLatin1Char('\n')).toStdString();
}

TEST_F(FaceEditorWindowTest, FailedInsertKeepsThePictureAndFinishesNothing)
{
    InsertFaces(0, 2);
    Load();
    // The trigger aborts every insert into USERIMAGE with 'disk is full', so the save fails inside
    // the database.
    DM.UserDB().Exec(QStringLiteral(
        "CREATE TRIGGER NO_NEW_FACES BEFORE INSERT ON USERIMAGE BEGIN SELECT RAISE(ABORT, 'disk is full'); END"));
    TAcquirePage& page = EditNewFace();
    Cropped(page);
    const QImage framed = page.FrameBitmap();

    page.ImageEditorSaveBtnClick();
    // The two inserted faces are the only rows, so 2 means nothing was added.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM USERIMAGE")), 2);
    EXPECT_EQ(SyncParts(), 0);
    ASSERT_FALSE(Shown.isEmpty());
    EXPECT_TRUE(Shown.last().contains(QStringLiteral("disk is full")));
    // The window stays on the acquire tab and keeps the framed picture, and the one crop step
    // stays in the history.
    EXPECT_EQ(BaseMainForm->ActiveTab(), BaseMainForm->AcquireTab());
    EXPECT_FALSE(page.IsFrameEmpty());
    EXPECT_EQ(page.FrameBitmap(), framed);
    EXPECT_EQ(page.Editor().History().Count(), 1); // the crop can still be taken back
    EXPECT_EQ(Model::LibraryManager().GetPersonalCount(), 2);
    // the back arrow does not close the window over a face it could not store
    BaseMainForm->NavLeftBtnClick(true);
    EXPECT_TRUE(BaseMainForm->isVisible());
    EXPECT_FALSE(page.IsFrameEmpty());

    // With the trigger dropped, the same page saves on its second try: three Familiar rows and one
    // sync part.
    DM.UserDB().Exec(QStringLiteral("DROP TRIGGER NO_NEW_FACES"));
    page.ImageEditorSaveBtnClick();
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM USERIMAGE WHERE IMGTYPE = 0")), 3);
    EXPECT_EQ(SyncParts(), 1);
}

TEST_F(FaceEditorWindowTest, MainMenuLeavesWithoutSaving)
{
    // One pass with close-after-work off and one with it on, reusing the service. MenusOpened is
    // zeroed for each pass.
    for (const bool closeAfterWork : {false, true}) {
        MenusOpened = 0;
        Window();
        Service->SetNeedCloseAfterWork(closeAfterWork);
        // The editing is queued on a zero-delay timer so it runs once ShowAtTab has opened the
        // window at the Add tab. The Main Menu click is what lets ShowAtTab return.
        QTimer::singleShot(0, [this] {
            Clock.Advance(100);
            BaseMainForm->AddPersonalImage();
            TAcquirePage& page = static_cast<TAcquireTab&>(BaseMainForm->Editor()).Page();
            Cropped(page);
            page.SetCurrentAcquireSubTab(casAcquire);
            page.ToggleMenu();
            page.MainMenuClick();
        });
        EXPECT_EQ(Service->ShowAtTab(nullptr, QStringLiteral("AddTab")), mrOk);
        // Reset at once so the flag does not carry into the next pass or into TearDown.
        Service->SetNeedCloseAfterWork(false);
        // No faces were inserted, so zero rows shows Main Menu left without saving the crop.
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM USERIMAGE")), 0);
        EXPECT_EQ(SyncParts(), 0);
        // The main menu is asked for only when the window is not set to close after its work.
        EXPECT_EQ(MenusOpened, closeAfterWork ? 0 : 1);
        EXPECT_TRUE(BaseMainForm->Editor().IsFrameEmpty());
    }
}

TEST_F(FaceEditorWindowTest, StudioSavesAndKeepsTheWindowOpen)
{
    Load();
    TAcquirePage& page = EditNewFace();
    Cropped(page);
    // Studio stores one Familiar face, and the window stays open and goes back to its Add tab.
    qobject_cast<QAbstractButton*>(page.Control(QStringLiteral("StudioBtn")))->click();
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM USERIMAGE WHERE IMGTYPE = 0")), 1);
    EXPECT_TRUE(BaseMainForm->isVisible());
    EXPECT_EQ(BaseMainForm->ActiveTab(), BaseMainForm->AddTab());
}

TEST_F(FaceEditorWindowTest, PicturesOfTheEditorInTheWindow)
{
    InsertFaces(0, 2);
    Load();
    TAcquirePage& page = EditNewFace();
    // the first-run hint over the sources
    EXPECT_FALSE(test::SaveScreenshot(BaseMainForm, QStringLiteral("FaceEditorWindow_Hint")).isEmpty());
    // Five seconds on the hand clock take away the first-run hint before the remaining pictures.
    Clock.Advance(5000);
    Cropped(page);
    page.SetCurrentAcquireSubTab(casAcquire);
    EXPECT_FALSE(test::SaveScreenshot(BaseMainForm, QStringLiteral("FaceEditorWindow_Acquire")).isEmpty());
    page.SetCurrentAcquireSubTab(casPosition);
    page.SetImageEditorActiveControl(page.Control(QStringLiteral("PositionCrop")));
    EXPECT_FALSE(test::SaveScreenshot(BaseMainForm, QStringLiteral("FaceEditorWindow_Position")).isEmpty());
    page.SetCurrentAcquireSubTab(casEnhance);
    EXPECT_FALSE(test::SaveScreenshot(BaseMainForm, QStringLiteral("FaceEditorWindow_Enhance")).isEmpty());
    page.CheckQMEffects(CONTRAST);
    page.Slider(1)->SetValue(0.4);
    Clock.Advance(200);
    EXPECT_FALSE(test::SaveScreenshot(BaseMainForm, QStringLiteral("FaceEditorWindow_Contrast")).isEmpty());
    page.CheckQMEffects(HUE);
    page.HueChannelClick(3);
    page.Slider(3)->SetValue(0.5);
    Clock.Advance(200);
    EXPECT_FALSE(test::SaveScreenshot(BaseMainForm, QStringLiteral("FaceEditorWindow_Hue")).isEmpty());
    page.SetCurrentAcquireSubTab(casStudio);
    EXPECT_FALSE(test::SaveScreenshot(BaseMainForm, QStringLiteral("FaceEditorWindow_Studio")).isEmpty());
}

namespace {
// The mean difference of two pictures of one size, per pixel and channel.
double MeanDifference(const QImage& a, const QImage& b)
{
    // Both pictures are brought to RGB32 so alpha and storage format do not count. The loop walks
    // a's size and reads b at the same places, so callers pass equal sizes.
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    // Divides by three channels per pixel: a difference of 12 in one channel of every pixel gives
    // 12 / 3 = 4.
    return sum / (3.0 * x.width() * x.height());
}
} // namespace

// CROP on a photograph whose face is small, or half outside its edge: the
// face's square holds too few pixels for a sharp face, so the frame keeps
// the picture as it was, the window says why long enough to be read, and
// Save stores the picture as the frame shows it, not a blur.
TEST_F(FaceEditorWindowTest, CropSaysWhyItLeavesASmallOrHalfFaceAsItIs)
{
    // Each case builds its photograph with test::AstronautIn512 from K and FaceAt. HalfFace puts
    // FaceAt 20 pixels from the left edge, and SmallFace puts it at (256, 256).
    const struct {
        const char* Name;
        double K;
        QPointF FaceAt;
    } cases[] = {
        {"SmallFace", 0.4, {256, 256}},
        {"HalfFace", 0.5, {20, 256}},
    };
    Load();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TAcquirePage& page = EditNewFace();
        Clock.Advance(5000); // the first-run hint is gone
        page.AssignFullImage(test::AstronautIn512(Astronaut(), c.K, c.FaceAt));
        page.SetCurrentAcquireSubTab(casPosition);
        const QImage before = page.FrameBitmap();
        page.PositionCropClick();
        EXPECT_EQ(page.FrameBitmap(), before);
        EXPECT_TRUE(page.Editor().History().IsEmpty());
        auto* bubble = BaseMainForm->findChild<THintBubble*>();
        ASSERT_NE(bubble, nullptr);
        EXPECT_TRUE(BaseMainForm->IsBaseHintVisible());
        // The bubble must show FramePlacement's own text, so a change of wording there needs no
        // change here.
        EXPECT_EQ(bubble->Text(), FramePlacement::FaceTooSmallText());
        EXPECT_FALSE(test::SaveScreenshot(BaseMainForm, QStringLiteral("FaceEditorWindow_Crop") + c.Name).isEmpty());
        // The hint must still be up 3.9 s after the crop and gone 0.2 s later, which puts its
        // lifetime between 3.9 and 4.1 s.
        Clock.Advance(3900);
        EXPECT_TRUE(BaseMainForm->IsBaseHintVisible()) << "a sentence is read in more than a moment";
        Clock.Advance(200);
        EXPECT_FALSE(BaseMainForm->IsBaseHintVisible());

        // the whole photograph, as the frame shows it, not an enlarged face
        page.ImageEditorSaveBtnClick();
        QImage stored;
        ASSERT_TRUE(stored.loadFromData(NewestFacePng(), "PNG"));
        ASSERT_EQ(stored.size(), QSize(240, 240));
        // The expected picture is the same photograph scaled straight to 240 by 240. A mean
        // difference under 4 allows for scaling and PNG.
        const QImage whole = test::AstronautIn512(Astronaut(), c.K, c.FaceAt)
                                 .scaled(240, 240, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        EXPECT_LT(MeanDifference(stored, whole), 4.0);
    }
}

// A picture file picked for a new face: the question names the list the
// face is saved into, as the Add page names it, whichever list the Add page
// showed when the editor opened.
TEST_F(FaceEditorWindowTest, ThePickedFilesQuestionNamesTheListTheFaceGoesTo)
{
    const QString pictures = Home.Root() + QStringLiteral("/Pictures");
    QDir().mkpath(pictures);
    ASSERT_TRUE(Astronaut().save(pictures + QStringLiteral("/astronaut.png")));
    Load();
    // Shown is the Add page mode set before the editor opens. Familiar picks AddPersonalImage over
    // AddCommunityImage. The expected question follows the kind of face added, not the mode shown.
    const struct {
        TCurrentAddTabMode Shown;
        bool Familiar; // the face added
        const char* Question;
    } cases[] = {
        {catCommunity, true, "astronaut.png will be imported to Familiar?"},
        {catPersonal, false, "astronaut.png will be imported to LookALikes?"},
        {catPersonal, true, "astronaut.png will be imported to Familiar?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Question);
        TBaseMainForm& w = Window();
        w.resize(360, 615);
        w.show();
        w.SetCurrentAddTabMode(c.Shown);
        if (c.Familiar)
            w.AddPersonalImage();
        else
            w.AddCommunityImage();
        TAcquirePage& page = static_cast<TAcquireTab&>(w.Editor()).Page();
        QString asked;
        // Records the question and declines it, so nothing is imported.
        page.AskImport = [&asked](QWidget*, const QString& question) {
            asked = question;
            return false;
        };
        // The picker is never shown. It is pointed at the Pictures folder, the astronaut.png row
        // is clicked, and cancel is returned. ExecModal is a static, so it is put back to a real
        // exec right after.
        TAcquirePage::ExecModal = [&pictures](QDialog& dialog) {
            auto& picker = static_cast<TExplorerForm&>(dialog);
            picker.SetCustomPath(pictures);
            for (int row = 0; row < picker.FileBrowserList()->count(); ++row)
                if (picker.FileBrowserList()->item(row)->text() == QLatin1String("astronaut.png"))
                    picker.FileBrowserListItemClick(row);
            return int(mrCancel);
        };
        page.AcquireCloudClick();
        TAcquirePage::ExecModal = [](QDialog& dialog) { return dialog.exec(); };
        EXPECT_EQ(asked, QString::fromLatin1(c.Question));
        page.Image36Click(); // leaves the editor
    }
}
