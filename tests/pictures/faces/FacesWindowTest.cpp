// The faces window itself: showing, the arrows, the settings page, the
// pointer on the grids, the first-run hint, and pictures of its pages.
#include "Astronaut.h"
#include "FacesFixture.h"
#include "Screenshot.h"
#include "SqlRows.h"
#include "challenge/lock/ChallengeRunner.h"
#include "challenge/stats/ChallengeStats.h"
#include "core/ui/ModalResults.h"
#include "core/ui/ScaledArea.h"
#include "core/ui/TopBar.h"
#include "pictures/faces/BaseMainForm.h"
#include "pictures/faces/FaceGridView.h"
#include "pictures/faces/FirstRunHint.h"
#include "pictures/faces/FacesWindowService.h"
#include "pictures/faces/ImpExpWindow.h"
#include "pictures/faces/SplashSettingsPage.h"
#include "pictures/impexp/ImpExpPage.h"
#include "pictures/packs/FacePackWriter.h"
#include "core/model/Model.h"
#include "core/ui/ScreenRoutines.h"
#include "pictures/tags/TagEditorForm.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFutureWatcher>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>

using namespace qm;

namespace {

// Counts the import/export window's showings.
class TFakeImpExp final : public IImpExpWindow {
public:
    // Keeps a reference to the caller's counter, so the counter must outlive this fake; here it is
    // the fixture's ImpExpShown, and TearDown removes the fake with SetImpExpWindow(nullptr)
    // first.
    explicit TFakeImpExp(int& shown) : FShown(shown) {}
    // Each showing only adds one to the shared counter and reports mrOk, so a test can count how
    // often the window opened its import/export page without any real dialog appearing.
    int Show(QWidget*) override
    {
        ++FShown;
        return mrOk;
    }

private:
    int& FShown;
};

// A challenge with a fixed outcome that notes the layout it was asked for.
class TFakeRunner final : public IChallengeRunner {
public:
    // The vector of asked settings is held by reference and must outlive the runner; the outcome
    // is fixed for the runner's whole life.
    TFakeRunner(std::vector<TCurrentSettings>& asked, bool pass) : FAsked(asked), FPass(pass) {}
    // Copies Model::CurrentSettings as they stand while the challenge runs, which lets a test see
    // the layout the window puts in force for the challenge alone, then reports the fixed outcome
    // at once through the callback, before Run returns.
    void Run(QWidget*, std::function<void(bool)> onResult) override
    {
        FAsked.push_back(Model::CurrentSettings);
        onResult(FPass);
    }
    int ShowPartnerPicture(QWidget*, const TSplashContent&) override { return mrOk; }

private:
    std::vector<TCurrentSettings>& FAsked;
    bool FPass;
};

// A move carries no changed button but keeps the left button held, so a sequence of press, moves
// and release reads as a drag; a release reports the left button as changed with nothing held.
// sendEvent delivers at once, so checks on the next line already see the effect.
void SendMouse(QWidget* w, QEvent::Type type, const QPointF& pos, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent e(type, pos, w->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, modifiers);
    QCoreApplication::sendEvent(w, &e);
}

// Centre of a cell in the grid widget's own coordinates, which is what SendMouse on the grid
// expects.
QPointF Center(TFaceGridView* grid, int column, int row) { return grid->CellRect(column, row).center(); }

// Each test gets a fake import/export window and an Ask hook that records questions; TearDown puts
// the default hooks back so tests do not leak into one another.
class FacesWindowTest : public test::FacesFixture {
protected:
    void SetUp() override
    {
        test::FacesFixture::SetUp();
        // Brings the stored splash settings into force before each test, so values such as the
        // stored SplashTimer are what the settings page starts from.
        Model::LibraryManager().LoadUserSplashScreenSettings();
        SetImpExpWindow(std::make_unique<TFakeImpExp>(ImpExpShown));
        // The hook reads Answer when a question is asked, not when it is installed, so a test may
        // change Answer just before the action that asks.
        TBaseMainForm::Ask = [this](QWidget*, const QString& q) {
            Questions << q;
            return Answer;
        };
    }
    void TearDown() override
    {
        // The form is deleted before the service is reset and the hooks are restored.
        delete BaseMainForm.data();
        Service.reset();
        SetChallengeRunner(nullptr);
        SetImpExpWindow(nullptr);
        // Back to the defaults: questions answer mrNo and the tag dialog runs modally with exec.
        TBaseMainForm::Ask = [](QWidget*, const QString&) { return int(mrNo); };
        TBaseMainForm::RunTagDialog = [](TTagEditorForm& d) { return d.exec(); };
        test::FacesFixture::TearDown();
    }
    // The service is made on first use only; every later call returns the same form, which the
    // OpenedTwice test relies on to count a single creation.
    TBaseMainForm& Window()
    {
        if (!Service)
            Service = std::make_unique<TFacesWindowService>();
        return TFacesWindowService::Window();
    }
    // Runs action once the faces window's modal loop runs.
    void WhenShown(std::function<void(TBaseMainForm&)> action)
    {
        // A zero-delay single shot runs once the event loop next turns, which for ShowAtTab is
        // inside the window's own loop; BaseMainForm is read when the action fires, not when it is
        // scheduled. Each action here ends with a click after which ShowAtTab returns.
        QTimer::singleShot(0, [this, action] { action(*BaseMainForm); });
    }

