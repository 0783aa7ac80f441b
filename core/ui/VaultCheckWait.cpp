#include "core/ui/VaultCheckWait.h"
#include "core/db/WriteGate.h"
#include "core/ui/ProgressForm.h"

#include <QApplication>
#include <QLabel>
#include <QMetaObject>
#include <QPointer>
#include <QProgressBar>
#include <atomic>
#include <memory>

namespace qm::VaultCheckWait {
namespace {

QPointer<TProgressForm> gShown;

void Wait(TWriteGate& gate, int quietMs)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || gate.WaitFor(quietMs))
        return; // the caller waits on
    // The verdict wakes the main thread: its flag, then an event for it.
    auto settled = std::make_shared<std::atomic<bool>>(false);
    gate.OnVerdict([settled] {
        settled->store(true);
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [] {}, Qt::QueuedConnection);
    });
    std::unique_ptr<TProgressForm> window;
    if (!settled->load()) {
        window = std::make_unique<TProgressForm>();
        window->setObjectName(QStringLiteral("VaultCheckWait"));
        window->ProgressLabel()->setText(Text());
        window->ProgressBar()->hide(); // (its moving bar would need the timers that wait)
        window->show();
        gShown = window.get();
    }
    // Drawing goes on; input and timers wait for the write.
    while (!settled->load())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::X11ExcludeTimers
                                        | QEventLoop::WaitForMoreEvents);
    gShown = nullptr;
    if (window)
        window->hide();
}

} // namespace

QString Text()
{
    return QStringLiteral("Quillmere is checking your vault, as it does at every start, before it writes to it. Your "
                          "change is saved as soon as the check is done.");
}

TProgressForm* Shown() { return gShown.data(); }

void Install(int quietMs)
{
    TWriteGate::SetMainThreadWaiter([quietMs](TWriteGate& gate) { Wait(gate, quietMs); });
}

void Uninstall() { TWriteGate::SetMainThreadWaiter({}); }

} // namespace qm::VaultCheckWait
