#pragma once
#include <QCoreApplication>
#include <QThread>

namespace qm {

// Whether the caller runs on the thread of the program's event loop, the one
// its windows live on; false while there is no application.
inline bool OnMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace qm
