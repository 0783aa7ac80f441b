// The main window's start-up sequence, its start hint and the follow-ups of
// the menu window, the start screen, the group editor and the faces window.
#include "RecordsFixture.h"
#include "challenge/FacesWindowService.h"
#include "challenge/startscreen/FirstVideoForm.h"
#include "core/model/Model.h"
#include "core/services/MainMenuService.h"
#include "core/ui/QMRectangle.h"
#include "core/ui/TopBar.h"
#include "records/groups/GroupForm.h"
#include "records/editor/RecordEditorForm.h"
#include "records/groups/GroupRows.h"
#include "records/main/PathCells.h"
#include "records/main/RecordsForm.h"
#include "records/main/StartHint.h"

#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QTimer>

using namespace qm;

namespace {

// A menu whose answer the test sets; records each showing and whether the
// main window was hidden meanwhile.
class TScriptedMenu final : public IMainMenuService {
public:
    struct TState {
        std::vector<TMenuFollowUps> Answers; // one per showing; empty: no follow-up
        int Shown = 0;
        int MainWindowVisibleDuring = 0;
        int OpenedAfterFaces = 0;
    };
    explicit TScriptedMenu(TState& state) : FState(state) {}
    void OpenMenuAfterFacesWindow() override { ++FState.OpenedAfterFaces; }
    TMenuFollowUps ShowMenuWindow(QWidget* caller) override
    {
        if (caller && caller->isVisible())
            ++FState.MainWindowVisibleDuring;
        const int i = FState.Shown++;
        return i < int(FState.Answers.size()) ? FState.Answers[std::size_t(i)] : TMenuFollowUps();
    }

private:
    TState& FState;
};

// A faces window that records the tabs it was shown at.
class TRecordingFaces final : public IFacesWindowService {
public:
    QStringList Tabs;
    QStringList Packs; // the pack handed to the program, as the window found it
    bool Exists() const override { return !Tabs.isEmpty(); }
    void SetNeedCloseAfterWork(bool) override {}
    int ShowAtTab(QWidget*, const QString& tab) override
    {
        Tabs << tab;
        Packs << Model::AttachFilePath();
        Model::AttachFilePath().clear(); // read once it is shown
        return 1;
    }
    void AddPersonalImage() override {}
    int ShowFaceChallengeForm() override { return 0; }
    void SetStatisticsTexts(const TChallengeStatisticsTexts&) override {}
};

class FollowUpsTest : public test::TRecordsTest {
protected:
    void SetUp() override
    {
        test::TRecordsTest::SetUp();
        DM.SetHTTPServer(std::make_unique<test::TSwitchOnlyEndpoint>());
        SetMainMenuService(std::make_unique<TScriptedMenu>(Menu));
        auto faces = std::make_unique<TRecordingFaces>();
        Faces = faces.get();
        SetFacesWindowService(std::move(faces));
    }
    void TearDown() override
    {
        SetMainMenuService(nullptr);
        SetFacesWindowService(nullptr);
        Model::AttachFilePath().clear();
        test::TRecordsTest::TearDown();
    }
    // Runs answer once, as soon as ready() holds (checked whenever the event
    // loop runs, the nested loops of modal windows included).
    void AnswerWhen(std::function<bool()> ready, std::function<void()> answer)
    {
        auto* timer = new QTimer(&Answers);
        timer->setInterval(0);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, ready, answer] {
            if (!ready())
                return;
            timer->stop();
            timer->deleteLater();
            answer();
        });
        timer->start();
    }
    // Closes the next start screen with the result once it is up, noting
    // what the main window and the endpoint look like meanwhile; with
    // lookAWhile the user looks at it for a moment first (the main window's
    // 200 ms hide runs out).
    void AnswerStartScreen(int result, bool lookAWhile = false)
    {
        AnswerWhen([] { return FirstVideoForm && FirstVideoForm->isVisible(); },
                   [this, result, lookAWhile] {
                       if (lookAWhile)
                           Clock.Advance(250);
                       ++StartScreens;
                       MainVisibleDuringStart = RecordsForm && RecordsForm->isVisible();
                       EndpointDuringStart = DM.HTTPServer()->IsActive();
                       HintDuringStart = RecordsForm && RecordsForm->Hint1Layout()->isVisible();
                       FirstVideoForm->done(result);
                   });
    }
    static TGroupForm* VisibleGroupEditor()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* editor = qobject_cast<TGroupForm*>(w); editor && editor->isVisible())
                return editor;
        return nullptr;
    }
    // Closes the next group editor, choosing the group at index (or none).
    void AnswerGroupEditor(int index)
    {
        AnswerWhen([] { return VisibleGroupEditor() != nullptr; },
                   [index] {
                       TGroupForm* editor = VisibleGroupEditor();
                       if (index < 0) {
                           editor->NavLeftLayoutClick();
                       } else {
                           editor->Grid()->SetSelected(index);
                           editor->SetGroup();
                       }
                   });
    }
    TRecordsForm* Open() { return OpenForm<TRecordsForm>(); }
    static QString PathCellsName(TRecordsForm* form, int row) { return PathCells::NameOf(form->List().Cell(row)); }
    void Release(QWidget* w, const QPoint& at)
    {
        QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(w, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(w, &release);
        Flush();
    }

    QObject Answers; // the pending answers of a test
    TScriptedMenu::TState Menu;
    TRecordingFaces* Faces = nullptr;
    int StartScreens = 0;
    bool MainVisibleDuringStart = true;
    bool EndpointDuringStart = true;
    bool HintDuringStart = false;
};

} // namespace

