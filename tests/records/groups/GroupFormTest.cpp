// The group editor: rows, renaming on the clock, moves and choosing.
#include "MenuEntries.h"
#include "Screenshot.h"
#include "TempHome.h"
#include "core/ErrorReporter.h"
#include "core/MainDM.h"
#include "core/model/Model.h"
#include "core/ui/ManualUiClock.h"
#include "core/ui/QMRectangle.h"
#include "core/ui/UiClock.h"
#include "records/groups/GroupForm.h"
#include "records/groups/GroupRows.h"
#include "records/main/PopupList.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>

using namespace qm;

namespace {

// Fixture that writes a library into a temporary home, drives the UI from a manual clock and
// collects error messages; each test opens forms with Open, and TearDown deletes whatever
// top-level windows are still open.
class GroupFormTest : public test::TTempHomeTest {
protected:
    void SetUp() override
    {
        Home.WriteLibrary(4);
        // The manual clock is installed before the data module and any form exist, so time
        // advances only when a test calls Clock.Advance, and the rename test can place each tick
        // exactly.
        SetUiClock(&Clock);
        ASSERT_TRUE(DM.DataModuleCreate());
        // Loading the groups into the model lets the tests compare the form's rows and the stored
        // order against GetGroups(k).
        Model::GroupManager().LoadFromDB();
        // Every error message lands in Errors; MovesRewriteEveryPlace expects it to stay empty
        // after all its cases.
        SetErrorMessageSink([this](const QString& text) { Errors << text; });
    }
    void TearDown() override
    {
        // The windows are held as QPointer before any is deleted. If deleting one window also
        // deletes another it owns, that pointer becomes null, and deleting null does nothing, so
        // no window is deleted twice.
        std::vector<QPointer<QWidget>> windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            windows.emplace_back(w);
        for (auto& w : windows)
            delete w.data();
        // The windows go first, then the sink, the clock and the data module, so no form still
        // runs after what it uses is gone.
        SetErrorMessageSink({});
        SetUiClock(nullptr);
        DM.BeforeExit();
    }
    TGroupForm* Open()
    {
        auto* form = new TGroupForm;
        form->show();
        // Processing events lets the shown form lay out its grid before a test reads sizes or
        // sends mouse events.
        QCoreApplication::processEvents();
        return form;
    }
    // The group ids in the order of the stored POS.
    std::vector<int> StoredOrder()
    {
        std::vector<int> ids;
        // Sorting by POS lists the ids in the order the groups are stored.
        auto st = DM.UserDB().Prepare(QStringLiteral("SELECT ID FROM GROUPS ORDER BY POS"));
        while (st.Next())
            ids.push_back(int(st.Int(0)));
        return ids;
    }
    // MovesRewriteEveryPlace expects this to read 1 to 10 after each move, so every row's POS is
    // rewritten without gaps or repeats.
    std::vector<int> StoredPos()
    {
        std::vector<int> pos;
        auto st = DM.UserDB().Prepare(QStringLiteral("SELECT POS FROM GROUPS ORDER BY POS"));
        while (st.Next())
            pos.push_back(int(st.Int(0)));
        return pos;
    }
    QString StoredName(int id)
    {
        return DM.UserDB()
            .QueryValue(QStringLiteral("SELECT NAME FROM GROUPS WHERE ID = :ID"), {{QStringLiteral("ID"), id}})
            .toString();
    }
    static void Mouse(QWidget* w, QEvent::Type type, const QPoint& at)
    {
        // The press carries LeftButton in the button state, and the release carries NoButton
        // because the button is already up. sendEvent delivers the event at once, so its effect is
        // visible on return.
        QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    }
    // A press on a row at x and a release dx, dy away.
    static void Tap(TGroupForm* f, int row, int x, int dx = 0, int dy = 0)
    {
        // The press lands at the middle height of the row: for row 3 that is 3 * RowHeight +
        // RowHeight / 2.
        const QPoint at(x, row * TGroupRows::RowHeight + TGroupRows::RowHeight / 2);
        Mouse(f->Grid(), QEvent::MouseButtonPress, at);
        Mouse(f->Grid(), QEvent::MouseButtonRelease, at + QPoint(dx, dy));
    }

