/*
 * Drives TRecordsForm with the fixture's manual clock and synthetic Qt mouse and key events. The
 * tests check what the form lists, which group and search state it shows, and what it hands to the
 * recording fakes. Tap and Send build press, move and release events on the grid's viewport. The
 * time between press and release passes by advancing the clock, so hold thresholds are tested
 * without waiting. Most tests call Open first and then compare Names of the list with the states
 * the fixture recorded. Screenshots taken along the way only have to be written.
 */
#include "RecordsFixture.h"
#include "challenge/lock/LockState.h"
#include "core/DayNumber.h"
#include "core/LogFile.h"
#include "core/ProgramExit.h"
#include "core/ui/DialogForm.h"
#include "core/ui/TopBar.h"
#include "records/main/GroupButton.h"
#include "records/main/PathCells.h"
#include "records/main/RecordsForm.h"

#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTimer>
#include <thread>

using namespace qm;

namespace {

class RecordsFormTest : public test::TRecordsTest {
protected:
    TRecordsForm* Open() { return OpenForm<TRecordsForm>(); }
    // Each cell is decoded by PathCells::NameOf, so a free slot reads as PathCells::SpaceAvailable
    // and an unused row as an empty string.
    static QStringList Names(TRecordsForm* form)
    {
        QStringList names;
        for (const QString& cell : form->List().Cells())
            names << PathCells::NameOf(cell);
        return names;
    }
    // A press at x on a row, held for holdMs, released after moving
    // moveBy screen pixels down and right.
    void Tap(TRecordsForm* form, int row, qreal x, qint64 holdMs = 100, qreal moveBy = 0)
    {
        // The row's y is the centre of its first-column rect, and x is used as given in viewport
        // coordinates.
        QWidget* viewport = form->PathsGrid()->viewport();
        const QRect rect = form->PathsGrid()->visualRect(form->PathsGrid()->model()->index(row, 0));
        const QPointF at(x, rect.center().y());
        const QPointF from = viewport->mapToGlobal(at);
        // moveBy is added to both axes, so a moveBy of 30 puts the release 30 px right and 30 px
        // down of the press.
        const QPointF to = from + QPointF(moveBy, moveBy);
        Send(viewport, QEvent::MouseButtonPress, at, from);
        // The clock advances before the move and the release, so the form's press timers see
        // holdMs elapse.
        Clock.Advance(holdMs);
        Send(viewport, QEvent::MouseMove, viewport->mapFromGlobal(to), to);
        Send(viewport, QEvent::MouseButtonRelease, viewport->mapFromGlobal(to), to);
        Flush();
    }
    static void Send(QWidget* w, QEvent::Type type, const QPointF& at, const QPointF& global)
    {
        // Moves carry no button. The held-buttons set is LeftButton only on the press, so a
        // release reports nothing still down.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, at, global, button, type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    }
    static void Send(QWidget* w, QEvent::Type type, const QPointF& at) { Send(w, type, at, w->mapToGlobal(at)); }
    // A press and a release in the middle of a widget; the release comes
    // only when someone took the press, as with a real mouse.
    static void Click(QWidget* w)
    {
        // A failed ASSERT returns from Click without sending anything.
        ASSERT_NE(w, nullptr);
        const QPointF at(w->width() / 2.0, w->height() / 2.0);
        QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        // Cleared first, so isAccepted afterwards reflects only whether a handler took the press.
        press.ignore();
        QApplication::sendEvent(w, &press);
        if (!press.isAccepted())
            return;
        QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(w, &release);
    }
    static void Key(QWidget* w, int key)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &release);
    }
    static qreal Width(TRecordsForm* form) { return form->PathsGrid()->viewport()->width(); }
    // The ID the data module holds as launched; tests read it after a tap to see whether anything
    // was opened.
    int Launched() const { return DM.CurrentChromeScript.ID.load(); }
};

} // namespace