TEST_F(FollowUpsTest, ElevenOwnFacesShowTheHintAndTheStartScreenBeforeTheEndpoint)
{
    GiveOwnFaces(11);
    Add({QStringLiteral("Mail"), 0, 1});
    AnswerStartScreen(TFirstVideoForm::srPlaces);
    TRecordsForm* form = Open();
    EXPECT_EQ(StartScreens, 1);
    EXPECT_FALSE(EndpointDuringStart);
    // the hint waits for the list to be in front: behind the start screen
    // nobody would see it
    EXPECT_FALSE(HintDuringStart);
    EXPECT_EQ(form->List().Count(), 10); // the list was built before
    EXPECT_TRUE(DM.HTTPServer()->IsActive());
    EXPECT_TRUE(form->isVisible());
    ASSERT_TRUE(form->Hint1Layout()->isVisible());
    EXPECT_EQ(form->Hint1Layout()->TitleLabel()->text(), QStringLiteral("First Add Personal Faces"));
    EXPECT_EQ(form->Hint1Layout()->TextLabel()->text().split(QStringLiteral("\r\n")).size(), 9);
    test::SaveScreenshot(form, QStringLiteral("main-window-start-hint"));
    Clock.Advance(TRecordsForm::HintIntervalMs - 1);
    EXPECT_TRUE(form->Hint1Layout()->isVisible());
    Clock.Advance(1);
    EXPECT_FALSE(form->Hint1Layout()->isVisible());
    EXPECT_FALSE(form->ShowTimer().IsActive());
    form->ThreadsManager().Wait();
}

// The start screen's settings entry leads to the menu first; the hint
// shows when the list comes back from there, for its whole 6 s.
TEST_F(FollowUpsTest, TheHintWaitsUntilTheListIsInFront)
{
    GiveOwnFaces(11);
    AnswerStartScreen(TFirstVideoForm::srSettings);
    TRecordsForm* form = Open();
    EXPECT_EQ(StartScreens, 1);
    EXPECT_TRUE(!form->isVisible() || form->IsHidePending()); // the list is not shown in between
    EXPECT_TRUE(form->HintPending());
    EXPECT_FALSE(form->Hint1Layout()->isVisible());
    Clock.Advance(TRecordsForm::TaskDelayMs);
    EXPECT_EQ(Menu.Shown, 1); // the menu came and went
    EXPECT_TRUE(form->isVisible());
    ASSERT_TRUE(form->Hint1Layout()->isVisible());
    EXPECT_FALSE(form->HintPending());
    Clock.Advance(TRecordsForm::HintIntervalMs - 1);
    EXPECT_TRUE(form->Hint1Layout()->isVisible());
    Clock.Advance(1);
    EXPECT_FALSE(form->Hint1Layout()->isVisible());
    form->ThreadsManager().Wait();
}