    TMainDM DM;
    TManualUiClock Clock;
    QStringList Errors;
};

} // namespace

// The rows must follow the model's group order. The walk through the menu, renaming and place
// chooser also saves a screenshot of each step.
TEST_F(GroupFormTest, TenRowsInTheGroupsOrderAndItsScreenshots)
{
    TGroupForm* f = Open();
    ASSERT_EQ(f->Grid()->Count(), 10);
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(f->Grid()->Names().at(k), Model::GroupManager().GetGroups(k).name);
    test::SaveScreenshot(f, QStringLiteral("group-editor-list"));
    f->Grid()->SetSelected(2);
    f->SettingsBtnClick();
    EXPECT_TRUE(f->MenuRectangle()->isVisible());
    test::SaveScreenshot(f, QStringLiteral("group-editor-menu"));
    f->EditMenuBtnClick();
    f->NameEdit()->setText(QStringLiteral("Work"));
    test::SaveScreenshot(f, QStringLiteral("group-editor-renaming"));
    f->SaveEditorValue();
    // The place chooser is opened after the rename is saved, so it shows the new name.
    f->AssignPosBtnClick();
    test::SaveScreenshot(f, QStringLiteral("group-editor-places"));
    f->PosCB()->hidePopup();
    EXPECT_FALSE(f->PosLayout()->isVisible());
}

// The settings menu shows its entries whole at every size of the window:
// on one line where the window is wide enough, broken between the words
// where it is narrow (as at a doubled scale), and always inside the window.
TEST_F(GroupFormTest, TheMenuCutsNoEntryAtAnySize)
{
    TGroupForm* f = Open();
    f->Grid()->SetSelected(2);
    f->SettingsBtnClick();
    QWidget* menu = f->MenuRectangle();
    ASSERT_TRUE(menu->isVisible());
    const QList<TQMRectangle*> entries = menu->findChildren<TQMRectangle*>();
    // The menu holds three entries; the loop below checks each of them at every window size.
    ASSERT_EQ(entries.size(), 3);
    // as the window first shows it, at the scale its page is shown at
    for (const TQMRectangle* b : entries)
        EXPECT_EQ(b->font().pixelSize(), qRound(TGroupForm::MenuFontSize * f->LayoutScale())) << b->text().toStdString();
    // The sizes run from wide to narrow. At 360 px and wider each entry must fit on one line.
    for (const QSize size : {QSize(553, 921), QSize(360, 600), QSize(246, 410), QSize(200, 340)}) {
        SCOPED_TRACE(size.width());
        f->resize(size);
        QCoreApplication::processEvents();
        EXPECT_TRUE(f->rect().contains(menu->geometry())) << "the menu at " << menu->x() << "," << menu->y() << " "
                                                          << menu->width() << "x" << menu->height();
        // at the page's scale (the window's design type there), where the window is tall enough for it
        const int pixelSize = size.width() >= 246 ? qRound(TGroupForm::MenuFontSize * f->LayoutScale()) : 0;
        const int lines = test::CheckMenuEntries(menu, entries, pixelSize);
        if (size.width() >= 360) {
            EXPECT_EQ(lines, 3) << "each entry on one line";
        }
        test::SaveScreenshot(f, QStringLiteral("group-editor-menu-%1").arg(size.width()));
    }
}