TEST_F(RecordsFormTest, FirstShowingBuildsTheListRepairsIdentitiesAndStartsTheServices)
{
    DM.SetHTTPServer(std::make_unique<test::TSwitchOnlyEndpoint>());
    const int id = Add({QStringLiteral("Mail"), 0, 1});
    // Clearing the identity leaves the start-up step one to repair.
    Db().Exec(QStringLiteral("UPDATE RECORDS SET UNICKID = NULL WHERE ID = :ID"), {{QStringLiteral("ID"), id}});
    auto* form = new TRecordsForm;
    EXPECT_EQ(RecordsForm, form);
    EXPECT_TRUE(RecordsFormExists());
    EXPECT_EQ(form->objectName(), QStringLiteral("RecordsForm"));
    EXPECT_EQ(form->GroupNameLabel()->text(), QStringLiteral("Popular Destinations"));
    EXPECT_EQ(form->List().Count(), 0); // nothing is read while it is made
    form->show();
    Flush();
    EXPECT_TRUE(form->ShowTimer().IsActive());
    EXPECT_FALSE(DM.HTTPServer()->IsActive());
    // One millisecond short of the interval leaves the list empty; the last millisecond runs the
    // start-up step.
    Clock.Advance(TRecordsForm::ShowIntervalMs - 1);
    EXPECT_EQ(form->List().Count(), 0);
    Clock.Advance(1);
    EXPECT_FALSE(form->ShowTimer().IsActive());
    EXPECT_EQ(Names(form).first(), QStringLiteral("Mail"));
    EXPECT_EQ(Db().QueryValue(QStringLiteral("SELECT LENGTH(UNICKID) FROM RECORDS")).toInt(), 32);
    EXPECT_TRUE(DM.HTTPServer()->IsActive());
    // Wait blocks until the form's worker threads end, so thread 1's state is settled before it is
    // checked.
    form->ThreadsManager().Wait();
    EXPECT_TRUE(form->ThreadsManager().IsFinishedThread(1));
    delete form;
    EXPECT_FALSE(RecordsFormExists());
}