// A file handed to the program opens before the start screen; the hint
// comes neither between the two nor under the start screen, but once the
// list is in front.
TEST_F(FollowUpsTest, TheHintWaitsForTheFileToOpenAndTheStartScreen)
{
    GiveOwnFaces(11);
    Model::AttachFilePath() = QStringLiteral("/tmp/x/Mail.qid");
    AnswerStartScreen(TFirstVideoForm::srPlaces);
    TRecordsForm* form = Open();
    ASSERT_EQ(Editor.Requests.size(), 1u);
    EXPECT_EQ(StartScreens, 1);
    EXPECT_FALSE(HintDuringStart);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->Hint1Layout()->isVisible());
    form->ThreadsManager().Wait();
}

TEST_F(FollowUpsTest, TwelveOwnFacesStartWithoutHintOrStartScreen)
{
    AnswerStartScreen(TFirstVideoForm::srPlaces);
    TRecordsForm* form = Open();
    EXPECT_EQ(StartScreens, 0);
    EXPECT_FALSE(form->Hint1Layout()->isVisible());
    EXPECT_TRUE(DM.HTTPServer()->IsActive());
    form->ThreadsManager().Wait();
}

TEST_F(FollowUpsTest, AReleaseOnTheHintAtTheRightEndOpensTheFacesWindowAfterTheChallenge)
{
    GiveOwnFaces(3);
    AnswerStartScreen(TFirstVideoForm::srPlaces);
    TRecordsForm* form = Open();
    ASSERT_TRUE(form->Hint1Layout()->isVisible());
    // elsewhere: only hides
    Release(form->Hint1Layout(), form->Hint1Layout()->BoxRect().center());
    EXPECT_FALSE(form->Hint1Layout()->isVisible());
    EXPECT_TRUE(Faces->Tabs.isEmpty());
    EXPECT_TRUE(Runner.Calls.empty());

    form->Hint1Layout()->show();
    Runner.Pass = false;
    Release(form->Hint1Layout(), form->NavRigthPlace().center());
    EXPECT_EQ(Runner.Calls.size(), 1u);
    EXPECT_TRUE(Faces->Tabs.isEmpty()); // a failed challenge opens nothing
    EXPECT_TRUE(form->isVisible());

    form->Hint1Layout()->show();
    Runner.Pass = true;
    Release(form->Hint1Layout(), form->NavRigthPlace().center());
    EXPECT_EQ(Faces->Tabs, QStringList{QStringLiteral("AddTab")});
    EXPECT_TRUE(form->isVisible());
    form->ThreadsManager().Wait();
}

