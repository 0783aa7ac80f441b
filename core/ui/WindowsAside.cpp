#include "core/ui/WindowsAside.h"
#include "core/LogFile.h"
#include "core/ui/BaseForm.h"
#include "core/ui/ModalStack.h"
#include "core/ui/ProgramWindows.h"

#include <QApplication>
#include <QDialog>
#include <algorithm>

namespace qm {

namespace {
// The windows the lock takes aside: the program's own windows and its
// dialogs (message boxes among them), not the pages inside them, the
// notification icon's window or pop-ups.
bool IsAsideCandidate(const QWidget* w)
{
    return IsProgramWindow(w) && qobject_cast<const QDialog*>(w) != nullptr;
}

// Hides the window; false when it was about to hide itself anyway.
bool HideAside(QWidget* w)
{
    auto* form = qobject_cast<TBaseForm*>(w);
    const bool leaving = form && form->IsHidePending();
    if (form)
        form->CancelHideOnTimer();
    w->hide();
    return !leaving;
}

bool Contains(const std::vector<QPointer<QWidget>>& list, const QWidget* w)
{
    return std::any_of(list.begin(), list.end(), [w](const QPointer<QWidget>& p) { return p.data() == w; });
}
} // namespace

void TWindowsAside::Take(QWidget* front, const std::function<bool(const QWidget*)>& stays)
{
    const auto kept = [&stays](const QWidget* w) { return stays && stays(w); };
    FFront = front;
    // an open pop-up menu grabs the input: it is closed
    for (int i = 0; i < 20; ++i) {
        QWidget* popup = QApplication::activePopupWidget();
        if (!popup)
            break;
        popup->close();
    }
    // the modal runs from the newest down: the window in front of the stack
    // is the only one Qt names, so each is hidden before the next is asked for
    for (int i = 0; i < 100; ++i) {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            break;
        if (kept(modal) || !IsAsideCandidate(modal)) {
            LogFileAdd(QStringLiteral("TWindowsAside.Take: a modal window stays in sight: ") +
                       QString::fromLatin1(modal->metaObject()->className()));
            break;
        }
        PutAside(modal, FModal);
    }
    // then the others, the program's windows in their own order first
    QList<QWidget*> others;
    for (QWidget* w : TBaseForm::FormList())
        others << w;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (!others.contains(w))
            others << w;
    for (QWidget* w : others) {
        if (!w->isVisible() || !IsAsideCandidate(w) || kept(w) || Contains(FModal, w))
            continue;
        PutAside(w, FOthers);
    }
}

void TWindowsAside::PutAside(QWidget* w, std::vector<QPointer<QWidget>>& into)
{
    const QPoint place = w->pos();
    if (!HideAside(w))
        return;
    into.emplace_back(w);
    if (!qobject_cast<TBaseForm*>(w))
        FPlaces.insert(w, place);
}

void TWindowsAside::Return()
{
    std::vector<QPointer<QWidget>> windows;
    for (QWidget* w : Windows())
        windows.emplace_back(w);
    const QPointer<QWidget> front = FFront;
    const QHash<const QWidget*, QPoint> places = FPlaces;
    Forget();
    // (a window may close another as it shows)
    for (const QPointer<QWidget>& w : windows) {
        if (!w || w->isVisible())
            continue; // shown again meanwhile
        w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
        if (const auto place = places.constFind(w.data()); place != places.cend())
            w->move(*place);
        w->show();
    }
    if (front && front->isVisible()) {
        front->raise();
        front->activateWindow();
    }
    // a question that waits before another (in front of the stack of runs) comes back in front
    TModalStack::Settle();
}

void TWindowsAside::Forget()
{
    FModal.clear();
    FOthers.clear();
    FFront = nullptr;
    FPlaces.clear();
}

bool TWindowsAside::IsEmpty() const { return Windows().isEmpty(); }

QList<QWidget*> TWindowsAside::Windows() const
{
    QList<QWidget*> windows;
    for (const QPointer<QWidget>& w : FOthers)
        if (w)
            windows << w.data();
    for (auto it = FModal.rbegin(); it != FModal.rend(); ++it)
        if (*it)
            windows << it->data();
    return windows;
}

} // namespace qm
