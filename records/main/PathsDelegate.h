#pragma once
#include <QImage>
#include <QStyledItemDelegate>
#include <functional>

namespace qm {

class TPathRecord;

// Draws a row of the destination list: the selection fill, a line along the
// bottom, the row number (not in search results), the row picture at the
// right, the name (an empty position's text centred) and, for a destination
// whose password has expired, "Refresh" in red under the name.
class TPathsDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int RowHeight = 34;

    explicit TPathsDelegate(QObject* parent = nullptr);

    // The destination of an ID with its script read (nullptr: none).
    std::function<const TPathRecord*(int id)> RecordFor;
    // The current moment as a day number (tests set it).
    std::function<double()> Now;
    void SetShowNumbers(bool value) { FShowNumbers = value; }
    bool ShowNumbers() const { return FShowNumbers; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QImage FRowPicture; // "sh5"
    bool FShowNumbers = true;
};

} // namespace qm