TEST_F(RecordsFormTest, ListViewsAndTheirScreenshots)
{
    // Group 0 gets positions 1, 2, 3, 5 and 8, plus Gmail at 4. That leaves position 6 (row 5) as
    // the first free slot, and the list still shows 10 rows.
    for (int p : {1, 2, 3, 5, 8})
        Add({QStringLiteral("Site %1").arg(p), 0, p});
    Add({QStringLiteral("Gmail"), 0, 4, imDef, QStringLiteral("https://mail.google.com")});
    Add({QStringLiteral("Amazon"), 7, 1});
    // The expired text 40000 comes back below as the record's ExpiredDate.
    Add(test::TDest(QStringLiteral("Tax office"), 4, 2).WithPass(QStringLiteral("pw"), QStringLiteral("40000")));
    Add({QStringLiteral("Far down"), 4, 57});
    const int opened = Add({QStringLiteral("Weather"), 2, 3});

    TRecordsForm* form = Open();
    EXPECT_EQ(Names(form).size(), 10);
    EXPECT_EQ(Names(form)[3], QStringLiteral("Gmail"));
    EXPECT_EQ(Names(form)[5], PathCells::SpaceAvailable);
    EXPECT_FALSE(test::SaveScreenshot(form, QStringLiteral("RecordsForm-FullGroup")).isEmpty());

    form->GroupButton(3)->click();
    EXPECT_EQ(form->CurrentGroup(), 3);
    EXPECT_EQ(form->GroupNameLabel()->text(), QStringLiteral("Social"));
    EXPECT_EQ(form->GroupButton(3)->Fill(), TGroupButton::Chosen);
    EXPECT_EQ(form->GroupButton(0)->Fill(), TGroupButton::Normal);
    // An empty group shows SpaceAvailable in its first row and nine empty rows after it, ten in
    // all.
    EXPECT_EQ(Names(form), QStringList{PathCells::SpaceAvailable} + QStringList(9, QString()));
    EXPECT_FALSE(test::SaveScreenshot(form, QStringLiteral("RecordsForm-EmptyGroup")).isEmpty());

    form->GroupButton(4)->click();
    // Group 4 holds positions 2 and 57, so the list grows to 57 rows: row 0 is free, row 1 is
    // position 2, row 56 is position 57.
    ASSERT_EQ(Names(form).size(), 57);
    EXPECT_EQ(Names(form)[0], PathCells::SpaceAvailable);
    EXPECT_EQ(Names(form)[1], QStringLiteral("Tax office"));
    EXPECT_EQ(Names(form)[56], QStringLiteral("Far down"));
    EXPECT_DOUBLE_EQ(form->GetRecord(PathCells::IdOf(form->List().Cell(1)), true)->ExpiredDate, 40000);
    EXPECT_FALSE(test::SaveScreenshot(form, QStringLiteral("RecordsForm-Positions2And57-Refresh")).isEmpty());

    // Only this row has a non-zero DATEOPENED, so the history lists it alone.
    Db().Exec(QStringLiteral("UPDATE RECORDS SET DATEOPENED = 45000 WHERE ID = :ID"), {{QStringLiteral("ID"), opened}});
    form->GroupButton(TRecordsForm::HistoryIndex)->click();
    EXPECT_TRUE(form->IsHistory());
    EXPECT_EQ(form->GroupNameLabel()->text(), QStringLiteral("History"));
    EXPECT_EQ(Names(form), QStringList{QStringLiteral("Weather")});
    EXPECT_EQ(form->CurrentGroup(), 4); // swipes go on from the last group
    EXPECT_FALSE(test::SaveScreenshot(form, QStringLiteral("RecordsForm-History")).isEmpty());

    Click(form->FindControl<QWidget*>(QStringLiteral("Rectangle2"))); // the search button
    EXPECT_TRUE(form->InSearch());
    EXPECT_TRUE(form->SearchEdit()->isVisible());
    EXPECT_EQ(Names(form), QStringList{QStringLiteral("Weather")}); // the list shown stays until a key is typed
    form->SearchEdit()->setText(QStringLiteral("ma"));
    // Results are listed in lower case, and they span groups 0 and 7: both names contain "ma".
    EXPECT_EQ(Names(form), (QStringList{"amazon", "gmail"}));
    EXPECT_FALSE(test::SaveScreenshot(form, QStringLiteral("RecordsForm-Search")).isEmpty());
    form->SearchEdit()->setText(QString());
    EXPECT_TRUE(form->InSearch());
    EXPECT_EQ(Names(form), QStringList{QStringLiteral("Weather")}); // an emptied search shows the list again

    // a group button while searching leaves the search and rebuilds; a
    // click on the title enters it again
    form->SearchEdit()->setText(QStringLiteral("ma"));
    form->GroupButton(0)->click();
    EXPECT_FALSE(form->InSearch());
    Click(form->GroupNameLabel());
    EXPECT_TRUE(form->InSearch());
    form->GroupButton(0)->click();
    EXPECT_FALSE(form->InSearch());
    EXPECT_FALSE(form->SearchEdit()->isVisible());
    EXPECT_EQ(Names(form)[3], QStringLiteral("Gmail"));

    // In group mode SetCurrentGroup still updates the title.
    form->SetGroupMode(true);
    form->SetCurrentGroup(7);
    EXPECT_EQ(form->GroupNameLabel()->text(), QStringLiteral("Shopping"));
    form->SearchBtnClick(); // refused in group mode
    EXPECT_FALSE(form->InSearch());
    EXPECT_FALSE(test::SaveScreenshot(form, QStringLiteral("RecordsForm-GroupMode")).isEmpty());
}

