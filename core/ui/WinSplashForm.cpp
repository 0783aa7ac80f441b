#include "core/ui/WinSplashForm.h"
#include "core/AppPaths.h"
#include "core/LogFile.h"
#include "core/ui/BaseForm.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <QtConcurrent/QtConcurrentRun>

namespace qm {

QPointer<TFormWinSplash> WinSplash;

TFormWinSplash::TFormWinSplash(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FormWinSplash"));
    setWindowTitle(QStringLiteral("Quillmere"));
    setProperty("qmBackdrop", true);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    // Made at its place, so that its first showing does not resize it.
    setGeometry(BackdropGeometry(nullptr));
    TBaseForm::RegisterForm(this);
}

TFormWinSplash::~TFormWinSplash() { TBaseForm::UnregisterForm(this); }

QRect TFormWinSplash::BackdropGeometry(const QScreen* screen)
{
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

void TFormWinSplash::FitToScreen()
{
    if (TBaseForm::IsParked(this))
        return; // a minimised program keeps it out of sight
    const QRect place = BackdropGeometry(screen());
    if (geometry() != place)
        setGeometry(place);
}

void TFormWinSplash::FollowScreen(QScreen* s)
{
    if (FFollowed == s)
        return;
    if (FFollowed)
        disconnect(FFollowed, nullptr, this, nullptr);
    FFollowed = s;
    if (!s)
        return;
    connect(s, &QScreen::availableGeometryChanged, this, [this] { FitToScreen(); });
    connect(s, &QScreen::geometryChanged, this, [this] { FitToScreen(); });
}

void TFormWinSplash::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    FollowScreen(screen());
    QWindow* handle = windowHandle();
    if (handle && !FScreenWatched) {
        FScreenWatched = true;
        connect(handle, &QWindow::screenChanged, this, [this](QScreen* s) {
            FollowScreen(s);
            FitToScreen();
        });
    }
    setGeometry(BackdropGeometry(screen()));
    raise();
    activateWindow();
    // Once the start has shown its windows (the next turn of the event loop).
    if (!FLoading)
        QTimer::singleShot(0, this, [this] { LoadPicture(); });
}

void TFormWinSplash::LoadPicture()
{
    if (FLoading)
        return;
    // The picture (1600 x 1000) is decoded and fitted to the display off the
    // UI thread, after the first showing: the backdrop is black at once and
    // gets its picture a moment later, so the start neither waits for the
    // decoding nor shares the processor with it.
    const QString file = AppPaths::ProgramFile(QStringLiteral("images/black-background 2.png"));
    const QSize target = BackdropGeometry(screen()).size() * devicePixelRatio();
    FLoading = new QFutureWatcher<QImage>(this);
    connect(FLoading, &QFutureWatcher<QImage>::finished, this, [this, file] {
        const QImage picture = FLoading->result();
        if (picture.isNull()) {
            LogFileAdd(QStringLiteral("TFormWinSplash: cannot load ") + file);
            return;
        }
        FPicture = QPixmap::fromImage(picture);
        FPicture.setDevicePixelRatio(devicePixelRatio());
        update();
        emit PictureLoaded();
    });
    FLoading->setFuture(QtConcurrent::run([file, target] {
        QImage picture;
        if (picture.load(file) && target.isValid())
            picture = picture.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return picture;
    }));
}

void TFormWinSplash::paintEvent(QPaintEvent*)
{
    // black (the window's own background) until the picture is there
    if (FPicture.isNull())
        return;
    QPainter p(this);
    // made at the display's size: drawn as it is, unless the window has
    // another size since (another display, or parked)
    if (FPicture.deviceIndependentSize() != QSizeF(size()))
        p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(rect(), FPicture);
}

} // namespace qm
