#pragma once
#include <QWidget>

namespace qm {

class TAcquireEditor;

// The face editor's frame ("AcquireImage"): paints the editor's frame
// bitmap and hands presses, moves and releases (in its own 140 x 140
// coordinates) to the editor, which moves the picture in the Position
// sub-page only.
class TFrameView : public QWidget {
    Q_OBJECT
public:
    TFrameView(TAcquireEditor& editor, QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    TAcquireEditor& FEditor;
};

} // namespace qm
