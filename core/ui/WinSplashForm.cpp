#include "core/ui/WinSplashForm.h"
#include "core/AppPaths.h"
#include "core/LogFile.h"
#include "core/ui/BaseForm.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

namespace qm {

QPointer<TFormWinSplash> WinSplash;

TFormWinSplash::TFormWinSplash(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , FBGImage(new QLabel(this))
{
    setObjectName(QStringLiteral("FormWinSplash"));
    setWindowTitle(QStringLiteral("Quillmere"));
    setProperty("qmBackdrop", true);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    FBGImage->setObjectName(QStringLiteral("BGImage"));
    FBGImage->setScaledContents(true);
    const QString file = AppPaths::ProgramFile(QStringLiteral("images/black-background 2.png"));
    if (!FPicture.load(file))
        LogFileAdd(QStringLiteral("TFormWinSplash: cannot load ") + file);
    FBGImage->setPixmap(FPicture);
    TBaseForm::RegisterForm(this);
}

TFormWinSplash::~TFormWinSplash() { TBaseForm::UnregisterForm(this); }

QRect TFormWinSplash::BackdropGeometry(const QScreen* screen)
{
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

void TFormWinSplash::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    setGeometry(BackdropGeometry(screen()));
    raise();
    activateWindow();
}

void TFormWinSplash::resizeEvent(QResizeEvent*) { FBGImage->setGeometry(rect()); }

} // namespace qm
