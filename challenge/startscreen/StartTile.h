#pragma once
#include <QAbstractButton>

namespace qm {

// A tile of the start screen: a white square with a thin outline, a drawn
// picture in its middle and the caption below it.
class TStartTile : public QAbstractButton {
    Q_OBJECT
public:
    enum TPicture { tpFaces, tpPlaces, tpSettings, tpSupport };
    TStartTile(QWidget* parent, TPicture picture, const QString& caption);
    QSize sizeHint() const override { return {140, 132}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void PaintPicture(QPainter& p, const QRectF& box) const;
    TPicture FPicture;
};

} // namespace qm
