/*
 * Sends clicks and keys to a window's native handle through Qt Test and counts, with an
 * application-wide event filter, whether the press reached the window or a widget in it. Each
 * function sends press and release, then processes events so that delivery finishes before the
 * count is read.
 */
#include "WindowInput.h"

#include <QApplication>
#include <QEvent>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace qm::test {

namespace {
// Counts the events of one kind that reach the window or a widget in it.
class TReachCounter : public QObject {
public:
    TReachCounter(QWidget* window, std::initializer_list<QEvent::Type> types) : FWindow(window), FTypes(types)
    {
        // An application filter sees events sent to every object, so presses delivered to child
        // widgets count as well.
        qApp->installEventFilter(this);
    }
    ~TReachCounter() override { qApp->removeEventFilter(this); }
    int Count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (std::find(FTypes.begin(), FTypes.end(), e->type()) != FTypes.end()) {
            const QWidget* w = watched->isWidgetType() ? static_cast<QWidget*>(watched) : nullptr;
            if (w && (w == FWindow || w->window() == FWindow))
                ++Count;
        }
        // Never consumes the event, so counting leaves the window's behaviour unchanged.
        return QObject::eventFilter(watched, e);
    }

private:
    QWidget* FWindow;
    std::vector<QEvent::Type> FTypes;
};
} // namespace

bool ClickReaches(QWidget* window, QPoint at)
{
    if (!window || !window->windowHandle())
        return false;
    if (at == QPoint(-1, -1))
        at = window->rect().center();
    TReachCounter counter(window, {QEvent::MouseButtonPress});
    QTest::mousePress(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    QCoreApplication::processEvents();
    return counter.Count > 0;
}

bool KeyReaches(QWidget* window, Qt::Key key)
{
    if (!window || !window->windowHandle())
        return false;
    // Shortcut events count too, since a key taken as a shortcut may never arrive as a KeyPress.
    TReachCounter counter(window, {QEvent::KeyPress, QEvent::ShortcutOverride, QEvent::Shortcut});
    QTest::keyPress(window->windowHandle(), key);
    QTest::keyRelease(window->windowHandle(), key);
    QCoreApplication::processEvents();
    return counter.Count > 0;
}

} // namespace qm::test
