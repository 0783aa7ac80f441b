// Positions in the main window: the position dialog of a long press on a
// row number, moves, the group-mode lists and the close-up.
#include "MenuEntries.h"
#include "RecordsFixture.h"
#include "core/cipher/TextCipher.h"
#include "core/ui/DialogForm.h"
#include "core/ui/QMRectangle.h"
#include "core/ui/TopBar.h"
#include "records/main/GroupModeMenu.h"
#include "records/main/PathCells.h"
#include "records/main/PopupList.h"
#include "records/main/PositionDialog.h"
#include "records/main/PositionStore.h"
#include "records/main/RecordsForm.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QTimer>
#include <functional>
#include <map>

using namespace qm;

namespace {

class PositionsTest : public test::TRecordsTest {
public:
    // Each case of the table test deletes the form it opens and flushes events before the next
    // case opens another.
    TRecordsForm* Open() { return OpenForm<TRecordsForm>(); }

    // Destinations by name: their ID.
    std::map<QString, int> Ids;
    // Adds each destination to `group` (0 unless given) and records its ID under its name; a
    // repeated name overwrites the earlier ID in Ids.
    void Make(const std::vector<std::pair<QString, int>>& dests, int group = 0)
    {
        for (const auto& [name, pos] : dests)
            Ids[name] = Add({name, group, pos});
    }
    // Reads POS from the database rather than from the list, so the result is what a move actually
    // stored; a name not in Ids is inserted by std::map with ID 0.
    int Pos(const QString& name)
    {
        return Db().QueryValue(QStringLiteral("SELECT POS FROM RECORDS WHERE ID = :ID"), {{QStringLiteral("ID"), Ids[name]}})
            .toInt();
    }
    // Same lookup as Pos, for GROUPID, so a move to another group can be checked apart from the
    // position.
    int GroupOf(const QString& name)
    {
        return Db()
            .QueryValue(QStringLiteral("SELECT GROUPID FROM RECORDS WHERE ID = :ID"), {{QStringLiteral("ID"), Ids[name]}})
            .toInt();
    }
    // The position the script's service block holds.
    QString ScriptPos(const QString& name)
    {
        // The position is taken from the script's service block, not from POS, so a test can check
        // that both places were written.
        auto st = Db().Prepare(QStringLiteral("SELECT COMMANDTEXT, COMMANDTEXT2, CT2ENCRYPTED FROM RECORDS WHERE ID = :ID"));
        st.BindInt(QStringLiteral("ID"), Ids[name]);
        // An EXPECT rather than an ASSERT: a missing row is reported and parsing still runs on
        // empty text.
        EXPECT_TRUE(st.Next());
        TScriptParser parser;
        parser.ParseOperationsText(DecryptStoredScript(st.Text(0), st.Text(1), int(st.Int(2))));
        return parser.ServiceInfo()->GetPos();
    }
    // Rows are 0-based and each row is one position, so row 2 is position 3.
    static void Select(TRecordsForm* form, int row)
    {
        form->PathsGrid()->setCurrentIndex(form->PathsGrid()->model()->index(row, 0));
    }
    // A press on a row's number held for the long press, then the release.
    void LongPress(TRecordsForm* form, int row)
    {
        // The press is sent to the viewport, where the grid takes its mouse events.
        QWidget* viewport = form->PathsGrid()->viewport();
        const QRect rect = form->PathsGrid()->visualRect(form->PathsGrid()->model()->index(row, 0));
        // An x of 10 puts the press at the left edge of the row, on its number.
        const QPointF at(10, rect.center().y());
        Mouse(viewport, QEvent::MouseButtonPress, at);
        // Advancing the fake clock by PosIntervalMs makes the hold count as a long press without
        // real waiting.
        Clock.Advance(TRecordsForm::PosIntervalMs);
        Mouse(viewport, QEvent::MouseButtonRelease, at);
        // Flush lets the form handle the queued events, such as opening the dialog, before the
        // caller checks anything.
        Flush();
    }
    static void Mouse(QWidget* w, QEvent::Type type, const QPointF& at)
    {
        // As in real Qt events, the press carries the left button in the buttons state and the
        // release carries none.
        QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    }
    // Keys typed into the position box, as a user types them: the first
    // replaces the number selected when the dialog opened.
    static void TypeIntoDialog(TRecordsForm* form, const QString& keys)
    {
        QLineEdit* box = form->PosLayout()->ValueEdit();
        EXPECT_EQ(box->window()->focusWidget(), box); // the keys go to the box
        for (const QChar c : keys) {
            // Return and Backspace are the only non-digits mapped; every other character is turned
            // into Key_0 plus its digit value, so only digits are expected.
            const int key = c == QLatin1Char('\r') ? int(Qt::Key_Return)
                          : c == QLatin1Char('\b') ? int(Qt::Key_Backspace)
                                                   : int(Qt::Key_0) + c.digitValue();
            // Backspace is sent with empty text, so the box deletes rather than inserts.
            const QString text = c == QLatin1Char('\b') ? QString() : QString(c);
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
            QCoreApplication::sendEvent(box, &press);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
            QCoreApplication::sendEvent(box, &release);
        }
    }
    // Answers the next shared question with Yes.
    static void AnswerYes()
    {
        // The zero-delay timer fires once the question's own modal loop is running; a question
        // that is not a TDialogForm is left open.
        QTimer::singleShot(0, [] {
            if (auto* d = qobject_cast<TDialogForm*>(DialogForm.data())) {
                d->SetYesChecked(true);
                d->SaveBtnClick();
            }
        });
    }
};

} // namespace

