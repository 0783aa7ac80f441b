#pragma once
#include <QCoreApplication>
#include <QDialog>
#include <QEventLoop>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace qm {

// The switch that stops one background lookup: set it and the work sees it
// through its cancel argument (the network routines then end within about a
// second) and its result is dropped.
using TLookupCancel = std::shared_ptr<std::atomic<bool>>;

inline void CancelLookup(const TLookupCancel& cancel)
{
    if (cancel)
        cancel->store(true);
}

// Runs work on a thread of its own and hands its result to done on the UI
// thread, unless the lookup was cancelled or context is gone by then. The
// work must not touch context or anything else the UI thread owns: it gets
// copies of what it needs and a cancel test to pass to the network
// routines. The thread frees itself; nobody waits for it, so leaving a
// window never waits for the network.
template <class T>
TLookupCancel RunInBackground(QObject* context, std::function<T(const std::function<bool()>& cancelled)> work,
                              std::function<void(const T&)> done)
{
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    const QPointer<QObject> guard(context);
    QThread* thread = QThread::create([cancel, guard, work = std::move(work), done = std::move(done)] {
        const T result = work([cancel] { return cancel->load(); });
        if (cancel->load())
            return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [cancel, guard, done, result] {
                if (guard && !cancel->load())
                    done(result);
            },
            Qt::QueuedConnection);
    });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    return cancel;
}

// Runs work in the background (as RunInBackground) while the UI thread goes
// on handling events: window keeps repainting and taking clicks. Returns the
// result, or nothing when window was closed (or freed) first: the lookup is
// then cancelled and the caller should just return. Re-entrant calls are the
// caller's to prevent.
template <class T>
std::optional<T> WaitInBackground(QWidget* window, std::function<T(const std::function<bool()>& cancelled)> work)
{
    QEventLoop loop;
    std::optional<T> result;
    QObject context;
    const TLookupCancel cancel = RunInBackground<T>(&context, std::move(work), [&](const T& value) {
        result = value;
        loop.quit();
    });
    QMetaObject::Connection gone, finished;
    if (window) {
        gone = QObject::connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
        if (auto* dialog = qobject_cast<QDialog*>(window))
            finished = QObject::connect(dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    }
    loop.exec();
    QObject::disconnect(gone);
    QObject::disconnect(finished);
    if (!result)
        CancelLookup(cancel);
    return result;
}

} // namespace qm