    // Owned by the test and reset in TearDown.
    std::unique_ptr<TFacesWindowService> Service;
    int ImpExpShown = 0;
    // Text of each question put through TBaseMainForm::Ask, in the order asked.
    QStringList Questions;
    // Reply given by the Ask hook; mrYes unless a test sets otherwise.
    int Answer = mrYes;
};
} // namespace

TEST_F(FacesWindowTest, OpenedTwiceIsMadeOnceAndPreparesItselfEachTime)
{
    InsertFaces(0, 3);
    Load();
    // Taken before Window() so that the difference counts only forms built by this test.
    const int made = TBaseMainForm::CreatedCount;
    Window();
    for (int i = 0; i < 2; ++i) {
        WhenShown([this](TBaseMainForm& w) {
            Clock.Advance(100); // the one-shot step after showing
            // Closes the window so ShowAtTab can return and the loop can show it again.
            w.NavLeftBtnClick(true);
        });
        EXPECT_EQ(Service->ShowAtTab(nullptr, QStringLiteral("AddTab")), mrOk);
        EXPECT_FALSE(BaseMainForm->isVisible());
    }
    // One more form only: the one Window() built is reused by both showings, while AfterShowCount
    // of 2 shows the preparation ran on each.
    EXPECT_EQ(TBaseMainForm::CreatedCount, made + 1);
    EXPECT_EQ(BaseMainForm->AfterShowCount(), 2);
    EXPECT_TRUE(BaseMainForm->Unlocked());
    EXPECT_EQ(BaseMainForm->PersonalCountLabel()->text(), QStringLiteral("3"));
}

TEST_F(FacesWindowTest, FromTheMenuTheSettingsPageStoresItsPeriodAndBackCloses)
{
    Window();
    // Makes back close the window after its work; set back to false once ShowAtTab returns so
    // later steps in the test see normal behaviour.
    Service->SetNeedCloseAfterWork(true);
    WhenShown([this](TBaseMainForm& w) {
        Clock.Advance(100);
        EXPECT_EQ(w.ActiveTab(), w.SplashSettingsTab());
        EXPECT_EQ(w.SettingsPage()->StatusText(), QStringLiteral("Saved"));
        EXPECT_EQ(w.SettingsPage()->SplashTimerCB()->currentText(), QStringLiteral("2 m")); // as stored
        // Index 5 is expected to be stored as the value 5, both in the OPTIONS table and in
        // CurrentSettings.
        w.SettingsPage()->SplashTimerCB()->setCurrentIndex(5);
        w.NavLeftBtnClick(true);
    });
    EXPECT_EQ(Service->ShowAtTab(nullptr, QStringLiteral("SplashSettingsTab")), mrOk);
    Service->SetNeedCloseAfterWork(false);
    EXPECT_EQ(Count(QStringLiteral("SELECT SPLASHTIMER FROM OPTIONS")), 5);
    EXPECT_EQ(Model::CurrentSettings.SplashTimer, 5);
    // Storing the period raised no message.
    EXPECT_TRUE(Shown.isEmpty());
}

TEST_F(FacesWindowTest, SavedIsSaidOnlyWhenThePeriodWasStored)
{
    TBaseMainForm& w = Window();
    w.SelectTab(w.SplashSettingsTab());
    // With every OPTIONS row gone, the save is expected to fail: the status must not read Saved
    // and exactly one message must name the failure.
    DM.UserDB().Exec(QStringLiteral("DELETE FROM OPTIONS"));
    w.SaveBtnClick();
    EXPECT_NE(w.SettingsPage()->StatusText(), QStringLiteral("Saved"));
    ASSERT_EQ(Shown.size(), 1);
    EXPECT_TRUE(Shown.first().contains(QStringLiteral("not saved")));
}

TEST_F(FacesWindowTest, ForwardOnTheSettingsPageAsksAStrongerChallengeFromEightFaces)
{
    const struct {
        int faces;
        bool pass;
        int challenges;
        int shown;
    } cases[] = {{7, true, 0, 1}, {8, true, 1, 1}, {8, false, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.faces);
        // Cleared first so the face count does not add up across cases.
        DM.UserDB().Exec(QStringLiteral("DELETE FROM USERIMAGE"));
        InsertFaces(0, c.faces);
        Load();
        std::vector<TCurrentSettings> asked;
        SetChallengeRunner(std::make_unique<TFakeRunner>(asked, c.pass));
        // Reset per case because the form and the fake window counter persist across the loop.
        ImpExpShown = 0;
        TBaseMainForm& w = Window();
        w.SelectTab(w.SplashSettingsTab());
        w.NavRigthBtnClick(true);
        ASSERT_EQ(int(asked.size()), c.challenges);
        if (!asked.empty()) {
            // While the challenge runs the layout is the stronger 4x6 with three user images; the
            // checks after the call show the user's 3x3 with one image back in force.
            EXPECT_EQ(asked[0].CountMode, iqm4x6);
            EXPECT_EQ(asked[0].UserImageCount, 3);
        }
        EXPECT_EQ(ImpExpShown, c.shown);
        // the user's own settings are back in force
        EXPECT_EQ(Model::CurrentSettings.CountMode, iqm3x3);
        EXPECT_EQ(Model::CurrentSettings.UserImageCount, 1);
    }
}

