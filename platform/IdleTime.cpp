#include "platform/IdleTime.h"

#include <QEvent>
#include <QGuiApplication>
#include "platform/X11Idle.h"

namespace qm {

TInputTracker::TInputTracker()
{
    FLastInput.start();
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

bool TInputTracker::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
        FLastInput.restart();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

TDesktopIdleSource::TDesktopIdleSource() = default;

TDesktopIdleSource::~TDesktopIdleSource() = default;

qint64 TDesktopIdleSource::SystemIdleSeconds()
{
    const qint64 ms = x11::DesktopIdleMs(IdleDisplay());
    return (ms >= 0 ? ms : FTracker.IdleMs()) / 1000;
}

void* TDesktopIdleSource::IdleDisplay() const
{
    // Looked up at the first question, not at start: asking the server for
    // its extensions takes round trips the lock screen would wait for.
    if (!FDisplayLooked) {
        FDisplayLooked = true;
        FDisplay = x11::ScreensaverDisplay();
    }
    return FDisplay;
}

qint64 TDesktopIdleSource::ProgramIdleSeconds() { return FTracker.IdleMs() / 1000; }

} // namespace qm
