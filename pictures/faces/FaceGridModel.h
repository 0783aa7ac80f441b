#pragma once
#include "challenge/library/LibraryManager.h"

#include <QPoint>
#include <set>

namespace qm {

// The list a grid of the Add page shows: Familiar (own faces) or
// LookALikes.
enum TCurrentAddTabMode : int { catPersonal = 0, catCommunity = 1 };

// One grid of the Add page without a window: which face stands in which
// cell, which faces are picked, the current cell and the one-column view's
// mapping. The cells live in the picture library's grid model
// (PersonalArray, CommunityArray) so other pages can read them.
//
// Picks belong to faces (by row ID), not to cells: a refill shows each
// picked face where it now stands and drops picks of faces that left the
// list. Row 0, column 0 is always the add cell.
class TFaceGridModel {
public:
    static constexpr int RowHeight = 73;     // grid view
    static constexpr int AddCellHit = 71;    // the add cell reacts inside 0..71
    static constexpr int TapSlop = 10;       // a release farther away is no tap
    static constexpr int MinRows = 4;

    TFaceGridModel(TCurrentAddTabMode mode, TGridColumns& cells);

    TCurrentAddTabMode Mode() const { return FMode; }
    int Columns() const { return FColumns; }
    int Rows() const { return FRows; }

    // Rows for n faces: Familiar round((n + 2.5) / 4) from 16 faces on,
    // LookALikes round((n + 1.5) / 2) from 7 on, else 4: the smallest row
    // count holding the faces and the add cell, never fewer than 4.
    static int RowsFor(TCurrentAddTabMode mode, int faceCount);
    static int ColumnsFor(TCurrentAddTabMode mode) { return mode == catPersonal ? 4 : 2; }

    // Places the list newest first: the last index right of the add cell,
    // then left to right, top to bottom. Picks of faces no longer in the
    // list are dropped; the current cell is cleared.
    void Fill(const TImageList& list);

    bool IsValidCell(int column, int row) const;
    static bool IsAddCell(int column, int row) { return column == 0 && row == 0; }
    // The list index in a cell; -1 for none.
    int IndexAt(int column, int row) const;
    TImageObject* FaceAt(int column, int row) const;
    // The cell that shows a list index; (-1, -1) when none does.
    QPoint CellOfIndex(int index) const;

    // The cell of the grid view a row of the one-column view stands for.
    QPoint OneColumnCell(int row) const { return {row % FColumns, row / FColumns}; }

    bool IsSelected(int column, int row) const;
    // Picks or unpicks the face in a cell (cells without face keep nothing).
    void SetSelected(int column, int row, bool value);
    // Picks or unpicks every face of the list.
    void SetAllSelected(bool value);
    int SelectedCount() const { return int(FPicked.size()); }
    bool IsPicked(const TImageObject* face) const;
    // The picked faces, column by column from the left, each column from
    // the top.
    std::vector<TImageObject*> SelectedFaces() const;

    // The grid's current cell (the last tapped one); (-1, -1) for none.
    QPoint CurrentCell() const { return FCurrent; }
    void SetCurrentCell(const QPoint& cell) { FCurrent = cell; }
    bool HasCurrentRow() const { return FCurrent.y() >= 0; }

    // The face the page's commands act on: the current cell's face, else
    // the first picked face (from the top) of the right-most column that
    // has one; nullptr when there is none.
    TImageObject* SelectedForCommands() const;

    // A press and a release at most TapSlop apart on both axes make a tap.
    static bool IsTap(const QPointF& press, const QPointF& release);
    // Inside the add cell's hit area (grid coordinates).
    static bool InAddCellHitArea(const QPointF& p) { return p.x() > 0 && p.y() > 0 && p.x() < AddCellHit && p.y() < AddCellHit; }

private:
    void SyncFlags();

    TCurrentAddTabMode FMode;
    TGridColumns& FCells;
    int FColumns;
    int FRows = MinRows;
    const TImageList* FList = nullptr;
    std::set<int> FPicked; // row IDs of picked faces
    QPoint FCurrent{-1, -1};
};

} // namespace qm
