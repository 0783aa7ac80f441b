#pragma once
#include <QFutureWatcher>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

class QLabel;
class QScreen;

namespace qm {

// The full-screen black backdrop raised over the desktop while the program
// runs; the program's windows stay on top of it. A plain window (no border,
// no task-bar button), not a TBaseForm.
class TFormWinSplash : public QWidget {
    Q_OBJECT
public:
    explicit TFormWinSplash(QWidget* parent = nullptr);
    ~TFormWinSplash() override;
    QLabel* BGImage() const { return FBGImage; } // black until PictureLoaded
    // The whole display the window lies on (not its work area).
    static QRect BackdropGeometry(const QScreen* screen);

signals:
    // The background picture, decoded off the UI thread, is in place.
    void PictureLoaded();

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void LoadPicture();
    QLabel* FBGImage;
    QPixmap FPicture;
    QFutureWatcher<QImage>* FLoading = nullptr;
};

// The backdrop while there is one.
extern QPointer<TFormWinSplash> WinSplash;

} // namespace qm
