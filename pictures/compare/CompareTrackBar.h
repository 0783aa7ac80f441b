#pragma once
#include <QSlider>

namespace qm {

// The similarity slider of the duplicate finder: a horizontal line at half
// the height with 21 ticks rising from it (the middle one twice as high),
// all in one grey-blue stroke, and a round thumb on the tick of the value.
// Pressing or dragging anywhere moves the thumb to the nearest tick.
class TCompareTrackBar : public QSlider {
    Q_OBJECT
public:
    static constexpr int TickCount = 21;

    explicit TCompareTrackBar(QWidget* parent = nullptr);
    // x of tick i (0 to 20) inside the control.
    qreal TickX(int i) const;
    // The value the tick nearest to x stands for.
    int ValueAt(qreal x) const;
    QSize sizeHint() const override { return {300, 34}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    bool FDragging = false;
};

} // namespace qm
