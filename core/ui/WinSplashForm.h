#pragma once
#include <QFutureWatcher>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

class QScreen;

namespace qm {

// The black backdrop raised over the desktop while the program runs; the
// program's windows stay on top of it. It covers the work area of its
// display: a panel that reserves a strip of the screen (and with it the
// notification area) stays in sight, and the window manager, which keeps
// windows out of such strips, leaves the backdrop where it is asked to
// stand. When the work area changes (a panel starts or goes) the backdrop
// follows it. A plain window (no border, no task-bar button), not a
// TBaseForm. It draws its picture itself and has no child widget: the
// start's first showing of it, which the lock screen waits behind, then
// lays out and announces (to accessibility) nothing before it is mapped.
class TFormWinSplash : public QWidget {
    Q_OBJECT
public:
    explicit TFormWinSplash(QWidget* parent = nullptr);
    ~TFormWinSplash() override;
    // The background picture, drawn over the whole window; null (the window
    // black) until PictureLoaded.
    const QPixmap& Picture() const { return FPicture; }
    // The work area of the display the window lies on.
    static QRect BackdropGeometry(const QScreen* screen);
    // Takes the work area of its display again, unless parked.
    void FitToScreen();

signals:
    // The background picture, decoded off the UI thread, is in place.
    void PictureLoaded();

protected:
    void showEvent(QShowEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void LoadPicture();
    void FollowScreen(QScreen* screen);
    QPointer<QScreen> FFollowed;
    bool FScreenWatched = false;
    QPixmap FPicture;
    QFutureWatcher<QImage>* FLoading = nullptr;
};

// The backdrop while there is one.
extern QPointer<TFormWinSplash> WinSplash;

} // namespace qm
