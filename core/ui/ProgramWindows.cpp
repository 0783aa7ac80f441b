#include "core/ui/ProgramWindows.h"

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
// waits for the window's first exposure.
class TMinimizeWhenExposed : public QObject {
public:
    TMinimizeWhenExposed(QWidget* window, QWindow* handle)
        : QObject(handle)
        , FWindow(window)
    {
        handle->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            if (FWindow && FWindow->isVisible() && !FWindow->isMinimized())
                FWindow->showMinimized();
            deleteLater();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> FWindow;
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
            for (TMinimizeWhenExposed* pending : handle->findChildren<TMinimizeWhenExposed*>(Qt::FindDirectChildrenOnly))
                delete pending;
        if (w->isMinimized())
            w->showNormal();
    }
}

} // namespace qm
