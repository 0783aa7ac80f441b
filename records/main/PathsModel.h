#pragma once
#include <QAbstractListModel>
#include <QStringList>

namespace qm {

// The rows of the destination list for its view: one cell text each
// (name, separator and ID, or an empty position). Replaced whole.
class TPathsModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    void SetCells(const QStringList& cells);
    const QStringList& Cells() const { return FCells; }

private:
    QStringList FCells;
};

} // namespace qm