// Each flag the menu sets, and what the main window does after the menu.
TEST_F(FollowUpsTest, TheMenusFlagsAreActedOnInOrder)
{
    Add({QStringLiteral("Mail"), 0, 1});
    TRecordsForm* form = Open();
    // + Dest: a new destination on the first free position; the flag that
    // reopens the menu is set while the editor is up and cleared after
    TMenuFollowUps add;
    add.NewNeed = add.RestoreUpdateForm = true;
    add.GroupsNeed = true; // stays for the next time
    Menu.Answers = {add};
    form->UpdateBtnClick();
    EXPECT_EQ(Menu.MainWindowVisibleDuring, 0);
    ASSERT_EQ(Editor.Requests.size(), 1u);
    EXPECT_EQ(Editor.Requests[0].EditMode, emNew);
    EXPECT_EQ(Editor.Requests[0].Pos, 2);
    EXPECT_FALSE(form->NewNeed());
    EXPECT_FALSE(form->RestoreUpdateForm());
    EXPECT_TRUE(form->GroupsNeed());
    EXPECT_TRUE(form->isVisible());

    // the group editor left waiting: a chosen group in group mode, with its name
    Menu.Answers.push_back({});
    AnswerGroupEditor(3);
    form->UpdateBtnClick();
    EXPECT_FALSE(form->GroupsNeed());
    EXPECT_TRUE(form->IsGroupMode());
    EXPECT_EQ(form->CurrentGroup(), 3);
    EXPECT_EQ(form->GroupNameLabel()->text(), Model::GroupManager().GetGroups(3).name);
    form->NavLeftLayoutClick();
    EXPECT_FALSE(form->IsGroupMode());
    EXPECT_EQ(form->CurrentGroup(), 3);

    // group 0 chosen: group mode names it by its own name
    TMenuFollowUps groups;
    groups.GroupsNeed = true;
    Menu.Answers.push_back(groups);
    AnswerGroupEditor(0);
    form->UpdateBtnClick();
    EXPECT_TRUE(form->IsGroupMode());
    EXPECT_EQ(form->GroupNameLabel()->text(), Model::GroupManager().GetGroups(0).name);
    form->NavLeftLayoutClick();

    // the editor closed without a choice: the list as before
    Menu.Answers.push_back(groups);
    AnswerGroupEditor(-1);
    form->UpdateBtnClick();
    EXPECT_FALSE(form->IsGroupMode());
    EXPECT_EQ(form->CurrentGroup(), 0);

    // the back arrow of the menu: the start screen 50 ms later, the list not shown between
    TMenuFollowUps back;
    back.SettingsNeed = true;
    Menu.Answers.push_back(back);
    form->UpdateBtnClick();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(form->Task().IsActive());
    AnswerStartScreen(TFirstVideoForm::srPlaces, true);
    Clock.Advance(TRecordsForm::TaskDelayMs - 1);
    EXPECT_EQ(StartScreens, 0);
    Clock.Advance(1);
    EXPECT_EQ(StartScreens, 1);
    EXPECT_FALSE(MainVisibleDuringStart);
    EXPECT_TRUE(form->isVisible());

    // nothing asked: back to the list, rebuilt when a refresh is due
    Menu.Answers.push_back({});
    Db().Exec(QStringLiteral("UPDATE RECORDS SET NAME = 'Renamed'"));
    form->UpdateBtnClick();
    EXPECT_EQ(PathCellsName(form, 0), QStringLiteral("Mail")); // only scrolled
    TMenuFollowUps refresh;
    refresh.RefreshNeed = true;
    Menu.Answers.push_back(refresh);
    form->UpdateBtnClick();
    EXPECT_EQ(PathCellsName(form, 0), QStringLiteral("Renamed"));
    EXPECT_FALSE(form->RefreshNeed());
    EXPECT_TRUE(form->isVisible());
    form->ThreadsManager().Wait();
}

TEST_F(FollowUpsTest, TheStartScreensSettingsEntryLeadsToTheMenuFiftyMillisecondsLater)
{
    TRecordsForm* form = Open();
    AnswerStartScreen(TFirstVideoForm::srSettings, true);
    form->SettingsBtnClick();
    EXPECT_EQ(StartScreens, 1);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(Menu.Shown, 0);
    // a second start replaces the pending step: one menu only
    form->Task2().Start(TRecordsForm::TaskDelayMs);
    Clock.Advance(TRecordsForm::TaskDelayMs - 1);
    EXPECT_EQ(Menu.Shown, 0);
    Clock.Advance(1);
    EXPECT_EQ(Menu.Shown, 1);
    Clock.Advance(TRecordsForm::TaskDelayMs * 3);
    EXPECT_EQ(Menu.Shown, 1);
    EXPECT_TRUE(form->isVisible());
    form->ThreadsManager().Wait();
}

