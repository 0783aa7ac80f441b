/*
 * Keeps a process-wide list of the windows in modal runs, oldest first, held through QPointer so
 * deleted windows drop out. Constructing a TRun hides every visible question box of an older run,
 * remembering where it stood, and appends the new window. Destroying a TRun removes its entry and
 * any dead ones, then calls Settle. Settle shows the newest entry again if it was set aside, or
 * raises it if it is a visible question box.
 */
#include "core/ui/ModalStack.h"
#include "core/LogFile.h"
#include "core/ProgramExit.h"
#include "core/ui/DialogForm.h"

#include <QMessageBox>
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <vector>

namespace qm {

namespace {
struct TRunEntry {
    QPointer<QWidget> Window;
    bool Aside = false; // taken out of sight for a newer run
    QPoint Place;       // where it stood
};

// A function-local static built on first use; reached only from the UI thread.
std::vector<TRunEntry>& RunList()
{
    static std::vector<TRunEntry> runs;
    return runs;
}

QString NameOf(const QWidget* w)
{
    const QString name = w->objectName();
    return QString::fromLatin1(w->metaObject()->className()) + (name.isEmpty() ? QString() : QLatin1Char(' ') + name);
}

void Front(QWidget* w)
{
    w->raise();
    w->activateWindow();
}
} // namespace

TModalStack::TRun::TRun(QWidget* window)
    : FWindow(window)
{
    for (TRunEntry& run : RunList()) {
        QWidget* older = run.Window.data();
        // A window already hidden is not marked aside, so Settle will not show it again later.
        if (!older || run.Aside || older == window || !older->isVisible() || !IsQuestionBox(older))
            continue;
        run.Place = older->pos();
        run.Aside = true;
        older->hide();
        LogFileAdd(QStringLiteral("TModalStack: %1 steps aside while %2 waits for its answer")
                       .arg(NameOf(older), NameOf(window)));
    }
    RunList().push_back({window, false, {}});
}

TModalStack::TRun::~TRun()
{
    auto& runs = RunList();
    // Dead entries go as well, so the newest entry Settle looks at is a live window.
    runs.erase(std::remove_if(runs.begin(), runs.end(),
                              [this](const TRunEntry& run) { return !run.Window || run.Window.data() == FWindow; }),
               runs.end());
    Settle();
}

void TModalStack::TRun::Shown()
{
    if (FWindow && FWindow->isVisible())
        Front(FWindow);
}

void TModalStack::Settle()
{
    auto& runs = RunList();
    runs.erase(std::remove_if(runs.begin(), runs.end(), [](const TRunEntry& run) { return !run.Window; }), runs.end());
    if (runs.empty() || IsProgramExiting())
        return;
    // Only the newest run is acted on. An older box set aside stays hidden until every run after
    // it has ended and it becomes the newest.
    TRunEntry& newest = runs.back();
    QWidget* w = newest.Window.data();
    if (newest.Aside) {
        newest.Aside = false;
        if (w->isVisible())
            return; // shown again meanwhile
        w->move(newest.Place);
        w->show();
        Front(w);
        LogFileAdd(QStringLiteral("TModalStack: %1 comes back for its answer").arg(NameOf(w)));
    } else if (w->isVisible() && IsQuestionBox(w)) {
        Front(w);
    }
}

bool TModalStack::IsQuestionBox(const QWidget* window)
{
    return qobject_cast<const QMessageBox*>(window) || qobject_cast<const TDialogForm*>(window);
}

QList<QWidget*> TModalStack::Runs()
{
    QList<QWidget*> windows;
    for (const TRunEntry& run : RunList())
        if (run.Window)
            windows << run.Window.data();
    return windows;
}

// Entries whose window has been deleted are left out, as in Runs.
QList<QWidget*> TModalStack::SetAside()
{
    QList<QWidget*> windows;
    for (const TRunEntry& run : RunList())
        if (run.Window && run.Aside)
            windows << run.Window.data();
    return windows;
}

} // namespace qm