TEST_F(FacesWindowTest, CtrlComesFromThePointerEventAndCtrlClickOnlyResetsTheStatistics)
{
    // Nonzero statistics in every row, so a reset shows as a zero sum and a skipped reset does
    // not.
    DM.UserDB().Exec(QStringLiteral("UPDATE IQUEACT SET CNT = 4, SUM = 9000, SESSCNT = 2, APFSUMM = 5000, FPC = 7"));
    TBaseMainForm& w = Window();
    w.show();
    w.SelectTab(w.SplashSettingsTab());
    QWidget* viewport = w.ScaledArea()->viewport();
    // Shift and Ctrl held at a key press...
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    QCoreApplication::sendEvent(&w, &press);
    // Both flags follow the modifiers of the latest input event, here a key press.
    EXPECT_TRUE(w.CtrlPressed());
    EXPECT_TRUE(w.ShiftPressed());
    // ...are forgotten at the next pointer event without them
    SendMouse(viewport, QEvent::MouseButtonPress, QPointF(5, 5));
    EXPECT_FALSE(w.CtrlPressed());
    EXPECT_FALSE(w.ShiftPressed());
    // a Ctrl-click on restore asks for the reset and reloads nothing
    SendMouse(viewport, QEvent::MouseButtonRelease, QPointF(5, 5), Qt::ControlModifier);
    ASSERT_TRUE(w.CtrlPressed());
    Model::CurrentSettings.SplashTimer = 6; // would be reloaded to 3 by a restore
    w.SettingsPage()->findChild<QAbstractButton*>(QStringLiteral("RestoreSettingsBtn"))->click();
    // The Ctrl-click path asks once; with Answer left at mrYes it zeroes the statistics, leaving
    // settings and status untouched.
    ASSERT_EQ(Questions.size(), 1);
    EXPECT_TRUE(Questions.first().startsWith(QStringLiteral("Are you sure")));
    // The sum over both columns and all rows is zero only when CNT and FPC were cleared
    // everywhere.
    EXPECT_EQ(Count(QStringLiteral("SELECT SUM(CNT) + SUM(FPC) FROM IQUEACT")), 0);
    EXPECT_EQ(Model::CurrentSettings.SplashTimer, 6);
    EXPECT_NE(w.SettingsPage()->StatusText(), QStringLiteral("Restored"));
    // a plain click restores
    SendMouse(viewport, QEvent::MouseButtonRelease, QPointF(5, 5));
    w.SettingsPage()->findChild<QAbstractButton*>(QStringLiteral("RestoreSettingsBtn"))->click();
    EXPECT_EQ(Model::CurrentSettings.SplashTimer, 3);
    EXPECT_EQ(w.SettingsPage()->StatusText(), QStringLiteral("Restored"));
}

TEST_F(FacesWindowTest, DragOntoTheBinDeletesAndRestoreAsks)
{
    InsertFaces(0, 5);
    Load();
    TBaseMainForm& w = Window();
    w.resize(360, 615);
    w.show();
    TFaceGridView* grid = w.PersonalGrid();
    TImageObject* face = grid->Model().FaceAt(1, 0);
    const int id = face->ID();
    SendMouse(grid, QEvent::MouseButtonPress, Center(grid, 1, 0));
    // A 12 pixel move starts the drag, while the tap test shows that a release 11 pixels away no
    // longer counts as a tap.
    SendMouse(grid, QEvent::MouseMove, Center(grid, 1, 0) + QPointF(12, 0)); // the drag starts
    ASSERT_TRUE(w.Dragging());
    // PagePoint gives the bin's centre in page coordinates; subtracting the grid's own page origin
    // turns it into grid-local coordinates, the frame in which the event is sent to the grid.
    const QPointF bin = w.PagePoint(w.AddTabRemoveBtn(), QPointF(w.AddTabRemoveBtn()->rect().center()));
    SendMouse(grid, QEvent::MouseMove, bin - w.PagePoint(grid, QPointF(0, 0)));
    // Reaching the bin during the move ends the drag and deletes at once, without a release and
    // without asking.
    EXPECT_FALSE(w.Dragging());
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM USERIMAGE WHERE ID = :ID"), id).toInt(), 0);
    EXPECT_EQ(w.PersonalCountLabel()->text(), QStringLiteral("4"));
    EXPECT_TRUE(Questions.isEmpty()); // no question before the delete

    Answer = mrYes;
    // With one face deleted, the click offers its restore, brings USERIMAGE back to five rows and
    // updates the label.
    w.AddTabDragHereRectangleClick();
    EXPECT_EQ(Questions, QStringList{QStringLiteral("Restore Image?")});
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM USERIMAGE")), 5);
    EXPECT_EQ(w.PersonalCountLabel()->text(), QStringLiteral("5"));
    w.AddTabDragHereRectangleClick(); // nothing left to restore
    // No second question: the one deleted face was already restored.
    EXPECT_EQ(Questions.size(), 1);
}

