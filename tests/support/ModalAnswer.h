#pragma once
#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <vector>

namespace qm::test {

// The looks of WhenShown still waiting for their window.
inline std::vector<QPointer<QTimer>>& PendingModalAnswers()
{
    static std::vector<QPointer<QTimer>> polls;
    return polls;
}

// Stops every look still waiting: what it would act on (a test's locals,
// often) may be gone. The test program does it after each case.
inline void ForgetModalAnswers()
{
    for (const QPointer<QTimer>& poll : PendingModalAnswers())
        delete poll.data();
    PendingModalAnswers().clear();
}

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
    PendingModalAnswers().emplace_back(poll);
}

} // namespace qm::test
