#pragma once
#include <QStringList>
#include <QWidget>
#include <functional>

namespace qm {

// The rows of the group editor: one per group, numbered from 1, the name
// right-aligned before the picture at the right; the selected row filled.
// Presses, moves and releases are handed on in this widget's coordinates.
class TGroupRows : public QWidget {
public:
    static constexpr int RowHeight = 34;

    explicit TGroupRows(QWidget* parent);

    void SetNames(const QStringList& names);
    const QStringList& Names() const { return FNames; }
    int Count() const { return int(FNames.size()); }
    int Selected() const { return FSelected; }
    void SetSelected(int row);
    // The row under a point, -1 below the last row or outside.
    int RowAt(const QPoint& p) const;
    QRect RowRect(int row) const;
    // The band of a row in which its name is written.
    QRect NameRect(int row) const;
    // A row whose name is not drawn (the one being renamed); -1: none.
    void SetHiddenName(int row);

    std::function<void(const QPoint&)> OnPress;
    std::function<void(const QPoint&)> OnMove;
    std::function<void(const QPoint&)> OnRelease;
    std::function<void()> OnLeave;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent*) override;

private:
    QStringList FNames;
    int FSelected = -1;
    int FHiddenName = -1;
};

} // namespace qm
