// The swipe between groups with the real pointer on a plain X server: a
// press, a drag sideways across the list and a release turn the groups as
// the Left and Right keys do (to the right: the next group; to the left:
// the one before, round from the first to the last and back); a drag up or
// down leaves the group as it is, and no drag opens a destination. Each
// group's rows are read from the screen.
#include "RealXFixture.h"
#include "core/db/SqliteConnection.h"

using namespace qm;
using namespace qm::test;

namespace {

class SwipeOnXTest : public RealXFixture {
protected:
    // Two destinations in the first group, two in the second and one in
    // the last.
    void SeedVault() override
    {
        TSqliteConnection db;
        db.Open(UserDb(), TSqliteConnection::TOpenMode::ReadWrite);
        db.Exec(QStringLiteral(
            "INSERT INTO RECORDS (NAME, GROUPID, POS, UNICKID, LASTUPDATED, ISMANUAL, ISDEFAULT, COMMANDTEXT, "
            "COMMANDTEXT2, CT2ENCRYPTED) VALUES "
            "('Alpha one', 0, 1, 'SWIPE1', 45000.5, 1, 0, '', '', 1), "
            "('Alpha two', 0, 2, 'SWIPE2', 45000.5, 1, 0, '', '', 1), "
            "('Beta one', 1, 1, 'SWIPE3', 45000.5, 1, 0, '', '', 1), "
            "('Beta two', 1, 2, 'SWIPE4', 45000.5, 1, 0, '', '', 1), "
            "('Omega one', 9, 1, 'SWIPE5', 45000.5, 1, 0, '', '', 1)"));
    }

    // A press on the list's first row, a drag by (dx, dy) in steps as a hand
    // moves, and a release.
    void Drag(const TShownWindow& main, int dx, int dy)
    {
        ASSERT_FALSE(main.Rows.isEmpty()) << "the list shows no row to drag across";
        const QPoint from = main.Rows.first().Rect.center();
        X.Press(from);
        constexpr int kSteps = 8;
        for (int i = 1; i <= kSteps; ++i)
            X.MoveTo(from + QPoint(dx * i / kSteps, dy * i / kSteps));
        X.Release(from + QPoint(dx, dy));
    }

    static QStringList AllNames()
    {
        return {QStringLiteral("Alpha one"), QStringLiteral("Alpha two"), QStringLiteral("Beta one"),
                QStringLiteral("Beta two"), QStringLiteral("Omega one")};
    }

    // The main window once its list shows the group of these names (and
    // the screen shows the window), the names drawn in their order.
    bool ListShows(const QStringList& names, const QString& step, TShownWindow* main)
    {
        const bool shown = ScreenShowsWindow(
            [&](const TShownWindow& w) {
                if (!IsMainWindow(w))
                    return false;
                // every name of the group listed, and none of another
                for (const QString& name : AllNames()) {
                    bool listed = false;
                    for (const TShownRow& row : w.Rows)
                        listed = listed || row.Text.section(QStringLiteral("##**##"), 0, 0) == name; // name##**##id
                    if (listed != names.contains(name))
                        return false;
                }
                return true;
            },
            step, main);
        if (!shown)
            return false;
        QString why;
        EXPECT_TRUE(RowsDrawn(*main, names, &why)) << step.toStdString() << ": " << why.toStdString();
        return true;
    }
};

} // namespace

TEST_F(SwipeOnXTest, ADragAcrossTheListTurnsTheGroupsAndADragDownDoesNot)
{
    TShownWindow main;
    StartUnlockedOnX(&main);
    if (HasFatalFailure())
        return;
    const QStringList alpha{QStringLiteral("Alpha one"), QStringLiteral("Alpha two")};
    const QStringList beta{QStringLiteral("Beta one"), QStringLiteral("Beta two")};
    const QStringList omega{QStringLiteral("Omega one")};
    ASSERT_TRUE(ListShows(alpha, QStringLiteral("swipe-1-first-group"), &main));

    Drag(main, 260, 0);
    ASSERT_TRUE(ListShows(beta, QStringLiteral("swipe-2-dragged-right"), &main));
    Drag(main, -260, 0);
    ASSERT_TRUE(ListShows(alpha, QStringLiteral("swipe-3-dragged-left"), &main));
    Drag(main, -260, 0);
    ASSERT_TRUE(ListShows(omega, QStringLiteral("swipe-4-round-to-the-last"), &main));

    // Down, then up: the list stays on its group, so that a drag to the
    // right then comes round from the last group to the first.
    Drag(main, 20, 200);
    Drag(main, -20, -200);
    Drag(main, 260, 0);
    ASSERT_TRUE(ListShows(alpha, QStringLiteral("swipe-5-dragged-down-up-and-right"), &main));
    for (const TShownWindow& w : Report())
        EXPECT_TRUE(IsMainWindow(w)) << "a drag opened " << WindowLine(w).toStdString();
}