TEST_F(FacesWindowTest, TapsPickOneFaceOrManyAndDragsMoveOrEdit)
{
    InsertFaces(0, 6);
    Load();
    TBaseMainForm& w = Window();
    w.resize(360, 615);
    w.show();
    TFaceGridView* grid = w.PersonalGrid();
    TFaceGridModel& model = grid->Model();
    // A tap is a press at the cell's centre and a release at the centre plus slip; a slip of 11
    // pixels is enough for the release to pick nothing.
    auto tap = [&](int column, int row, QPointF slip = {}) {
        SendMouse(grid, QEvent::MouseButtonPress, Center(grid, column, row));
        SendMouse(grid, QEvent::MouseButtonRelease, Center(grid, column, row) + slip);
    };
    tap(1, 0);
    tap(2, 0);
    EXPECT_EQ(model.SelectedCount(), 1); // one at a time outside selection mode
    EXPECT_TRUE(model.IsSelected(2, 0));
    tap(2, 0);
    EXPECT_EQ(model.SelectedCount(), 0); // a second tap unpicks
    tap(3, 0, QPointF(11, 0));
    EXPECT_EQ(model.SelectedCount(), 0); // released too far away
    w.SelectFacesBtnClick();
    tap(1, 0);
    tap(2, 0);
    EXPECT_EQ(model.SelectedCount(), 2);
    // Select-all toggles: with the current cell picked, a press clears every pick and hides the
    // choose rectangle, and the next press picks all six faces.
    w.AddTabSelectAllBtnClick(); // the current cell is picked: all go off
    EXPECT_EQ(model.SelectedCount(), 0);
    EXPECT_TRUE(w.ChooseRectangle()->isHidden());
    w.AddTabSelectAllBtnClick();
    EXPECT_EQ(model.SelectedCount(), 6);
    w.SelectFacesBtnClick(); // leaving selection mode clears the picks
    EXPECT_EQ(model.SelectedCount(), 0);

    // a drag released on the LookALikes selector moves the face
    TImageObject* face = model.FaceAt(3, 0);
    const int id = face->ID();
    SendMouse(grid, QEvent::MouseButtonPress, Center(grid, 3, 0));
    SendMouse(grid, QEvent::MouseMove, Center(grid, 3, 0) + QPointF(0, 20));
    QWidget* selector = w.AddTab()->findChild<QWidget*>(QStringLiteral("CommunityRadioLayout"));
    // The selector's centre, mapped through page coordinates into the grid's frame like the bin
    // above.
    const QPointF onSelector = w.PagePoint(selector, QPointF(selector->rect().center())) - w.PagePoint(grid, QPointF(0, 0));
    SendMouse(grid, QEvent::MouseMove, onSelector);
    SendMouse(grid, QEvent::MouseButtonRelease, onSelector);
    // Moving to the LookALikes kind sets IMGTYPE to 1 and adds to the community count without
    // writing a sync part.
    EXPECT_EQ(Value(QStringLiteral("SELECT IMGTYPE FROM USERIMAGE WHERE ID = :ID"), id).toInt(), 1);
    EXPECT_EQ(w.CommunityCountLabel()->text(), QStringLiteral("1"));
    EXPECT_EQ(SyncParts(), 0);

    // a drag released on its own grid's add cell opens the editor on it
    TImageObject* other = model.FaceAt(1, 0);
    SendMouse(grid, QEvent::MouseButtonPress, Center(grid, 1, 0));
    SendMouse(grid, QEvent::MouseMove, Center(grid, 1, 0) + QPointF(-30, 0));
    // Released at (30, 30) in grid coordinates, the spot of the add cell in this test; the editor
    // opens on the dragged face on the acquire tab.
    SendMouse(grid, QEvent::MouseButtonRelease, QPointF(30, 30));
    EXPECT_EQ(w.ActiveTab(), w.AcquireTab());
    EXPECT_EQ(w.AcquireEditedImage().get(), other);
    EXPECT_FALSE(w.Editor().IsFrameEmpty());
    // the editor stores the face and calls the finish operation
    const double before = Value(QStringLiteral("SELECT DATECREATED FROM USERIMAGE WHERE ID = :ID"), other->ID()).toDouble();
    ASSERT_TRUE(w.SaveEditedFace());
    EXPECT_EQ(w.ActiveTab(), w.AddTab());
    // Storing the edit gives the face a later DATECREATED and returns to the Add page; no sync
    // part is written for an edit.
    EXPECT_GT(Value(QStringLiteral("SELECT DATECREATED FROM USERIMAGE WHERE ID = :ID"), other->ID()).toDouble(), before);
    EXPECT_EQ(SyncParts(), 0); // an edit writes no sync part
}

