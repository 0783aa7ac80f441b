/*
 * Serves the destination list's cell texts to a list view as display data only; SetCells replaces
 * every row in one model reset.
 */
#include "records/main/PathsModel.h"

namespace qm {

int TPathsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(FCells.size()); }

QVariant TPathsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= FCells.size() || role != Qt::DisplayRole)
        return {};
    return FCells.at(index.row());
}

void TPathsModel::SetCells(const QStringList& cells)
{
    beginResetModel();
    FCells = cells;
    endResetModel();
}

} // namespace qm
