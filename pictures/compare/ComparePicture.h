#pragma once
#include <QImage>
#include <QWidget>

namespace qm {

// One face of the shown pair: a white rounded card with the picture fitted
// in it. Without a picture the card stays empty; a face flagged for deletion
// is blanked and says so.
class TComparePicture : public QWidget {
    Q_OBJECT
public:
    explicit TComparePicture(QWidget* parent = nullptr);
    void SetPicture(const QImage& picture, bool flagged);
    const QImage& Picture() const { return FPicture; }
    bool Flagged() const { return FFlagged; }
    QSize sizeHint() const override { return {132, 132}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QImage FPicture;
    bool FFlagged = false;
};

} // namespace qm
