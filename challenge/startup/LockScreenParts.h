#pragma once
#include <QPixmap>
#include <QWidget>

namespace qm {

// The painted parts of the lock-screen design.

// The slide button: a peach tab with rounded bottom corners and an arrow
// pointing up.
class TSlideButton : public QWidget {
    Q_OBJECT
public:
    explicit TSlideButton(QWidget* parent);
    void SetOpacity(double opacity);
    double Opacity() const { return FOpacity; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double FOpacity = 1.0;
};

// The bottom bar: a light band with the slide hint along its bottom.
class TLockBottomBar : public QWidget {
    Q_OBJECT
public:
    explicit TLockBottomBar(QWidget* parent);
    void SetHint(const QString& hint);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString FHint;
};

// The white panel that holds the program's mark.
class TLockPanel : public QWidget {
    Q_OBJECT
public:
    explicit TLockPanel(QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;
};

// The program's mark and name, centred. The picture (drawn with the fonts
// set up on a thread of its own at the start) is taken when the view is
// first painted, not when it is made: at a start that shows the partner's
// picture first, the lock screen is built but not shown, and it then waits
// for no drawing.
class TBrandPictureView : public QWidget {
    Q_OBJECT
public:
    explicit TBrandPictureView(QWidget* parent);
    bool HasPicture() const { return !FPicture.isNull(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QPixmap FPicture;
};

} // namespace qm
