#pragma once
#include <QWidget>

class QLabel;
class QPainter;

namespace qm {

class TClickArea;

// The top bar of a window: the shared top-bar background, the title picture
// in the middle (QMImage), a back arrow on the left (NavLeftLayout) and a
// forward arrow on the right (NavRigthLayout, hidden unless asked for), and
// an optional counter on the right (CountLabel). The bar is the window's
// "TopBGImage": holding it locks the program (see TBaseForm). Its height
// follows the screen (ScaleTopLayout).
class TTopBar : public QWidget {
    Q_OBJECT
public:
    explicit TTopBar(QWidget* parent);
    TClickArea* NavLeft() const { return FNavLeft; }
    TClickArea* NavRigth() const { return FNavRigth; }
    TClickArea* TitleImage() const { return FTitle; }
    QLabel* CountLabel(); // made on first use
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void PlaceBanner();
    QWidget* FBanner;
    TClickArea* FNavLeft;
    TClickArea* FNavRigth;
    TClickArea* FTitle;
    QLabel* FCount = nullptr;
};

// Paints the shared top-bar background over the area, or plain Ink while
// there is no picture; the top bar and the bottom bars look alike.
void PaintBarBackground(QPainter& p, const QRect& area);

// A clickable area with an optional picture (a label that emits Clicked
// when pressed and released inside it).
class TClickArea : public QWidget {
    Q_OBJECT
public:
    explicit TClickArea(QWidget* parent);
    void SetPicture(const QPixmap& pm);
    QLabel* Picture() const { return FPicture; }

signals:
    void Clicked();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QLabel* FPicture;
    bool FPressed = false;
};

} // namespace qm