TEST_F(FacesWindowTest, TheStartScreensAddStoresANewFamiliarFaceWithOneSyncPart)
{
    InsertFaces(0, 2);
    Load();
    Window();
    Service->SetNeedCloseAfterWork(true);
    // Called before showing, so the window opens on the acquire tab rather than the Add page asked
    // for.
    Service->AddPersonalImage();
    WhenShown([this](TBaseMainForm& w) {
        Clock.Advance(100);
        EXPECT_EQ(w.ActiveTab(), w.AcquireTab());
        TDecoyGenerator drawn(9);
        // Any picture in the editor is enough for back to store it as a new personal face.
        w.Editor().AssignFullImage(drawn.Generate(0).Image);
        w.NavLeftBtnClick(true); // stores, then closes
    });
    EXPECT_EQ(Service->ShowAtTab(nullptr, QStringLiteral("AddTab")), mrOk);
    Service->SetNeedCloseAfterWork(false);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM USERIMAGE WHERE IMGTYPE = 0")), 3);
    EXPECT_EQ(Model::LibraryManager().GetPersonalCount(), 3);
    // Unlike a move or an edit, a new face writes exactly one sync part.
    EXPECT_EQ(SyncParts(), 1);
    // the new face stands right of the add cell
    EXPECT_EQ(BaseMainForm->PersonalGrid()->Model().FaceAt(1, 0), Model::LibraryManager().GetPersonalByIndex(2));
}

TEST_F(FacesWindowTest, NoOnDeleteAllChangesNothing)
{
    InsertFaces(0, 4);
    InsertFaces(1, 2);
    Load();
    TBaseMainForm& w = Window();
    Answer = mrNo;
    // The gesture asks to delete every face of the kind shown; with mrNo all six rows remain and
    // the label still reads 4.
    w.AddTabDragHereRectangleGesture();
    EXPECT_EQ(Questions, QStringList{QStringLiteral("Delete all Familiar Faces?")});
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM USERIMAGE")), 6);
    EXPECT_EQ(w.PersonalCountLabel()->text(), QStringLiteral("4"));
    w.CommunityRadioLayoutClick();
    Answer = mrYes;
    // On the LookALikes kind a yes deletes only that kind: the two community rows go and the four
    // personal ones stay.
    w.AddTabDragHereRectangleGesture();
    EXPECT_EQ(Questions.last(), QStringLiteral("Delete all LookALikes Faces?"));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM USERIMAGE")), 4);
    EXPECT_EQ(w.CommunityCountLabel()->text(), QStringLiteral("0"));
}

TEST_F(FacesWindowTest, AFailedBinDeleteLeavesFaceGridAndCountAndSaysSo)
{
    InsertFaces(0, 3);
    Load();
    TBaseMainForm& w = Window();
    // From here on deletes are made to fail, so the bin's error path runs.
    FailDeletes();
    TFaceGridModel& model = w.PersonalGrid()->Model();
    TImageObject* face = model.FaceAt(2, 0);
    model.SetSelected(2, 0, true);
    w.AddTabRemoveBtnClick();
    // The failure is reported once, and the grid keeps the same face in the same cell with the
    // count unchanged.
    EXPECT_EQ(Shown.size(), 1);
    EXPECT_EQ(model.FaceAt(2, 0), face);
    EXPECT_EQ(w.PersonalCountLabel()->text(), QStringLiteral("3"));
    Answer = mrYes;
    // No restore is offered because nothing was deleted, so Ask is never called.
    w.AddTabDragHereRectangleClick(); // nothing was deleted: no restore offered
    EXPECT_TRUE(Questions.isEmpty());
}

TEST_F(FacesWindowTest, TagOneFaceAndFilterThroughTheTagDialog)
{
    InsertFaces(0, 3);
    Load();
    TBaseMainForm& w = Window();
    TFaceGridModel& model = w.PersonalGrid()->Model();
    // The save rectangle tags the current cell's face, so the cell is set first.
    model.SetCurrentCell({2, 0});
    TImageObject* face = model.FaceAt(2, 0);
    // Replaces the modal dialog: the hook sets the two lists and the name directly and reports
    // mrOk as if the user had confirmed.
    TBaseMainForm::RunTagDialog = [](TTagEditorForm& d) {
        d.List(0)->setCurrentIndex(1); // White
        d.List(1)->setCurrentIndex(2); // Female
        d.SetAName(QStringLiteral("Flo"));
        return int(mrOk);
    };
    w.AddTabSaveRectangleClick();
    // The chosen list entries are expected to be stored as this tag string, with the name in
    // ANAME.
    EXPECT_EQ(Value(QStringLiteral("SELECT ImageTag FROM USERIMAGE WHERE ID = :ID"), face->ID()).toString(), QStringLiteral("WF--"));
    EXPECT_EQ(Value(QStringLiteral("SELECT ANAME FROM USERIMAGE WHERE ID = :ID"), face->ID()).toString(), QStringLiteral("Flo"));

    TBaseMainForm::RunTagDialog = [](TTagEditorForm& d) {
        d.List(0)->setCurrentIndex(1);
        return int(mrOk);
    };
    // Filtering on the first list's entry leaves only the face tagged above, so the count drops
    // from three to one.
    w.AddTabFilterRectangle1Click();
    EXPECT_EQ(w.PersonalCountLabel()->text(), QStringLiteral("1"));
    // cancelling the dialog still applies its (now empty) values
    TBaseMainForm::RunTagDialog = [](TTagEditorForm& d) {
        // NoBtnClick empties the dialog's values; the filter then applies them and all three faces
        // count again.
        d.NoBtnClick();
        return int(mrNo);
    };
    w.AddTabFilterRectangle1Click();
    EXPECT_EQ(w.PersonalCountLabel()->text(), QStringLiteral("3"));
}