// The cases of a group's positions: what is there, what the user does, and
// where everything stands once the list has been rebuilt.
TEST_F(PositionsTest, MovesAndCloseUpsAsATable)
{
    // Act drives the form; Expected holds the POS each named destination must have after the list
    // is rebuilt.
    struct TCase {
        const char* Title;
        std::vector<std::pair<QString, int>> Dests;
        std::function<void(PositionsTest&, TRecordsForm*)> Act;
        std::map<QString, int> Expected;
    };
    const std::vector<TCase> cases = {
        {"row 3, plus twice, Ok: moves to the free 5",
         {{"A", 1}, {"C", 3}},
         [](PositionsTest& t, TRecordsForm* f) {
             t.LongPress(f, 2);
             ASSERT_TRUE(f->PosLayout()->isVisible());
             EXPECT_EQ(f->PosLayout()->Value(), 3);
             // Two presses step from 3 past the taken 4? No: A is on 1 and C on 3, so 3 to 5
             // crosses only the free 4.
             f->PosLayout()->PlusButton()->click();
             f->PosLayout()->PlusButton()->click();
             f->PosLayout()->OkButton()->click();
             EXPECT_FALSE(f->PosLayout()->isVisible());
             // Row 4 is position 5, so the list already shows C there before the rebuild.
             EXPECT_TRUE(PathCells::NameOf(f->List().Cell(4)) == QStringLiteral("C"));
         },
         {{"A", 1}, {"C", 5}}},
        {"MovePos(2): A takes 2, B goes one past the highest (10) to 11",
         {{"A", 1}, {"B", 2}},
         [](PositionsTest&, TRecordsForm* f) {
             Select(f, 0);
             // B is displaced past the highest row the list shows, 10 for a short group, so it
             // lands on 11.
             f->MovePos(2);
             EXPECT_EQ(f->SelectedRow(), 1);
         },
         {{"A", 2}, {"B", 11}}},
        {"MovePos behind a group that reaches 14: the displaced goes to 15",
         {{"A", 1}, {"B", 2}, {"Z", 14}},
         [](PositionsTest&, TRecordsForm* f) {
             Select(f, 0);
             // The group reaches 14, so one past the highest is 15.
             f->MovePos(2);
         },
         {{"A", 2}, {"B", 15}, {"Z", 14}}},
        {"dialog on a taken position: the name sorting first keeps it",
         {{"Beta", 1}, {"Alpha", 2}},
         [](PositionsTest& t, TRecordsForm* f) {
             // Beta moves from 1 onto Alpha's 2; Alpha sorts first and keeps 2, and the rebuild
             // repairs Beta to the first free position, 1.
             t.LongPress(f, 0);
             f->PosLayout()->SetValue(2);
             f->PosOkBtnClick();
         },
         {{"Alpha", 2}, {"Beta", 1}}},
        {"dialog on a taken position: the other one is repaired to the first free",
         {{"Alpha", 1}, {"Beta", 2}},
         [](PositionsTest& t, TRecordsForm* f) {
             // Alpha moves onto Beta's 2 and keeps it; Beta is repaired to the freed 1.
             t.LongPress(f, 0);
             f->PosLayout()->SetValue(2);
             f->PosOkBtnClick();
         },
         {{"Alpha", 2}, {"Beta", 1}}},
        {"row 2, 7 typed, Ok: moves to the free 7",
         {{"A", 1}, {"B", 2}},
         [](PositionsTest& t, TRecordsForm* f) {
             t.LongPress(f, 1);
             ASSERT_TRUE(f->PosLayout()->isVisible());
             // The first key replaces the 2 that was selected when the dialog opened.
             t.TypeIntoDialog(f, QStringLiteral("7"));
             EXPECT_EQ(f->PosLayout()->ValueEdit()->text(), QStringLiteral("7"));
             EXPECT_EQ(f->PosLayout()->Value(), 7);
             f->PosLayout()->OkButton()->click();
             EXPECT_FALSE(f->PosLayout()->isVisible());
         },
         {{"A", 1}, {"B", 7}}},
        {"row 1, 12 typed and Enter: moves to 12, the list grows to it",
         {{"A", 1}},
         [](PositionsTest& t, TRecordsForm* f) {
             t.LongPress(f, 0);
             // The Return key acts as Ok, and a position beyond 10 lengthens the list to 12 rows.
             t.TypeIntoDialog(f, QStringLiteral("12\r"));
             EXPECT_FALSE(f->PosLayout()->isVisible());
             EXPECT_EQ(f->List().Count(), 12);
         },
         {{"A", 12}}},
        {"typed 3, then plus: steps on from the typed number",
         {{"A", 1}},
         [](PositionsTest& t, TRecordsForm* f) {
             t.LongPress(f, 0);
             t.TypeIntoDialog(f, QStringLiteral("3"));
             f->PosLayout()->PlusButton()->click();
             EXPECT_EQ(f->PosLayout()->ValueEdit()->text(), QStringLiteral("4"));
             f->PosLayout()->OkButton()->click();
         },
         {{"A", 4}}},
        {"the box emptied and Enter: the position shown last stays",
         {{"A", 2}},
         [](PositionsTest& t, TRecordsForm* f) {
             t.LongPress(f, 1);
             // Emptying the box leaves Value at the last number shown, 2, so Enter stores nothing
             // new.
             t.TypeIntoDialog(f, QStringLiteral("\b"));
             EXPECT_EQ(f->PosLayout()->Value(), 2);
             t.TypeIntoDialog(f, QStringLiteral("\r"));
             EXPECT_FALSE(f->PosLayout()->isVisible());
         },
         {{"A", 2}}},
        {"1500 typed reads as 1000; a fifth digit is not taken",
         {{"A", 1}},
         [](PositionsTest& t, TRecordsForm* f) {
             t.LongPress(f, 0);
             // The box takes four digits, so the fifth key is dropped; 1500 is above MaxPos and
             // reads as it.
             t.TypeIntoDialog(f, QStringLiteral("15005"));
             EXPECT_EQ(f->PosLayout()->ValueEdit()->text(), QStringLiteral("1500"));
             EXPECT_EQ(f->PosLayout()->Value(), TPositionDialog::MaxPos);
             f->PosLayout()->OkButton()->click();
         },
         {{"A", 1000}}},
        {"0 typed reads as 1",
         {{"A", 3}},
         [](PositionsTest& t, TRecordsForm* f) {
             t.LongPress(f, 2);
             // Zero is below the lowest position and is read as 1.
             t.TypeIntoDialog(f, QStringLiteral("0\r"));
         },
         {{"A", 1}}},
        {"the minus button stops at 1 and Cancel stores nothing",
         {{"A", 1}},
         [](PositionsTest& t, TRecordsForm* f) {
             t.LongPress(f, 0);
             f->PosLayout()->MinusButton()->click();
             EXPECT_EQ(f->PosLayout()->Value(), 1);
             f->PosLayout()->CancelButton()->click();
             EXPECT_FALSE(f->PosLayout()->isVisible());
         },
         {{"A", 1}}},
        {"close-up on free row 2: 4, 7 and 12 take 2, 3 and 4",
         {{"A", 1}, {"D", 4}, {"G", 7}, {"L", 12}},
         [](PositionsTest&, TRecordsForm* f) {
             // Row 1 is the free position 2; the confirmed close-up moves each later destination
             // down into the gaps in order.
             Select(f, 1);
             AnswerYes();
             f->UpAllRecordsDialog();
         },
         {{"A", 1}, {"D", 2}, {"G", 3}, {"L", 4}}},
        {"close-up on row 1 holding A, B on 3: B gets 1 and the rebuild settles the pair",
         {{"A", 1}, {"B", 3}},
         [](PositionsTest&, TRecordsForm* f) {
             // B is first moved onto A's 1; the rebuild keeps A there, as it sorts first, and
             // repairs B to the first free position, 2.
             Select(f, 0);
             AnswerYes();
             f->UpAllRecordsDialog();
         },
         {{"A", 1}, {"B", 2}}},
        {"close-up answered No changes nothing",
         {{"A", 1}, {"D", 4}},
         [](PositionsTest&, TRecordsForm* f) {
             Select(f, 1);
             QTimer::singleShot(0, [] {
                 // A result of 7 closes the question without Yes, so nothing is moved.
                 if (DialogForm)
                     DialogForm->done(7);
             });
             f->UpAllRecordsDialog();
         },
         {{"A", 1}, {"D", 4}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Title);
        // Each case starts from an empty table and an empty Ids, so no destinations carry over
        // between cases.
        Db().Exec(QStringLiteral("DELETE FROM RECORDS"));
        Ids.clear();
        Make(c.Dests);
        TRecordsForm* form = Open();
        c.Act(*this, form);
        // The rebuild is where clashing positions are repaired, so the stored positions are only
        // compared after it.
        form->PreparePathsGrid();
        for (const auto& [name, pos] : c.Expected) {
            EXPECT_EQ(Pos(name), pos) << name.toStdString();
        }
        delete form;
        Flush();
    }
    // Errors gathers every case's reports, so one check at the end covers the whole table.
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
}

TEST_F(PositionsTest, AStoreWritesBothCopiesEncryptedAndLeavesTheStampAlone)
{
    Make({{"A", 1}, {"B", 2}});
    TRecordsForm* form = Open();
    Select(form, 0);
    form->MovePos(2);
    EXPECT_EQ(ScriptPos(QStringLiteral("A")), QStringLiteral("2"));
    EXPECT_EQ(ScriptPos(QStringLiteral("B")), QStringLiteral("11"));
    // Both rows must hold COMMANDTEXT2 equal to COMMANDTEXT with the encrypted flag set and no
    // plain COMMAND= text left.
    EXPECT_EQ(Db().QueryValue(QStringLiteral("SELECT COUNT(*) FROM RECORDS WHERE CT2ENCRYPTED = 1 AND COMMANDTEXT2 = "
                                             "COMMANDTEXT AND COMMANDTEXT2 NOT LIKE '%COMMAND=%'"))
                  .toInt(),
              2);
    // Both rows still carry the stamp 45000, so storing a position did not restamp either one.
    EXPECT_EQ(Db().QueryValue(QStringLiteral("SELECT COUNT(*) FROM RECORDS WHERE LASTUPDATED = 45000")).toInt(), 2);
}

TEST_F(PositionsTest, AMoveWhoseSecondStoreFailsChangesNothingAndSaysSo)
{
    Make({{"A", 1}, {"B", 2}});
    // B is stored first; A's store then fails on its unreadable script, and both stores must be
    // undone.
    test::Damage(Db(), Ids["A"]); // A's script cannot be read: its store fails after B's
    TRecordsForm* form = Open();
    Errors.clear();
    Select(form, 0);
    form->MovePos(2);
    EXPECT_EQ(Pos(QStringLiteral("A")), 1);
    EXPECT_EQ(Pos(QStringLiteral("B")), 2);
    // B's script holds no position, so the undo covered the script as well as POS.
    EXPECT_EQ(ScriptPos(QStringLiteral("B")), QString()); // B's script untouched as well
    ASSERT_FALSE(Errors.isEmpty());
    EXPECT_TRUE(Errors.last().startsWith(QStringLiteral("The position could not be stored")));
}

TEST_F(PositionsTest, LongPressesThatOpenNoDialog)
{
    Make({{"Partner", 1}, {"B", 3}});
    Db().Exec(QStringLiteral("UPDATE RECORDS SET ISDEFAULT = 1 WHERE ID = :ID"), {{QStringLiteral("ID"), Ids["Partner"]}});
    TRecordsForm* form = Open();
    // Row 0 is the default destination, so the long press refuses with one error and opens no
    // dialog.
    LongPress(form, 0);
    EXPECT_FALSE(form->PosLayout()->isVisible());
    EXPECT_EQ(Errors, QStringList{QStringLiteral("Operation is not available for this Destination")});
    // an empty row: nothing, and its release is no tap (no editor)
    LongPress(form, 1);
    EXPECT_FALSE(form->PosLayout()->isVisible());
    EXPECT_TRUE(Editor.Requests.empty());
    EXPECT_EQ(Errors.size(), 1);
}

TEST_F(PositionsTest, GroupModeListsOfPositionsAndGroups)
{
    Make({{"A", 4}});
    Make({{"Other", 4}, {"Zed", 5}}, 3);
    TRecordsForm* form = Open();
    form->SetGroupMode(true);
    form->SettingsBtnClick();
    ASSERT_TRUE(form->GroupMenu()->isVisible());
    Select(form, 3);
    form->Layout11Click();
    EXPECT_FALSE(form->GroupMenu()->isVisible());
    // The position list holds AssignListCount entries numbered from 1, and its current entry,
    // index 3, is A's position 4.
    ASSERT_EQ(form->PosCB()->count(), TRecordsForm::AssignListCount);
    EXPECT_EQ(form->PosCB()->itemText(0), QStringLiteral("1"));
    EXPECT_EQ(form->PosCB()->itemText(98), QStringLiteral("99"));
    EXPECT_EQ(form->PosCB()->currentIndex(), 3);
    test::SaveScreenshot(form, QStringLiteral("main-window-assign-position-list"));
    // the same entry again: nothing changes
    emit form->PosCB()->activated(3);
    form->PosCB()->hidePopup();
    EXPECT_FALSE(form->PosCB()->isVisible());
    EXPECT_EQ(Pos(QStringLiteral("A")), 4);

    // another group: only GROUPID; 4 is taken there, "A" sorts first and keeps it
    form->SettingsBtnClick();
    test::SaveScreenshot(form, QStringLiteral("main-window-group-mode-menu"));
    Select(form, 3);
    form->AssignToGroupLayoutClick();
    // The group list shows 10 groups, starting on the current group, 0.
    ASSERT_EQ(form->GroupCB()->count(), 10);
    EXPECT_EQ(form->GroupCB()->currentIndex(), 0);
    test::SaveScreenshot(form, QStringLiteral("main-window-assign-group-list"));
    const QString scriptBefore =
        Db().QueryValue(QStringLiteral("SELECT COMMANDTEXT FROM RECORDS WHERE ID = :ID"), {{QStringLiteral("ID"), Ids["A"]}})
            .toString();
    // Moving A to group 3 changes only GROUPID; the stored script text is compared to show it was
    // not rewritten.
    emit form->GroupCB()->activated(3);
    form->GroupCB()->hidePopup();
    EXPECT_EQ(GroupOf(QStringLiteral("A")), 3);
    EXPECT_EQ(Db().QueryValue(QStringLiteral("SELECT COMMANDTEXT FROM RECORDS WHERE ID = :ID"),
                              {{QStringLiteral("ID"), Ids["A"]}})
                  .toString(),
              scriptBefore);
    // Showing group 3 rebuilds its list: A and Other both hold 4, A sorts first and keeps it, and
    // Other is repaired to the first free position, 1, since Zed holds 5.
    form->SetCurrentGroup(3);
    EXPECT_EQ(Pos(QStringLiteral("A")), 4);
    EXPECT_EQ(Pos(QStringLiteral("Other")), 1); // the first free from 1
    EXPECT_TRUE(Errors.isEmpty());
}

TEST_F(PositionsTest, ScreenshotsOfTheDialogAndTheCloseUpQuestion)
{
    Make({{"Mail", 1}, {"Bank", 2}, {"Shop", 5}});
    TRecordsForm* form = Open();
    LongPress(form, 1);
    ASSERT_TRUE(form->PosLayout()->isVisible());
    form->PosLayout()->PlusButton()->click();
    test::SaveScreenshot(form, QStringLiteral("main-window-position-dialog"));
    // The dialog is closed before the close-up so only one of the two is on screen for each
    // screenshot.
    form->ClosePosDialog();
    Select(form, 2);
    QTimer::singleShot(0, [] {
        if (DialogForm) {
            test::SaveScreenshot(DialogForm.data(), QStringLiteral("main-window-close-up-question"));
            // The question is captured, then closed without Yes, so the form stays open with
            // nothing changed.
            DialogForm->done(7);
        }
    });
    form->UpAllRecordsDialog();
    EXPECT_TRUE(form->isVisible());
}

// The group-mode menu shows its entries whole at every size of the window:
// its type at the page's scale where the window is tall enough, each entry
// on its own lines where the window is wide enough, broken between its
// words where it is narrow (as at a doubled scale), and always inside the
// window, under the top bar.
TEST_F(PositionsTest, TheGroupMenuCutsNoEntryAtAnySize)
{
    TRecordsForm* form = Open();
    form->SetGroupMode(true);
    form->SettingsBtnClick();
    TGroupModeMenu* menu = form->GroupMenu();
    ASSERT_TRUE(menu->isVisible());
    const QList<TQMRectangle*> entries = menu->findChildren<TQMRectangle*>();
    ASSERT_EQ(entries.size(), 2);
    for (const QSize size : {QSize(553, 921), QSize(360, 600), QSize(246, 410), QSize(200, 340), QSize(180, 260)}) {
        SCOPED_TRACE(size.width());
        form->resize(size);
        // Processing events lets the resize lay out the menu before its geometry is checked.
        QCoreApplication::processEvents();
        EXPECT_TRUE(form->rect().contains(menu->geometry())) << "the menu at " << menu->x() << "," << menu->y() << " "
                                                             << menu->width() << "x" << menu->height();
        EXPECT_GT(menu->y(), form->TopBar()->geometry().bottom());
        // the page's scale where the window is tall enough for it
        const int pixelSize = size.height() >= 410 ? qRound(TGroupModeMenu::MenuFontSize * form->LayoutScale()) : 0;
        const int lines = test::CheckMenuEntries(menu, entries, pixelSize);
        if (size.width() >= 360) {
            // The two entries fill three lines in all at widths of 360 and more.
            EXPECT_EQ(lines, 3) << "each entry on its own lines";
        }
        test::SaveScreenshot(form, QStringLiteral("main-window-group-mode-menu-%1").arg(size.width()));
    }
}
