#pragma once
#include <QImage>
#include <QStyledItemDelegate>

namespace qm {

// Draws a row of the device registry: the device's name with its MAC
// address under it, and at the right the row's button (a rounded square
// with an icon and its caption: "Export" for this device, "Import" for the
// other rows, "Sync" in sync mode). Filler rows show only their button.
class TDeviceRowDelegate : public QStyledItemDelegate {
public:
    static constexpr int RowHeight = 58;

    explicit TDeviceRowDelegate(QObject* parent);
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    bool IsSync = false;
    int EditingRow = -1; // the row under the open name editor: no texts
    qreal Opacity = 1.0; // 0.5 while a name is being edited

    // The caption of a row's button.
    static QString Caption(bool isSync, int row);

private:
    QImage FExport;
    QImage FImport;
};

} // namespace qm
