#pragma once
#include <QAbstractButton>
#include <QPixmap>

namespace qm {

// One picture cell of the challenge grid: the picture in a rounded frame;
// a picked cell wears a green ring and a check badge.
class TGridCellButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit TGridCellButton(QWidget* parent, int side);
    void SetPicture(const QImage& image);
    void ClearPicture();
    bool HasPicture() const { return !FPicture.isNull(); }
    void SetPicked(bool picked);
    // An add-face placeholder without its picture: a drawn "add a face" mark.
    void SetPlaceholder(bool placeholder);
    bool IsPlaceholder() const { return FPlaceholder; }
    bool IsPicked() const { return FPicked; }
    QSize sizeHint() const override { return {FSide, FSide}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int FSide;
    QPixmap FPicture;
    bool FPicked = false;
    bool FPlaceholder = false;
};

} // namespace qm
