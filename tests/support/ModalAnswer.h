#pragma once
#include <QApplication>
#include <QTimer>
#include <functional>

namespace qm::test {

// Runs action on the next modal window of type T once its loop runs: a
// timer of no interval looks at each turn of the event loop until one shows.
template <typename T>
void WhenShown(std::function<void(T*)> action)
{
    auto* poll = new QTimer;
    poll->setInterval(0);
    QObject::connect(poll, &QTimer::timeout, [poll, action] {
        if (auto* modal = qobject_cast<T*>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            action(modal);
        }
    });
    poll->start();
}

} // namespace qm::test
