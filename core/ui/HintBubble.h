#pragma once
#include <QWidget>

class QLabel;

namespace qm {

// The hint bubble of a window: a translucent veil over the whole window with
// a white rounded card near the bottom holding a centred text. A click hides
// it. Its scale follows the window's layout scale.
class THintBubble : public QWidget {
    Q_OBJECT
public:
    explicit THintBubble(QWidget* parent);
    void SetText(const QString& text);
    QString Text() const;
    void SetScale(qreal s);
    QRectF CardRect() const; // the card in window coordinates

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void PlaceLabel();
    QLabel* FLabel;
    qreal FScale = 1;
};

} // namespace qm
