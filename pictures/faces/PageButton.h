#pragma once
#include <QAbstractButton>
#include <QPixmap>

namespace qm {

// A square button of the faces window's pages: white with a thin outline,
// a picture from images/ over a short caption; the fill turns light blue
// while the pointer is over it. A long press emits LongPressed instead of
// clicked (the bin's "delete all").
class TPageButton : public QAbstractButton {
    Q_OBJECT
public:
    TPageButton(QWidget* parent, const QString& objectName, const QString& picture, const QString& caption);
    QSize sizeHint() const override { return {57, 57}; }
    bool Hovered() const { return FHover; }
    // Presses held this long count as a long press (0: none).
    void SetLongPressMs(int ms) { FLongPressMs = ms; }

signals:
    void LongPressed();

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QPixmap FPicture;
    bool FHover = false;
    int FLongPressMs = 0;
    qint64 FPressedAt = 0;
};

} // namespace qm