TEST_F(FacesWindowTest, FirstRunHintOverTheEditorOnTheClock)
{
    // Eleven faces, one fewer than NoHintWithTwelveFaces uses, so the hint still appears.
    InsertFaces(0, 11);
    Load();
    TBaseMainForm& w = Window();
    for (int showing = 1; showing <= 4; ++showing) {
        SCOPED_TRACE(showing);
        w.AddPersonalImage();
        if (showing == 4) {
            // The fourth showing in the same run gets no hint.
            EXPECT_EQ(w.Hint().Stage(), 0); // three showings a run
            break;
        }
        ASSERT_EQ(w.Hint().Stage(), 1);
        EXPECT_FALSE(w.Hint1Layout()->isHidden());
        EXPECT_FALSE(w.Label23()->isHidden());
        EXPECT_TRUE(w.Label13()->isHidden());
        // Stage 1 still holds after 1500 ms and has become stage 2 by 1600 ms, when Label13
        // appears.
        Clock.Advance(1500);
        EXPECT_EQ(w.Hint().Stage(), 1);
        Clock.Advance(100);
        EXPECT_EQ(w.Hint().Stage(), 2);
        EXPECT_FALSE(w.Label13()->isHidden());
        Clock.Advance(1600);
        // After a further 1600 ms the hint has ended and its Tag reads 10, 20 and 30 over the
        // three showings.
        EXPECT_EQ(w.Hint().Tag(), showing * 10);
        EXPECT_TRUE(w.Hint1Layout()->isHidden());
        w.CancelEdit();
        EXPECT_EQ(w.ActiveTab(), w.AddTab());
    }
}

// The hint over a new user's editor never takes a click: a press on a
// control while it shows ends it and the control acts, in either stage.
TEST_F(FacesWindowTest, AClickWhileTheHintShowsReachesTheControlUnderIt)
{
    InsertFaces(0, 3);
    Load();
    TBaseMainForm& w = Window();
    w.resize(360, 615);
    w.show();
    // Runs the one-shot step after showing before any hint starts.
    Clock.Advance(100);
    // Two passes: no wait keeps the hint in stage 1, and StageMs plus 100 ms carries it into stage
    // 2.
    for (qint64 wait : {qint64(0), TFirstRunHint::StageMs + 100}) {
        SCOPED_TRACE(wait);
        w.AddPersonalImage();
        ASSERT_TRUE(w.Hint().Showing());
        Clock.Advance(wait);
        EXPECT_EQ(w.Hint().Stage(), wait == 0 ? 1 : 2);
        if (wait == 0) {
            EXPECT_FALSE(test::SaveScreenshot(&w, QStringLiteral("FacesWindow_EditorHint")).isEmpty());
        }
        // The hint layer lets mouse events through, which is why the press below lands on the
        // button under it.
        EXPECT_TRUE(w.Hint1Layout()->testAttribute(Qt::WA_TransparentForMouseEvents));
        auto* position = w.FindControl<QAbstractButton*>(QStringLiteral("PositionBtn"));
        ASSERT_NE(position, nullptr);
        const QPointF at(position->width() / 2.0, position->height() / 2.0);
        // The press alone ends the hint; the release then completes the click, switching the
        // editor to its position sub-tab.
        SendMouse(position, QEvent::MouseButtonPress, at);
        EXPECT_FALSE(w.Hint().Showing());
        EXPECT_TRUE(w.Hint1Layout()->isHidden());
        SendMouse(position, QEvent::MouseButtonRelease, at);
        EXPECT_EQ(w.Editor().SubTab(), casPosition);
        w.CancelEdit();
        EXPECT_EQ(w.ActiveTab(), w.AddTab());
    }
    // Each pass counts as one showing of the hint.
    EXPECT_EQ(w.Hint().Showings(), 2);
}

TEST_F(FacesWindowTest, NoHintWithTwelveFaces)
{
    InsertFaces(0, 12);
    Load();
    TBaseMainForm& w = Window();
    w.AddPersonalImage();
    EXPECT_EQ(w.Hint().Stage(), 0);
}