TEST_F(GroupFormTest, TapsChooseOnlyOnTheRightSeventhAndOnlyWithinTenPixels)
{
    // Row is zero-based, XFromRight is the distance from the grid's right edge, Dx and Dy move the
    // release away from the press, Result is the expected dialog result and Selected the chosen
    // index, -1 when nothing is chosen.
    struct TCase {
        const char* Title;
        int Row, XFromRight, Dx, Dy;
        int Result, Selected;
    };
    // Both axes at 10 px are accepted, although that is about 14 px diagonally, while 11 px on one
    // axis is rejected. So the limit applies to each axis on its own.
    const std::vector<TCase> cases = {
        {"right seventh of row 4", 3, 5, 0, 0, 1, 3},
        {"the middle of row 4 only selects", 3, 200, 0, 0, 0, -1},
        {"10 px apart is still a tap", 3, 15, 10, 10, 1, 3},
        {"11 px apart is none", 3, 15, 11, 0, 0, -1},
        {"11 px down is none", 3, 15, 0, 11, 0, -1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Title);
        // A fresh form for each case starts with no result and no choice; the fixed width puts the
        // right seventh in a known place.
        TGroupForm* f = Open();
        f->resize(360, 600);
        QCoreApplication::processEvents();
        Tap(f, c.Row, f->Grid()->width() - c.XFromRight, c.Dx, c.Dy);
        EXPECT_EQ(f->result(), c.Result);
        EXPECT_EQ(f->SelectedGroupIndex, c.Selected);
        delete f;
    }
}

TEST_F(GroupFormTest, ARenameIsStoredOnceTheNameHasStayedForATick)
{
    TGroupForm* f = Open();
    // the first group keeps its name
    f->Grid()->SetSelected(0);
    f->EditMenuBtnClick();
    // The first group cannot be renamed, so its name edit stays hidden.
    EXPECT_FALSE(f->NameEdit()->isVisible());

    const int id = Model::GroupManager().GetGroups(2).id;
    f->Grid()->SetSelected(2);
    f->EditMenuBtnClick();
    ASSERT_TRUE(f->NameEdit()->isVisible());
    EXPECT_EQ(f->NameEdit()->text(), Model::GroupManager().GetGroups(2).name);
    Clock.Advance(1000);
    f->NameEdit()->setText(QStringLiteral("Work"));
    // On the first tick the name differs from the previous tick, so editing goes on and nothing is
    // stored yet.
    Clock.Advance(TGroupForm::ResetFocusIntervalMs - 1000); // first tick: changed since before
    EXPECT_TRUE(f->NameEdit()->isVisible());
    EXPECT_NE(StoredName(id), QStringLiteral("Work"));
    // On the second tick the name is unchanged, so it is stored, the edit closes and the timer
    // stops.
    Clock.Advance(TGroupForm::ResetFocusIntervalMs); // second tick, 8 s after opening: unchanged
    EXPECT_FALSE(f->NameEdit()->isVisible());
    EXPECT_EQ(StoredName(id), QStringLiteral("Work"));
    EXPECT_EQ(f->Grid()->Names().at(2), QStringLiteral("Work"));
    EXPECT_FALSE(f->ResetFocusTimer().IsActive());

    // typing goes on: each change waits a whole tick again
    f->EditMenuBtnClick();
    f->NameEdit()->setText(QStringLiteral("Wor"));
    Clock.Advance(TGroupForm::ResetFocusIntervalMs);
    f->NameEdit()->setText(QStringLiteral("Works"));
    // This tick sees "Works", which changed since the tick before, so the edit stays open; only
    // the next tick stores it.
    Clock.Advance(TGroupForm::ResetFocusIntervalMs);
    EXPECT_TRUE(f->NameEdit()->isVisible());
    Clock.Advance(TGroupForm::ResetFocusIntervalMs);
    EXPECT_EQ(StoredName(id), QStringLiteral("Works"));
}

TEST_F(GroupFormTest, AnEmptiedNameStoresTheRowIndexWhenTheBackArrowCloses)
{
    TGroupForm* f = Open();
    const int id = Model::GroupManager().GetGroups(2).id;
    f->Grid()->SetSelected(2);
    f->EditMenuBtnClick();
    // With the name emptied, closing stores the selected row's index, 2, as its name. The form
    // still returns 1 but chooses no group.
    f->NameEdit()->clear();
    f->NavLeftLayoutClick();
    EXPECT_EQ(StoredName(id), QStringLiteral("2"));
    EXPECT_EQ(f->result(), 1);
    EXPECT_EQ(f->SelectedGroupIndex, -1); // the back arrow chooses nothing
}

