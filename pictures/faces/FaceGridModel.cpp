/*
 * Lays a face list out over the shared column arrays and keeps picks by face ID. Fill is the entry
 * point: it sizes every column from RowsFor, writes list indexes into the cells newest first,
 * drops picks whose IDs left the list, and SyncFlags then copies the picks into each cell's
 * selected flag. IndexAt, FaceAt and CellOfIndex read those cells back through the list pointer
 * that Fill keeps, so that list must stay alive while the model is used.
 */
#include "pictures/faces/FaceGridModel.h"

#include <QtMath>
#include <cmath>

namespace qm {
namespace {
// Bounds-checked lookup: -1 or any index past the end gives nullptr, which is how empty cells
// resolve to no face.
TImageObject* ItemOf(const TImageList& list, int index)
{
    return index >= 0 && index < int(list.size()) ? list[size_t(index)].get() : nullptr;
}
} // namespace

TFaceGridModel::TFaceGridModel(TCurrentAddTabMode mode, TGridColumns& cells)
    : FMode(mode), FCells(cells), FColumns(ColumnsFor(mode))
{
    // Indexes the shared columns up to Columns() - 1 without growing them, so the array must
    // already hold that many; each column starts with MinRows empty items until Fill.
    for (int c = 0; c < FColumns; ++c)
        FCells[size_t(c)].assign(size_t(FRows), TGridItem{});
}

int TFaceGridModel::RowsFor(TCurrentAddTabMode mode, int faceCount)
{
    const int n = std::max(0, faceCount);
    if (mode == catPersonal)
        return n >= 16 ? int(std::nearbyint((n + 2.5) / 4.0)) : MinRows;
    // Example: 7 LookALikes give round(8.5 / 2) = 4 rows; 8 give round(9.5 / 2) = 5, because nine
    // cells need five rows of two.
    return n >= 7 ? int(std::nearbyint((n + 1.5) / 2.0)) : MinRows;
}

void TFaceGridModel::Fill(const TImageList& list)
{
    FList = &list;
    const int n = int(list.size());
    FRows = RowsFor(FMode, n);
    // Columns past Columns() are emptied, so no stale cells stay readable in them.
    for (int c = 0; c < int(FCells.size()); ++c)
        FCells[size_t(c)].assign(c < FColumns ? size_t(FRows) : 0, TGridItem{});
    // newest first, right of the add cell
    int slot = 1;
    // Slot 0 is the add cell and gets no index. With four columns and three faces, index 2 lands
    // at (1, 0), index 1 at (2, 0) and index 0 at (3, 0); RowsFor makes sure the last slot's row
    // exists.
    for (int index = n - 1; index >= 0; --index, ++slot)
        FCells[size_t(slot % FColumns)][size_t(slot / FColumns)].idx = index;
    // picks of faces that left the list go
    std::set<int> present;
    for (const auto& face : list)
        present.insert(face->ID());
    for (auto it = FPicked.begin(); it != FPicked.end();)
        it = present.count(*it) ? std::next(it) : FPicked.erase(it);
    // The cells now hold other faces, so an old current cell would point at the wrong one.
    FCurrent = {-1, -1};
    SyncFlags();
}

void TFaceGridModel::SyncFlags()
{
    for (int c = 0; c < FColumns; ++c)
        for (auto& cell : FCells[size_t(c)]) {
            const TImageObject* face = FList ? ItemOf(*FList, cell.idx) : nullptr;
            cell.selected = face && FPicked.count(face->ID());
        }
}

bool TFaceGridModel::IsValidCell(int column, int row) const
{
    return column >= 0 && column < FColumns && row >= 0 && row < int(FCells[size_t(column)].size());
}

int TFaceGridModel::IndexAt(int column, int row) const
{
    return IsValidCell(column, row) ? FCells[size_t(column)][size_t(row)].idx : -1;
}

TImageObject* TFaceGridModel::FaceAt(int column, int row) const
{
    return FList ? ItemOf(*FList, IndexAt(column, row)) : nullptr;
}

QPoint TFaceGridModel::CellOfIndex(int index) const
{
    for (int c = 0; c < FColumns; ++c)
        for (int r = 0; r < int(FCells[size_t(c)].size()); ++r)
            if (FCells[size_t(c)][size_t(r)].idx == index && index >= 0)
                return {c, r};
    return {-1, -1};
}

bool TFaceGridModel::IsSelected(int column, int row) const
{
    const TImageObject* face = FaceAt(column, row);
    return face && FPicked.count(face->ID());
}

void TFaceGridModel::SetSelected(int column, int row, bool value)
{
    const TImageObject* face = FaceAt(column, row);
    if (!face)
        return;
    if (value)
        FPicked.insert(face->ID());
    else
        FPicked.erase(face->ID());
    // Fill gives each index one cell, so only this cell's flag needs updating rather than a full
    // SyncFlags.
    FCells[size_t(column)][size_t(row)].selected = value;
}

void TFaceGridModel::SetAllSelected(bool value)
{
    // Cleared first, so false unpicks everything and true replaces the picks with every ID of the
    // list.
    FPicked.clear();
    if (value && FList)
        for (const auto& face : *FList)
            FPicked.insert(face->ID());
    SyncFlags();
}

bool TFaceGridModel::IsPicked(const TImageObject* face) const { return face && FPicked.count(face->ID()); }

std::vector<TImageObject*> TFaceGridModel::SelectedFaces() const
{
    std::vector<TImageObject*> faces;
    for (int c = 0; c < FColumns; ++c)
        for (int r = 0; r < int(FCells[size_t(c)].size()); ++r)
            if (TImageObject* face = FaceAt(c, r); face && FPicked.count(face->ID()))
                faces.push_back(face);
    return faces;
}

TImageObject* TFaceGridModel::SelectedForCommands() const
{
    // The current cell wins only while it holds a face; the add cell or an empty cell falls
    // through to the picks.
    if (HasCurrentRow())
        if (TImageObject* face = FaceAt(FCurrent.x(), FCurrent.y()))
            return face;
    TImageObject* found = nullptr;
    for (int c = 0; c < FColumns; ++c)
        for (int r = 0; r < int(FCells[size_t(c)].size()); ++r)
            if (TImageObject* face = FaceAt(c, r); face && FPicked.count(face->ID())) {
                found = face; // a later column replaces an earlier one
                break;
            }
    return found;
}

bool TFaceGridModel::IsTap(const QPointF& press, const QPointF& release)
{
    // Both bounds are inclusive: a move of exactly 10 pixels still counts as a tap, 11 on either
    // axis does not.
    return std::abs(release.x() - press.x()) <= TapSlop && std::abs(release.y() - press.y()) <= TapSlop;
}

} // namespace qm