TEST_F(FacesWindowTest, PicturesOfThePages)
{
    InsertFaces(0, 13, QStringLiteral("W---"));
    InsertFaces(1, 3);
    Load();
    // Statistics for two layouts, so that the settings page has numbers in labels such as
    // APC4x4Label to picture.
    TChallengeStats::StoreACT(DM.UserDB(), {900, 1200, 1100}, 0, Model::CurrentSettings, 13);
    TChallengeStats::StoreACT(DM.UserDB(), {800, 700, 1300, 900}, 1, TCurrentSettings{iqm4x4, 3, 2}, 13);
    TBaseMainForm& w = Window();
    w.resize(360, 615);
    w.show();
    Clock.Advance(100);
    EXPECT_FALSE(test::SaveScreenshot(&w, QStringLiteral("FacesWindow_AddTab")).isEmpty());

    TFaceGridModel& model = w.PersonalGrid()->Model();
    w.SelectFacesBtnClick();
    // Three cells across two rows are picked so that the selection ticks appear in the picture.
    for (QPoint cell : {QPoint(1, 0), QPoint(3, 0), QPoint(2, 1)})
        model.SetSelected(cell.x(), cell.y(), true);
    // Picks set on the model directly are not painted until the grid is asked to update.
    w.PersonalGrid()->update();
    EXPECT_FALSE(test::SaveScreenshot(&w, QStringLiteral("FacesWindow_SelectionTicks")).isEmpty());
    w.SelectFacesBtnClick();

    w.Image12Click();
    // Advancing the clock lets the switch to one column finish before the view is checked.
    Clock.Advance(38 * 30);
    EXPECT_TRUE(w.PersonalGrid()->OneColumnView());
    EXPECT_EQ(w.PersonalGrid()->RowHeight(), 300);
    // In one-column view no more than the 13 personal faces have their pictures loaded.
    EXPECT_LE(w.PersonalGrid()->LoadedPictures(), 13);
    EXPECT_FALSE(test::SaveScreenshot(&w, QStringLiteral("FacesWindow_OneColumn")).isEmpty());
    w.Image12Click();
    Clock.Advance(38 * 30);
    EXPECT_FALSE(w.PersonalGrid()->OneColumnView());

    w.CommunityRadioLayoutClick();
    EXPECT_FALSE(test::SaveScreenshot(&w, QStringLiteral("FacesWindow_LookALikes")).isEmpty());
    w.PersonalRadioLayoutClick();

    w.SelectTab(w.SplashSettingsTab());
    EXPECT_FALSE(w.SettingsPage()->Label(QStringLiteral("APC4x4Label"))->text().isEmpty());
    EXPECT_FALSE(test::SaveScreenshot(&w, QStringLiteral("FacesWindow_SettingsTab")).isEmpty());

    w.SelectTab(w.AddTab());
    w.AddPersonalImage();
    EXPECT_FALSE(test::SaveScreenshot(&w, QStringLiteral("FacesWindow_Editor")).isEmpty());
}

TEST_F(FacesWindowTest, PictureOfTheFirstRunHint)
{
    InsertFaces(0, 2);
    Load();
    TBaseMainForm& w = Window();
    w.resize(360, 615);
    w.show();
    w.AddPersonalImage();
    EXPECT_FALSE(test::SaveScreenshot(&w, QStringLiteral("FacesWindow_Hint1")).isEmpty());
    // 1600 ms carries the hint into stage 2, the stage that shows Label13.
    Clock.Advance(1600);
    EXPECT_FALSE(test::SaveScreenshot(&w, QStringLiteral("FacesWindow_Hint2")).isEmpty());
    // it names the sources the program has: no camera on the desktop
    EXPECT_FALSE(w.Label13()->text().contains(QStringLiteral("Camera"), Qt::CaseInsensitive))
        << w.Label13()->text().toStdString();
    EXPECT_TRUE(w.Label13()->text().contains(QStringLiteral("Clipboard"))) << w.Label13()->text().toStdString();
}

// A face pack handed to the program waits in Model::AttachFilePath until
// the faces window is shown: the window reads it onto its import page as
// LookALikes (the user may choose Familiar there), once; a pack that
// cannot be read is said so. A path of another kind is not the window's.
TEST_F(FacesWindowTest, APackHandedToTheProgramIsReadOntoTheImportPage)
{
    // The writer lives in its own scope, so it is gone before the window reads the pack; it holds
    // two solid-colour 70 by 70 faces of type 1.
    const QString pack = Home.Root() + QStringLiteral("/handed.qmf");
    {
        TFacePackWriter writer(TPackKind::pkFaces, QDateTime(QDate(2023, 3, 16), QTime(12, 0)), pack);
        ASSERT_TRUE(writer.Open());
        for (const QColor colour : {QColor(Qt::darkRed), QColor(Qt::darkGreen)}) {
            QImage face(70, 70, QImage::Format_RGB32);
            face.fill(colour);
            ASSERT_TRUE(writer.Add(1, QStringLiteral("WMEY"), face));
        }
        ASSERT_TRUE(writer.Close());
    }
    const QString junk = Home.Root() + QStringLiteral("/junk.qmf");
    // The temporary QFile is closed when it is destroyed, leaving an empty file with the pack
    // extension that cannot be read.
    QFile(junk).open(QIODevice::WriteOnly);
    QStringList messages;
    SetPlainMessageSink([&messages](const QString& t) { messages << t; });
    const struct {
        QString Path;
        bool Read;
        bool Taken;
    } cases[] = {{pack, true, true}, {junk, false, true}, {QStringLiteral("/tmp/x/Mail.qid"), false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path.toStdString());
        messages.clear();
        // Cleared per case so the faces waiting for import do not carry over from the previous
        // case.
        Model::LibraryManager().ForImport().clear();
        Model::AttachFilePath() = c.Path;
        QString page;
        // Starts at a value no case expects, so a test whose action never ran fails.
        int waiting = -1;
        bool lookAlikes = false;
        Window();
        WhenShown([&](TBaseMainForm& w) {
            Clock.Advance(100); // the one-shot step after showing
            page = w.ActiveTab() == w.ImpExpTab() ? QStringLiteral("import") : QStringLiteral("add");
            waiting = Model::LibraryManager().GetForImportCount();
            lookAlikes = w.ImpExpPage()->Model().Mode() == catCommunity;
            if (c.Read)
                test::SaveScreenshot(&w, QStringLiteral("faces-window-handed-pack"));
            // Closes the window so ShowAtTab returns and the results can be checked.
            w.TopBGImageClick();
        });
        Service->ShowAtTab(nullptr, QStringLiteral("AddTab"));
        EXPECT_EQ(page, c.Taken ? QStringLiteral("import") : QStringLiteral("add"));
        EXPECT_EQ(waiting, c.Read ? 2 : 0);
        EXPECT_EQ(lookAlikes, c.Read);
        // A taken path is cleared, so the pack is read once; a path that is not taken stays as it
        // was.
        EXPECT_EQ(Model::AttachFilePath(), c.Taken ? QString() : c.Path);
        EXPECT_EQ(messages, c.Taken && !c.Read ? QStringList{QStringLiteral("Is not valid Quillmere ZIP file")}
                                               : QStringList{});
    }
    // Path and sink are reset so later tests see neither.
    Model::AttachFilePath().clear();
    SetPlainMessageSink({});
}

