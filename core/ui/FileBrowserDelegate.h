#pragma once
#include <QStyledItemDelegate>

namespace qm {

// Paints a row of the file picker: its picture, its name and the full path
// below it. A name or path too long for the row is shortened in the middle,
// so that its beginning and its end (the extension) both show; the row's
// tooltip then gives the whole name.
class TFileBrowserDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int DetailRole = Qt::UserRole;
    static constexpr int TagRole = Qt::UserRole + 1;
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // The texts of a row of that rectangle as it draws them, and its
    // tooltip: the whole name when it is shortened, else empty.
    static QString ShownName(const QRect& row, const QModelIndex& index);
    static QString ShownDetail(const QRect& row, const QModelIndex& index);
    static QString ToolTipFor(const QRect& row, const QModelIndex& index);
};

} // namespace qm