// Each case starts from POS = ID + 1, which is ids 0 to 9 in order. The case then checks the
// stored order, the dense POS values and the model's reloaded order.
TEST_F(GroupFormTest, MovesRewriteEveryPlace)
{
    struct TCase {
        const char* Title;
        std::function<void(TGroupForm*)> Act;
        std::vector<int> Order;
    };
    const std::vector<TCase> cases = {
        {"5 to 2", [](TGroupForm* f) { f->MoveGroup(5, 2); }, {0, 1, 5, 2, 3, 4, 6, 7, 8, 9}},
        {"2 to 6", [](TGroupForm* f) { f->MoveGroup(2, 6); }, {0, 1, 3, 4, 5, 6, 2, 7, 8, 9}},
        {"place \"7\" for the selected row 2",
         [](TGroupForm* f) {
             f->Grid()->SetSelected(2);
             f->AssignPosBtnClick();
             EXPECT_EQ(f->PosCB()->currentIndex(), 2);
             // Index 6 in the chooser is place 7, so this moves row 2 to row 6, the same as
             // MoveGroup(2, 6). Its expected order matches that case.
             emit f->PosCB()->activated(6);
             f->PosCB()->hidePopup();
         },
         {0, 1, 3, 4, 5, 6, 2, 7, 8, 9}},
        {"dragged from 5 onto 2",
         [](TGroupForm* f) {
             // This turns on dragging. The press on row 5 shows the drag rectangle, and the
             // release over row 2 gives the same order as MoveGroup(5, 2).
             f->Label3Click();
             ASSERT_TRUE(f->DragEnabled());
             const auto y = [](int row) { return row * TGroupRows::RowHeight + TGroupRows::RowHeight / 2; };
             Mouse(f->Grid(), QEvent::MouseButtonPress, QPoint(100, y(5)));
             EXPECT_TRUE(f->DragRectangle()->isVisible());
             Mouse(f->Grid(), QEvent::MouseMove, QPoint(100, y(2)));
             Mouse(f->Grid(), QEvent::MouseButtonRelease, QPoint(100, y(2)));
         },
         {0, 1, 5, 2, 3, 4, 6, 7, 8, 9}},
        {"dropped on itself or below the last row: nothing",
         [](TGroupForm* f) {
             f->Label3Click();
             const auto y = [](int row) { return row * TGroupRows::RowHeight + TGroupRows::RowHeight / 2; };
             Mouse(f->Grid(), QEvent::MouseButtonPress, QPoint(100, y(4)));
             // A release 5 px below the press is still inside row 4, which is a drop on the row
             // itself. y(12) lies below the last row, 9. Neither changes the order.
             Mouse(f->Grid(), QEvent::MouseButtonRelease, QPoint(100, y(4) + 5));
             Mouse(f->Grid(), QEvent::MouseButtonPress, QPoint(100, y(4)));
             Mouse(f->Grid(), QEvent::MouseButtonRelease, QPoint(100, y(12)));
         },
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Title);
        // The POS values are reset, and the model reloaded, before each case, so the order left by
        // the previous move does not carry over.
        DM.UserDB().Exec(QStringLiteral("UPDATE GROUPS SET POS = ID + 1"));
        Model::GroupManager().LoadFromDB();
        TGroupForm* f = Open();
        c.Act(f);
        EXPECT_EQ(StoredOrder(), c.Order);
        EXPECT_EQ(StoredPos(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
        for (int k = 0; k < 10; ++k)
            EXPECT_EQ(Model::GroupManager().GetGroups(k).id, c.Order[std::size_t(k)]);
        delete f;
    }
    // No case may report an error.
    EXPECT_TRUE(Errors.isEmpty());
}