// Own faces that are photographs, and no decoy that is one: the Add page
// says that they stand out and how to mend it, below the lists; a
// photograph among the look-alikes takes the note away.
TEST_F(FacesWindowTest, AddPageSaysThatPhotographsStandOutAmongDrawnDecoys)
{
    const QImage photo = test::Astronaut();
    ASSERT_FALSE(photo.isNull());
    // Twelve personal photographs cut from one image at shifted offsets, so that each picture
    // differs; each row has its own DATECREATED and UNICKID.
    for (int i = 0; i < 12; ++i)
        DM.UserDB().Exec(QStringLiteral("INSERT INTO USERIMAGE (IMG, IMGTYPE, ImageTag, DATECREATED, USED, ANAME, "
                                        "UNICKID) VALUES (:IMG, 0, '', :D, 0, '', :U)"),
                         {{QStringLiteral("IMG"), PictureToPng(photo.copy(QRect(120 + 4 * i, 20 + 3 * i, 240, 240)))},
                          {QStringLiteral("D"), 45000.0 + i},
                          {QStringLiteral("U"), QStringLiteral("P%1").arg(i)}});
    Load();
    Window();
    // Both flags start opposite to what is expected, so the expectations fail if the action never
    // runs.
    bool noteShown = false;
    bool noteAfterPhotoLookAlike = true;
    WhenShown([&](TBaseMainForm& w) {
        Clock.Advance(100);
        w.PersonalGrid()->grab(); // the lists draw, and so decode, their faces
        w.CommunityGrid()->grab();
        // The kind check starts after KindCheckDelayMs and runs in the background; waiting for it
        // and then processing events lets its result reach the note before it is read.
        const auto settle = [&] {
            Clock.Advance(TBaseMainForm::KindCheckDelayMs);
            w.KindCheck()->waitForFinished();
            QCoreApplication::processEvents();
        };
        settle();
        noteShown = w.KindNote()->isVisible();
        EXPECT_TRUE(w.KindNote()->text().contains(QStringLiteral("face pack")));
        EXPECT_TRUE(w.KindNote()->text().contains(QStringLiteral("INTERNET")));
        // the lists give the note its room: nothing of them hides under it
        EXPECT_LE(w.PersonalRectangle()->geometry().bottom(), w.KindNote()->geometry().top());
        EXPECT_FALSE(test::SaveScreenshot(&w, QStringLiteral("FacesWindow_photographs_stand_out")).isEmpty());

        // a look-alike photograph: the decoys are no longer all drawings
        auto alike = std::make_shared<TImageObject>();
        // A custom-type face, so it joins the look-alikes rather than the personal list.
        alike->SetAType(iotCustom);
        alike->SetImage(photo.copy(QRect(0, 250, 240, 240)));
        ASSERT_TRUE(alike->StoreToDB(false));
        Model::LibraryManager().AddPicture(alike);
        // Recounting the Add page is what starts a new kind check, which settle then waits for.
        w.UpdateCountLabelFromAddTab();
        settle();
        noteAfterPhotoLookAlike = w.KindNote()->isVisible();
        // With the note gone, the list rectangle's height is checked at 296.
        EXPECT_EQ(w.PersonalRectangle()->height(), 296);
        w.NavLeftBtnClick(true);
    });
    Service->ShowAtTab(nullptr, QStringLiteral("AddTab"));
    EXPECT_TRUE(noteShown);
    EXPECT_FALSE(noteAfterPhotoLookAlike);
}
