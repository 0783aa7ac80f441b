#pragma once
#include <QImage>
#include <QWidget>

namespace qm {

// A picture stretched over the whole control.
class TPictureBox : public QWidget {
    Q_OBJECT
public:
    explicit TPictureBox(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    void SetImage(const QImage& image)
    {
        FImage = image;
        update();
    }
    const QImage& Image() const { return FImage; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QImage FImage;
};

// The slide button of the after-unlock screen: rounded at the bottom, a
// white outline and an arrow pointing up; it fades while it slides.
class TAfterUnlockSlideButton : public QWidget {
    Q_OBJECT
public:
    explicit TAfterUnlockSlideButton(QWidget* parent) : QWidget(parent) { setCursor(Qt::OpenHandCursor); }
    void SetOpacity(qreal o)
    {
        FOpacity = o;
        update();
    }
    qreal Opacity() const { return FOpacity; }
    void SetScale(qreal s) { FScale = s; }
    qreal Scale() const { return FScale; }

signals:
    void Pressed();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override { emit Pressed(); }

private:
    qreal FOpacity = 1;
    qreal FScale = 1;
};

} // namespace qm