// Clearing the search field, by its keys or its clear button, shows the
// group again (numbered, tappable), and typing searches again; never an
// empty list in between.
TEST_F(RecordsFormTest, AnEmptiedSearchShowsTheGroupAgain)
{
    Add({QStringLiteral("Mail"), 2, 1});
    Add({QStringLiteral("Bank"), 2, 3});
    Add({QStringLiteral("Manual"), 5, 1});
    TRecordsForm* form = Open();
    form->SetCurrentGroup(2);
    const QStringList group = Names(form);
    // Positions 1 and 3 in group 2 leave row 1 free between them.
    ASSERT_EQ(group.mid(0, 3), (QStringList{"Mail", PathCells::SpaceAvailable, "Bank"}));

    form->SearchBtnClick();
    EXPECT_EQ(Names(form), group); // nothing typed yet
    QLineEdit* field = form->SearchEdit();
    for (const char* key : {"m", "a"}) {
        // Key_A plus the letter's offset gives Key_M for "m". The text argument is what the line
        // edit inserts.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A + (key[0] - 'a'), Qt::NoModifier, QLatin1String(key));
        QCoreApplication::sendEvent(field, &press);
    }
    // "Manual" is in group 5, so the typed search reaches beyond the current group.
    EXPECT_EQ(Names(form), (QStringList{"mail", "manual"}));
    EXPECT_FALSE(test::SaveScreenshot(form, QStringLiteral("RecordsForm-SearchTyped")).isEmpty());
    for (int i = 0; i < 2; ++i) {
        // Two backspaces remove both characters, emptying the field through key handling rather
        // than through setText.
        QKeyEvent back(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
        QCoreApplication::sendEvent(field, &back);
    }
    ASSERT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(form->InSearch());
    EXPECT_EQ(Names(form), group);
    EXPECT_EQ(form->List().View(), TPathsList::pvGroup);
    EXPECT_FALSE(test::SaveScreenshot(form, QStringLiteral("RecordsForm-SearchEmptied")).isEmpty());

    field->setText(QStringLiteral("bank"));
    EXPECT_EQ(Names(form), QStringList{QStringLiteral("bank")});
    field->clear(); // the field's clear button
    EXPECT_EQ(Names(form), group);
    // a tap on a row of the group shown again opens it
    Browser.Shown.clear();
    // Row 2 is Bank at position 3, and x 150 lies in the open zone, so the tap opens it in the
    // browser.
    Tap(form, 2, 150);
    EXPECT_EQ(Browser.Shown.size(), 1u);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
}

TEST_F(RecordsFormTest, TheCurrentGroupsButtonChangesNothingAndSwipesCycle)
{
    TRecordsForm* form = Open();
    // Added after the list was built, so it only shows up if something rebuilds.
    Add({QStringLiteral("Late"), 0, 1});
    form->GroupButton(0)->click();
    EXPECT_EQ(Names(form).first(), PathCells::SpaceAvailable); // not rebuilt
    struct TCase {
        int From;
        int Key;
        int To;
    };
    // Groups run from 0 to 9. Right from 9 wraps to 0 and Left from 0 wraps to 9; elsewhere each
    // key steps by one.
    for (const TCase& c : {TCase{9, Qt::Key_Right, 0}, TCase{0, Qt::Key_Left, 9}, TCase{4, Qt::Key_Right, 5},
                           TCase{4, Qt::Key_Left, 3}}) {
        form->SetCurrentGroup(c.From);
        Key(form->PathsGrid(), c.Key);
        EXPECT_EQ(form->CurrentGroup(), c.To) << c.From;
    }
}

TEST_F(RecordsFormTest, BackArrowStepsBackAndOnGroupZeroAsksBeforeExiting)
{
    TRecordsForm* form = Open();
    form->SetGroupMode(true);
    form->SetCurrentGroup(3);
    // The first press only leaves group mode; the second, below, goes back to group 0.
    form->NavLeftLayoutClick();
    EXPECT_FALSE(form->IsGroupMode());
    EXPECT_EQ(form->CurrentGroup(), 3); // the list stays
    form->NavLeftLayoutClick();
    EXPECT_EQ(form->CurrentGroup(), 0);
    form->HistoryBtnClick();
    form->NavLeftLayoutClick();
    EXPECT_FALSE(form->IsHistory());

    // The question box is modal, so the answer is queued on a zero-delay timer. That timer runs
    // inside the box's own event loop and clicks the chosen button on any visible box.
    const auto answer = [](QMessageBox::StandardButton button) {
        QTimer::singleShot(0, [button] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                    box->button(button)->click();
        });
    };
    answer(QMessageBox::No);
    // Answering No keeps the form shown with result 0; Yes, below, closes it with result 1.
    form->NavLeftLayoutClick();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->result(), 0);
    answer(QMessageBox::Yes);
    form->NavLeftLayoutClick();
    EXPECT_EQ(form->result(), 1);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(RecordsFormTest, TheBackKeyEndsTheProgramWithoutAQuestion)
{
    TRecordsForm* form = Open();
    // Key_Back on release ends the program at once, unlike the back arrow on group 0, which asks
    // first.
    QKeyEvent back(QEvent::KeyRelease, Qt::Key_Back, Qt::NoModifier);
    QCoreApplication::sendEvent(form, &back);
    EXPECT_TRUE(IsProgramExiting());
}

