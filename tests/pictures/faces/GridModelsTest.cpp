// The Add page's grid rules, zoom and first-run hint, without a window.
#include "challenge/library/LibraryManager.h"
#include "pictures/faces/FaceGridModel.h"
#include "pictures/faces/FirstRunHint.h"
#include "pictures/faces/GridZoom.h"

#include <gtest/gtest.h>

using namespace qm;

namespace {
TImageList Faces(int count)
{
    TImageList list;
    for (int i = 0; i < count; ++i) {
        auto face = std::make_shared<TImageObject>();
        face->SetID(100 + i);
        face->SetAType(iotUser);
        list.push_back(face);
    }
    return list;
}
} // namespace

TEST(FaceGridRules, RowsFollowTheFaceCount)
{
    const struct {
        TCurrentAddTabMode mode;
        int faces;
        int rows;
    } cases[] = {{catPersonal, 0, 4},   {catPersonal, 15, 4},  {catPersonal, 16, 5},  {catPersonal, 19, 5},
                 {catPersonal, 20, 6},  {catPersonal, 23, 6},  {catPersonal, 24, 7},  {catCommunity, 0, 4},
                 {catCommunity, 6, 4},  {catCommunity, 7, 4},  {catCommunity, 8, 5},  {catCommunity, 9, 5},
                 {catCommunity, 10, 6}};
    for (const auto& c : cases) {
        EXPECT_EQ(TFaceGridModel::RowsFor(c.mode, c.faces), c.rows) << c.mode << " " << c.faces;
        // the rows always hold the faces and the add cell
        EXPECT_GE(c.rows * TFaceGridModel::ColumnsFor(c.mode), c.faces + 1);
    }
}

TEST(FaceGridRules, NewestFaceStandsRightOfTheAddCell)
{
    TGridColumns cells;
    TFaceGridModel familiar(catPersonal, cells);
    const TImageList list = Faces(6);
    familiar.Fill(list);
    EXPECT_EQ(familiar.IndexAt(0, 0), -1); // the add cell
    const struct {
        int column, row, index;
    } places[] = {{1, 0, 5}, {2, 0, 4}, {3, 0, 3}, {0, 1, 2}, {1, 1, 1}, {2, 1, 0}, {3, 1, -1}};
    for (const auto& p : places)
        EXPECT_EQ(familiar.IndexAt(p.column, p.row), p.index) << p.column << "," << p.row;

    TGridColumns two;
    TFaceGridModel lookAlikes(catCommunity, two);
    const TImageList three = Faces(3);
    lookAlikes.Fill(three);
    EXPECT_EQ(lookAlikes.IndexAt(1, 0), 2);
    EXPECT_EQ(lookAlikes.IndexAt(0, 1), 1);
    EXPECT_EQ(lookAlikes.IndexAt(1, 1), 0);
    EXPECT_EQ(lookAlikes.Rows(), 4);
    EXPECT_TRUE(two[2].empty()); // two columns only
}

TEST(FaceGridRules, TapsCountWithinTenOnBothAxes)
{
    const struct {
        QPointF release;
        bool tap;
    } cases[] = {{{10, 0}, true}, {{0, 10}, true}, {{-10, 10}, true}, {{11, 0}, false}, {{0, -11}, false}, {{10.5, 3}, false}};
    for (const auto& c : cases)
        EXPECT_EQ(TFaceGridModel::IsTap(QPointF(0, 0), c.release), c.tap) << c.release.x() << "," << c.release.y();
}

TEST(FaceGridRules, CommandsActOnTheRightMostPickedColumn)
{
    TGridColumns cells;
    TFaceGridModel grid(catPersonal, cells);
    const TImageList list = Faces(8);
    grid.Fill(list);
    // row 1 holds indexes 4 (column 0) .. 1 (column 3)
    for (int column : {1, 2, 3})
        grid.SetSelected(column, 1, true);
    EXPECT_EQ(grid.SelectedForCommands(), list[1].get()); // column 3
    // a picked face higher up in column 3 wins within its column
    grid.SetSelected(3, 0, true);
    EXPECT_EQ(grid.SelectedForCommands(), list[5].get());
    // the current cell comes first
    grid.SetCurrentCell({1, 1});
    EXPECT_EQ(grid.SelectedForCommands(), list[3].get());
    grid.SetAllSelected(false);
    grid.SetCurrentCell({-1, -1});
    EXPECT_EQ(grid.SelectedForCommands(), nullptr);
}