TEST_F(FollowUpsTest, AFileToOpenIsActedOnOnceByItsKind)
{
    TRecordsForm* form = Open();
    Model::AttachFilePath() = QStringLiteral("/tmp/x/Mail.qid");
    form->CheckAttachFile();
    ASSERT_EQ(Editor.Requests.size(), 1u);
    EXPECT_EQ(Editor.Requests[0].EditMode, emNew);
    EXPECT_EQ(Editor.Requests[0].ImportFile, QStringLiteral("/tmp/x/Mail.qid")); // the new destination takes its values
    EXPECT_TRUE(Model::AttachFilePath().isEmpty());
    form->CheckAttachFile();
    EXPECT_EQ(Editor.Requests.size(), 1u);

    // a pack goes to the faces window behind the challenge; a failed
    // challenge drops it
    Runner.Pass = false;
    Model::AttachFilePath() = QStringLiteral("/tmp/x/faces.qmf");
    form->CheckAttachFile();
    EXPECT_EQ(Runner.Calls.size(), 1u);
    EXPECT_TRUE(Faces->Tabs.isEmpty());
    EXPECT_TRUE(Model::AttachFilePath().isEmpty());

    Runner.Pass = true;
    Model::AttachFilePath() = QStringLiteral("/tmp/x/faces.qmf");
    form->hide();
    form->show(); // later shows check it too
    Flush();
    EXPECT_EQ(Faces->Tabs, QStringList{QStringLiteral("AddTab")});
    EXPECT_EQ(Faces->Packs, QStringList{QStringLiteral("/tmp/x/faces.qmf")});
    EXPECT_EQ(Runner.Calls.size(), 2u);
    form->ThreadsManager().Wait();
}

// A file handed to the running program opens at once when the list is in
// front, and otherwise waits for the list's next showing.
TEST_F(FollowUpsTest, AFileHandedToTheRunningProgramWaitsForTheList)
{
    TRecordsForm* form = Open();
    Model::AttachFilePath() = QStringLiteral("/tmp/x/Mail.qid");
    form->FileHanded();
    ASSERT_EQ(Editor.Requests.size(), 1u);
    EXPECT_EQ(Editor.Requests[0].ImportFile, QStringLiteral("/tmp/x/Mail.qid"));

    form->hide(); // covered by another window, or locked
    Model::AttachFilePath() = QStringLiteral("/tmp/x/Bank.qid");
    form->FileHanded();
    EXPECT_EQ(Editor.Requests.size(), 1u);
    EXPECT_EQ(Model::AttachFilePath(), QStringLiteral("/tmp/x/Bank.qid"));
    form->show();
    Flush();
    ASSERT_EQ(Editor.Requests.size(), 2u);
    EXPECT_EQ(Editor.Requests[1].ImportFile, QStringLiteral("/tmp/x/Bank.qid"));
    form->ThreadsManager().Wait();
}

// The destination editor's back arrow and undo button lead back to the menu
// window when the editor was opened from there, and only then; the menu
// opens once the editor's own loop has ended.
TEST_F(FollowUpsTest, TheEditorsBackAndUndoReopenTheMenuItWasOpenedFrom)
{
    // the real editor, left at once by the button under test
    struct TLeavingEditor final : IRecordEditor {
        bool Undo = false;
        int Shown = 0;
        int ShowEditor(QWidget*, const TRecordEditorRequest& request) override
        {
            ++Shown;
            auto* editor = new TRecordEditorForm;
            editor->SetEditMode(request.EditMode);
            editor->show();
            Flush();
            if (Undo)
                editor->UndoBtnClick();
            else
                editor->NavLeftLayoutClick(); // nothing changed: no question
            EXPECT_FALSE(editor->isVisible());
            delete editor;
            return 1;
        }
    };
    for (const bool undo : {true, false}) {
        SCOPED_TRACE(undo ? "undo" : "back");
        auto leaving = std::make_unique<TLeavingEditor>();
        TLeavingEditor* editor = leaving.get();
        editor->Undo = undo;
        SetRecordEditor(std::move(leaving));
        Menu = {};
        TRecordsForm* form = Open();

        TMenuFollowUps add;
        add.NewNeed = add.RestoreUpdateForm = true;
        Menu.Answers = {add}; // the second showing asks for nothing
        form->UpdateBtnClick();
        EXPECT_EQ(editor->Shown, 1);
        EXPECT_EQ(Menu.Shown, 1); // not from inside the editor
        Flush();
        EXPECT_EQ(Menu.Shown, 2);
        EXPECT_FALSE(form->RestoreUpdateForm());
        EXPECT_TRUE(form->isVisible());

        // opened from the list: back to the list, no menu
        form->Rectangle21Click();
        Flush();
        EXPECT_EQ(editor->Shown, 2);
        EXPECT_EQ(Menu.Shown, 2);
        delete form;
        Flush();
    }
}