TEST_F(RecordsFormTest, ActivationLeavesTheHistoryFreesTheBrowserAndRebuildsWhenAsked)
{
    TRecordsForm* form = Open();
    form->HistoryBtnClick();
    Browser.Exists = true; // Chrome took the last destination
    form->SetPrepareGridOnActivate(true);
    Add({QStringLiteral("Synced"), 0, 1});
    form->activateWindow();
    Flush();
    // Where activateWindow has no effect, the form never becomes active and the test is skipped.
    if (!form->isActiveWindow())
        GTEST_SKIP() << "this platform does not activate windows";
    QEvent activation(QEvent::ActivationChange); // it comes back to the front
    QCoreApplication::sendEvent(form, &activation);
    EXPECT_FALSE(form->IsHistory());
    EXPECT_EQ(form->CurrentGroup(), 0);
    EXPECT_FALSE(Browser.Exists);
    EXPECT_FALSE(form->PrepareGridOnActivate());
    // The rebuild is deferred to the grid timer. Advancing by GridIntervalMs runs it and picks up
    // the row added before activation.
    EXPECT_TRUE(form->GridTimer().IsActive());
    Clock.Advance(TRecordsForm::GridIntervalMs);
    EXPECT_EQ(Names(form).first(), QStringLiteral("Synced"));
}