TEST(FaceGridRules, PicksFollowTheirFacesThroughARefill)
{
    TGridColumns cells;
    TFaceGridModel grid(catPersonal, cells);
    TImageList list = Faces(5);
    grid.Fill(list);
    const QPoint picked = grid.CellOfIndex(2);
    grid.SetSelected(picked.x(), picked.y(), true);
    TImageObject* face = list[2].get();
    // a new face joins: every face moves one cell on
    auto added = std::make_shared<TImageObject>();
    added->SetID(500);
    list.push_back(added);
    grid.Fill(list);
    EXPECT_FALSE(grid.IsSelected(picked.x(), picked.y())); // the cell's new face is not picked
    const QPoint now = grid.CellOfIndex(2);
    EXPECT_TRUE(grid.IsSelected(now.x(), now.y()));
    EXPECT_TRUE(cells[size_t(now.x())][size_t(now.y())].selected); // the library's model says the same
    ASSERT_EQ(grid.SelectedFaces().size(), 1u);
    EXPECT_EQ(grid.SelectedFaces().front(), face);
    // a face that left the list takes its pick along
    list.erase(list.begin() + 2);
    grid.Fill(list);
    EXPECT_EQ(grid.SelectedCount(), 0);
}

TEST(GridZoom, ThirtyEightTicksEachWay)
{
    TGridZoom zoom;
    zoom.Start(73, 0);
    int ticks = 1;
    while (zoom.Tick())
        ++ticks;
    EXPECT_EQ(ticks, 38);
    EXPECT_EQ(zoom.RowHeight(), 300);
    EXPECT_TRUE(zoom.OneColumnView());

    zoom.Start(300, 0);
    ticks = 1;
    while (zoom.Tick())
        ++ticks;
    EXPECT_EQ(ticks, 38);
    EXPECT_EQ(zoom.RowHeight(), 73);
    EXPECT_FALSE(zoom.OneColumnView());
}

TEST(GridZoom, PinchNeedsMoreThanThirty)
{
    const struct {
        double height, start, now;
        TGridZoom::TDirection direction;
    } cases[] = {{73, 100, 131, TGridZoom::zdOut}, {73, 100, 130, TGridZoom::zdNone}, {300, 100, 69, TGridZoom::zdIn},
                 {73, 100, 60, TGridZoom::zdNone}, {150, 100, 140, TGridZoom::zdNone}};
    for (const auto& c : cases) {
        TGridZoom zoom;
        const bool started = zoom.StartPinch(c.height, 0, c.start, c.now);
        EXPECT_EQ(started ? zoom.Direction() : TGridZoom::zdNone, c.direction) << c.height << " " << c.now;
    }
}

TEST(FirstRunHint, StagesOnTheClockTapsAndAtMostThreeShowings)
{
    TFirstRunHint hint;
    EXPECT_FALSE(hint.ShouldArm(12));
    ASSERT_TRUE(hint.ShouldArm(11));
    hint.Arm(1000);
    EXPECT_EQ(hint.Tag(), 1);
    EXPECT_FALSE(hint.Advance(2500)); // 1500 ms is not yet more than 1500
    EXPECT_TRUE(hint.Advance(2501));
    EXPECT_EQ(hint.Stage(), 2);
    EXPECT_TRUE(hint.Advance(4002));
    EXPECT_EQ(hint.Tag(), 10);

    // a tap ends the hint in either stage (the tap goes on to the editor)
    hint.Arm(0);
    hint.Tap();
    EXPECT_EQ(hint.Tag(), 20);
    hint.Arm(0);
    EXPECT_TRUE(hint.Advance(1501));
    EXPECT_EQ(hint.Stage(), 2);
    hint.Tap();
    EXPECT_EQ(hint.Tag(), 30);
    hint.Tap(); // no hint showing: nothing more is counted
    EXPECT_EQ(hint.Tag(), 30);
    EXPECT_FALSE(hint.ShouldArm(0)); // three showings in this run
}
