#include "core/ui/ProgramWindows.h"
#include "core/ui/UiClock.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace qm {

namespace {

// Minimises a window once the window system shows it. A window manager
// ignores a request to minimise a window it has not taken on yet, as with a
// window shown again just before (the menu after a question): the request
// waits for the window's first exposure, but no longer than
// PendingMinimiseMs, and it is dropped when the window is hidden or shown
// again meanwhile: a request left waiting must never minimise a window the
// user brought back, nor one shown later by another step.
class TMinimizeWhenExposed : public QObject {
public:
    TMinimizeWhenExposed(QWidget* window, QWindow* handle)
        : QObject(handle)
        , FWindow(window)
        , FExpiry(UiClock().CreateTimer())
    {
        handle->installEventFilter(this);
        window->installEventFilter(this);
        FExpiry->SetHandler([this] { Drop(); });
        FExpiry->Start(PendingMinimiseMs);
    }
    ~TMinimizeWhenExposed() override
    {
        if (FWindow)
            FWindow->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (FDropped)
            return QObject::eventFilter(watched, event);
        if (watched == FWindow && event->type() == QEvent::Hide) {
            Drop();
        } else if (event->type() == QEvent::Expose && watched != FWindow &&
                   static_cast<QWindow*>(watched)->isExposed()) {
            if (FWindow && FWindow->isVisible() && !FWindow->isMinimized())
                FWindow->showMinimized();
            Drop();
        }
        return QObject::eventFilter(watched, event);
    }

public:
    void Drop()
    {
        if (FDropped)
            return;
        FDropped = true;
        FExpiry->Stop();
        deleteLater();
    }

private:
    QPointer<QWidget> FWindow;
    std::unique_ptr<IUiTimer> FExpiry;
    bool FDropped = false;
};

} // namespace

bool IsProgramWindow(const QWidget* widget)
{
    if (!widget || !widget->isWindow() || widget->graphicsProxyWidget())
        return false;
    switch (widget->windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::Desktop:
        return false;
    default:
        return true;
    }
}

QList<QWidget*> ProgramWindows()
{
    QList<QWidget*> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (IsProgramWindow(w))
            windows << w;
    return windows;
}

QList<QPointer<QWidget>> MinimizeProgramWindows()
{
    QList<QPointer<QWidget>> minimised;
    for (QWidget* w : ProgramWindows()) {
        if (!w->isVisible() || w->isMinimized())
            continue;
        minimised << w;
        QWindow* handle = w->windowHandle();
        if (handle && !handle->isExposed())
            new TMinimizeWhenExposed(w, handle);
        else
            w->showMinimized();
    }
    return minimised;
}

void RestoreProgramWindows(const QList<QPointer<QWidget>>& windows)
{
    for (const QPointer<QWidget>& w : windows) {
        if (!w)
            continue;
        // a minimise still waiting for the window's exposure is dropped
        if (QWindow* handle = w->windowHandle())
            for (QObject* child : handle->children())
                if (auto* pending = dynamic_cast<TMinimizeWhenExposed*>(child))
                    pending->Drop();
        if (w->isMinimized())
            w->showNormal();
    }
}

} // namespace qm