// Presses on a destination whose mode is "None" (it opens without a
// challenge) and on an empty row, in each zone.
TEST_F(RecordsFormTest, ZonesAndThresholdsOfAPress)
{
    const int id = Add({QStringLiteral("Shop"), 0, 1, imDef, QStringLiteral("shop.example")});
    TRecordsForm* form = Open();
    // Edit-zone presses use x = w - 10, near the viewport's right edge; number-zone presses use x
    // 10 and open-zone presses x 150.
    const qreal w = Width(form);
    struct TCase {
        const char* What;
        int Row;
        qreal X;
        qint64 HoldMs;
        qreal Move;
        bool Stamped;
        int Browsed;
        int Edited;
    };
    // Each case gives the row, x, hold and move, then whether DATEOPENED was stamped and how many
    // browser showings and editor requests followed. For example, a 31 px move cancels the open
    // while 30 px still opens. A 0.8 s edit-zone hold reaches the editor, while 1.2 s brings up
    // the close-up question instead.
    const std::vector<TCase> cases = {
        {"number zone", 0, 10, 100, 0, true, 0, 0},
        {"open zone", 0, 150, 100, 0, true, 1, 0},
        {"open zone, held 1.2 s", 0, 150, 1200, 0, true, 1, 0},
        {"edit zone, 0.8 s", 0, w - 10, 800, 0, false, 0, 1},
        {"edit zone, 1.2 s", 0, w - 10, 1200, 0, false, 0, 0}, // the close-up question
        {"open zone, moved 31 px", 0, 150, 100, 31, false, 0, 0},
        {"open zone, moved 30 px", 0, 150, 100, 30, true, 1, 0},
        {"empty row, open zone", 3, 150, 100, 0, false, 0, 0},
        {"empty row, number zone", 3, 10, 100, 0, false, 0, 0},
        {"empty row, edit zone", 3, w - 10, 100, 0, false, 0, 1},
    };
    // the close-up question is answered No whenever it is up
    int questions = 0;
    // A zero-interval timer also fires inside nested event loops. So whenever DialogForm is up, it
    // is closed with 7 and counted.
    QTimer answerNo;
    answerNo.setInterval(0);
    QObject::connect(&answerNo, &QTimer::timeout, [&questions] {
        if (DialogForm && DialogForm->isVisible()) {
            ++questions;
            DialogForm->done(7);
        }
    });
    answerNo.start();
    for (const TCase& c : cases) {
        // DATEOPENED is reset before each case, so Stamped reflects only that case's press.
        Db().Exec(QStringLiteral("UPDATE RECORDS SET DATEOPENED = 0"));
        Browser.Shown.clear();
        Editor.Requests.clear();
        Tap(form, c.Row, c.X, c.HoldMs, c.Move);
        EXPECT_EQ(DateOpened(id) > 0, c.Stamped) << c.What;
        EXPECT_EQ(int(Browser.Shown.size()), c.Browsed) << c.What;
        EXPECT_EQ(int(Editor.Requests.size()), c.Edited) << c.What;
        EXPECT_FALSE(form->PosTimer().IsActive()) << c.What;
        EXPECT_TRUE(form->isVisible()) << c.What;
    }
    // Only the 1.2 s edit-zone hold raises the question.
    EXPECT_EQ(questions, 1);
    EXPECT_TRUE(Runner.Calls.empty()); // "None" asks for no challenge
    // the empty row's edit made a new destination at its position
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
}

TEST_F(RecordsFormTest, LongPressTimerStartsNearTheNumberAndMovementStopsIt)
{
    Add({QStringLiteral("Shop"), 0, 1});
    TRecordsForm* form = Open();
    QListView* grid = form->PathsGrid();
    const int y = grid->visualRect(grid->model()->index(0, 0)).center().y();
    QWidget* viewport = grid->viewport();
    // A press at x 64 starts the long-press timer; the later press at x 65 does not.
    Send(viewport, QEvent::MouseButtonPress, QPointF(64, y));
    EXPECT_TRUE(form->PosTimer().IsActive());
    const QPointF from = viewport->mapToGlobal(QPointF(64, y));
    // A move of 30 px keeps the timer and 31 px stops it, the same threshold that cancels a tap.
    Send(viewport, QEvent::MouseMove, QPointF(64, y), from + QPointF(0, 30));
    EXPECT_TRUE(form->PosTimer().IsActive());
    Send(viewport, QEvent::MouseMove, QPointF(64, y), from + QPointF(0, 31));
    EXPECT_FALSE(form->PosTimer().IsActive());
    Send(viewport, QEvent::MouseButtonRelease, QPointF(64, y), from + QPointF(0, 31));
    Send(grid->viewport(), QEvent::MouseButtonPress, QPointF(65, y));
    EXPECT_FALSE(form->PosTimer().IsActive());
    // the pressed row's fill is painted 50 ms after the press
    const int repaints = form->RepaintCount();
    // At 49 ms nothing is repainted; the 50th millisecond repaints once.
    Clock.Advance(49);
    EXPECT_EQ(form->RepaintCount(), repaints);
    Clock.Advance(1);
    EXPECT_EQ(form->RepaintCount(), repaints + 1);
    Send(grid->viewport(), QEvent::MouseButtonRelease, QPointF(65, y));
}

TEST_F(RecordsFormTest, EditAndCreateHandTheEditorTheDestinationPositionAndGroup)
{
    // im44 makes the challenge run with CountMode 44. The check after it expects the user's own 33
    // to be restored.
    const int id = Add(test::TDest(QStringLiteral("Bank"), 4, 2, im44, QStringLiteral("https://bank.example"))
                           .WithUser(QStringLiteral("me"))
                           .WithPass(QStringLiteral("secret")));
    Add({QStringLiteral("Other"), 4, 1});
    TRecordsForm* form = Open();
    form->SetCurrentGroup(4);

    // edit behind the destination's challenge
    Tap(form, 1, Width(form) - 10);
    ASSERT_EQ(Runner.Calls.size(), 1u);
    EXPECT_EQ(Runner.Calls[0].CountMode, 44);
    EXPECT_EQ(Model::CurrentSettings.CountMode, 33); // the user's own layout is back
    ASSERT_EQ(Editor.Requests.size(), 1u);
    EXPECT_EQ(Editor.Requests[0].EditMode, emEdit);
    EXPECT_EQ(Editor.Paths[0].Id, id);
    // CurrentPath held the decrypted script while the editor was up, so the password text is in
    // it.
    EXPECT_TRUE(Editor.Paths[0].Command.contains(QStringLiteral("secret")));

    // a failed challenge edits nothing
    Runner.Pass = false;
    // With the runner failing, the editor request count stays at 1.
    Tap(form, 1, Width(form) - 10);
    EXPECT_EQ(Editor.Requests.size(), 1u);
    Runner.Pass = true;

    // an empty row: a new destination at that position, without a challenge
    Tap(form, 5, Width(form) - 10);
    // Row 5 is position 6. Runner.Calls stays at 2, from the first edit and the failed one, so the
    // empty row asked for no challenge.
    ASSERT_EQ(Editor.Requests.size(), 2u);
    EXPECT_EQ(Editor.Requests[1].EditMode, emNew);
    EXPECT_EQ(Editor.Requests[1].Pos, 6);
    EXPECT_EQ(Editor.Requests[1].GroupIndex, 4);
    EXPECT_EQ(Editor.Paths[1].Pos, 6);
    EXPECT_TRUE(Editor.Paths[1].IsManual);
    EXPECT_EQ(Runner.Calls.size(), 2u);

    // the new-destination button: the first free position from 1
    static_cast<TClickArea*>(form->NewDestinationButton())->Clicked();
    // Group 4 has positions 1 and 2 taken, so the first free position is 3.
    ASSERT_EQ(Editor.Requests.size(), 3u);
    EXPECT_EQ(Editor.Requests[2].Pos, 3);
    EXPECT_EQ(Editor.Requests[2].GroupId, 4);
    EXPECT_TRUE(Editor.Requests[2].Name.isEmpty());
    EXPECT_TRUE(form->isVisible());
}

TEST_F(RecordsFormTest, TheNewButtonFollowsTheGroupsIdWhenGroupsAreReordered)
{
    // Putting group 6 at POS 0 makes it first, so index 0 maps to ID 6 after LoadFromDB; the
    // request must carry that ID, not the index.
    Db().Exec(QStringLiteral("UPDATE GROUPS SET POS = 0 WHERE ID = 6"));
    TRecordsForm* form = Open();
    Model::GroupManager().LoadFromDB();
    form->SetCurrentGroup(1);
    form->SetCurrentGroup(0);
    form->Rectangle21Click();
    ASSERT_EQ(Editor.Requests.size(), 1u);
    EXPECT_EQ(Editor.Requests[0].GroupIndex, 0);
    EXPECT_EQ(Editor.Requests[0].GroupId, 6);
    EXPECT_EQ(Editor.Paths[0].GroupID, 6);
}

TEST_F(RecordsFormTest, ARebuildAskedFromAnotherThreadRunsOnceOnTheUiThread)
{
    TRecordsForm* form = Open();
    ASSERT_EQ(Names(form).first(), PathCells::SpaceAvailable);
    std::thread endpoint([this] {
        // The worker thread uses its own connection from OpenUserConnection.
        auto db = DM.OpenUserConnection();
        db->Exec(QStringLiteral("INSERT INTO RECORDS (NAME, GROUPID, POS, UNICKID) VALUES ('From Chrome', 0, 1, 'X')"));
        for (int i = 0; i < 5; ++i)
            TRecordsForm::RequestPathsGrid();
    });
    endpoint.join();
    EXPECT_EQ(Names(form).first(), PathCells::SpaceAvailable); // queued, not run on that thread
    int builds = 0;
    // Connected after the join, so only resets caused by Flush are counted: five requests must
    // give a single rebuild.
    QObject::connect(form->PathsGrid()->model(), &QAbstractItemModel::modelReset, form, [&builds] { ++builds; });
    Flush();
    EXPECT_EQ(Names(form).first(), QStringLiteral("From Chrome"));
    EXPECT_EQ(builds, 1);
}

TEST_F(RecordsFormTest, AFailingBuildKeepsTheLastListAndShowsTheErrorOnce)
{
    Add({QStringLiteral("Kept"), 0, 1});
    TRecordsForm* form = Open();
    // Renaming the table makes the next read fail while the form still holds its list.
    Db().Exec(QStringLiteral("ALTER TABLE RECORDS RENAME TO RECORDS_AWAY"));
    EXPECT_FALSE(form->PreparePathsGrid());
    EXPECT_EQ(Names(form).first(), QStringLiteral("Kept"));
    ASSERT_EQ(Errors.size(), 1);
    EXPECT_TRUE(Errors[0].startsWith(QStringLiteral("The destination list could not be read")));
    EXPECT_FALSE(form->FindControl<QWidget*>(QStringLiteral("AniIndicator"))->isVisible());
    // Searching reads again and reports a second error, and the form stays open.
    form->SearchBtnClick();
    EXPECT_EQ(Errors.size(), 2);
    EXPECT_TRUE(form->isVisible());
}

TEST_F(RecordsFormTest, AnUnreadableScriptIsListedReportedOnceAndNotOpened)
{
    const int broken = Add({QStringLiteral("Broken"), 0, 1, imDef, QStringLiteral("https://x.example")});
    Add({QStringLiteral("Fine"), 0, 2});
    test::Damage(Db(), broken);
    TRecordsForm* form = Open();
    // Two grabs paint the broken row twice, yet only one error is reported.
    form->PathsGrid()->viewport()->grab();
    form->PathsGrid()->viewport()->grab();
    Flush();
    EXPECT_EQ(Names(form).first(), QStringLiteral("Broken"));
    EXPECT_EQ(Errors.size(), 1);
    const QString log = [] {
        // Today's log file; the text is empty if the file cannot be opened.
        QFile f(LogFilePath(QDate::currentDate()));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }();
    EXPECT_TRUE(log.contains(QStringLiteral("TRecordsForm.GetRecord: destination %1").arg(broken)));
    Tap(form, 0, 150);
    EXPECT_TRUE(Browser.Shown.empty());
    EXPECT_EQ(Launched(), -1);
}

TEST_F(RecordsFormTest, DrawnRowsAreDecryptedOnceAndOpeningThemCostsNoMore)
{
    for (int p = 1; p <= 30; ++p)
        Add({QStringLiteral("D%1").arg(p), 0, p, imDef, QStringLiteral("https://d%1.example").arg(p)});
    TRecordsForm* form = Open();
    // Grabbing paints only visible rows, so fewer than 30 scripts are decrypted.
    form->PathsGrid()->viewport()->grab();
    const int drawn = form->List().DecryptCount();
    EXPECT_GT(drawn, 0);
    EXPECT_LT(drawn, 30); // rows out of sight are not read
    form->PathsGrid()->viewport()->grab();
    // Opening a row already drawn reuses its decrypted script, so the count does not change.
    Tap(form, 0, 150);
    EXPECT_EQ(form->List().DecryptCount(), drawn);
    ASSERT_EQ(Browser.Shown.size(), 1u);
    EXPECT_EQ(Browser.Shown[0].Url, QStringLiteral("https://d1.example"));
}

