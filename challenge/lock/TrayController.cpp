/*
 * Keeps minimised windows of the program reachable. An application-wide event filter sees base
 * forms being minimised and restored. WindowMinimized shows the tray icon and moves the backdrop
 * to kParkedLeft. Without a notification area, it also starts timers that retry the area or bring
 * a lock window back unasked. WindowRestored undoes all of this. AppRestore restores every
 * minimised form and raises the front one. Reconcile cleans up after a minimised window is hidden
 * or closed.
 */
#include "challenge/lock/TrayController.h"
#include "challenge/lock/LockState.h"
#include "core/LogFile.h"
#include "core/ui/BaseForm.h"
#include "core/ui/FormPlacement.h"
#include "core/ui/WinSplashForm.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <QEvent>
#include <QWidget>
#include <QWindowStateChangeEvent>

namespace qm {

// This constructor sets the icon up at once. The factory constructor leaves FIcon empty until
// Icon() is first called.
TTrayController::TTrayController(std::unique_ptr<ITrayIcon> icon, QObject* parent)
    : QObject(parent)
    , FIcon(icon ? std::move(icon) : std::make_unique<TNullTrayIcon>())
{
    SetUpIcon();
}

// Without a given check, IsNotificationAreaAvailable decides when the area retry succeeds.
TTrayController::TTrayController(TIconFactory makeIcon, TAreaCheck areaAvailable, QObject* parent)
    : QObject(parent)
    , FMakeIcon(std::move(makeIcon))
    , FAreaAvailable(areaAvailable ? std::move(areaAvailable) : TAreaCheck(IsNotificationAreaAvailable))
{
}

ITrayIcon& TTrayController::Icon()
{
    if (!FIcon) {
        // A missing factory or a null result gives the null icon, so the returned reference always
        // refers to an icon.
        FIcon = FMakeIcon ? FMakeIcon() : nullptr;
        if (!FIcon)
            FIcon = std::make_unique<TNullTrayIcon>();
        SetUpIcon();
    }
    return *FIcon;
}

void TTrayController::SetUpIcon()
{
    FIcon->SetHint(QStringLiteral("Quillmere"));
    // The icon stays hidden until a window is minimised, and activating it restores the program's
    // windows.
    FIcon->SetVisible(false);
    FIcon->SetOnActivated([this] { AppRestore(); });
}

bool TTrayController::IsWaitingForArea() const { return FAreaTimer && FAreaTimer->IsActive(); }

bool TTrayController::IsReturnPending() const { return FReturnTimer && FReturnTimer->IsActive(); }

void TTrayController::ReturnTick()
{
    FReturnTimer->Stop();
    // The tick stops for good when the vault is unlocked, when nothing visible is minimised, or
    // when a working icon is showing.
    if (!IsLocked() || !IsAnyWindowMinimized() || (FIcon && FIcon->IsAvailable() && FIcon->IsVisible()))
        return;
    // a lock screen still in sight is a way in of its own (a click on it
    // brings the minimised window back)
    for (QWidget* w : TBaseForm::FormList())
        if (!TBaseForm::IsBackdrop(w) && w->isVisible() && !w->isMinimized()) {
            FReturnTimer->Start(LockWindowReturnMs);
            return;
        }
    LogFileAdd(QStringLiteral("TTrayController: a minimised lock window comes back (no notification area)"));
    AppRestore();
}

void TTrayController::AreaRetryTick()
{
    if (!FAreaAvailable || !FAreaAvailable())
        return;
    FAreaTimer->Stop();
    if (FReturnTimer)
        FReturnTimer->Stop(); // the icon is the way back now
    // the null icon gives way to the desktop's, shown at once
    FIcon.reset();
    // With FIcon reset, Icon() calls the factory again, now that the area exists, and sets the new
    // icon up.
    Icon().SetVisible(true);
    if (!FIcon->IsAvailable())
        FAreaTimer->Start(AreaRetryMs); // gone again meanwhile
}

TTrayController::~TTrayController()
{
    if (FInstalled && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

void TTrayController::Install()
{
    // Installing only once keeps the filter from being added twice. Without an application there
    // is nothing to filter.
    if (FInstalled || !QCoreApplication::instance())
        return;
    QCoreApplication::instance()->installEventFilter(this);
    FInstalled = true;
}

void TTrayController::WindowMinimized(QWidget* form)
{
    // The minimised form becomes the last active one, so AppRestore restores it and may raise it.
    if (form)
        TBaseForm::FLastActiveForm = form; // the icon brings it back
    if (!Icon().IsVisible())
        Icon().SetVisible(true);
    // Only a factory-made icon that is not available starts the area retry. The timer is made once
    // and reused.
    if (FMakeIcon && FAreaAvailable && !FIcon->IsAvailable()) {
        if (!FAreaTimer) {
            FAreaTimer = UiClock().CreateTimer();
            FAreaTimer->SetHandler([this] { AreaRetryTick(); });
        }
        if (!FAreaTimer->IsActive())
            FAreaTimer->Start(AreaRetryMs);
    }
    // A second minimise finds the backdrop already at kParkedLeft, so the first remembered x is
    // kept.
    if (WinSplash && WinSplash->x() > kParkedLeft) {
        FLastSplashLeftPos = WinSplash->x();
        FNeedRestoreSplash = true;
        WinSplash->move(kParkedLeft, WinSplash->y());
    }
    if (IsLocked() && !FIcon->IsAvailable()) {
        // no notification area: a lock window must not stay out of reach
        if (!FReturnTimer) {
            FReturnTimer = UiClock().CreateTimer();
            FReturnTimer->SetHandler([this] { ReturnTick(); });
        }
        if (!FReturnTimer->IsActive())
            FReturnTimer->Start(LockWindowReturnMs);
    }
}

void TTrayController::WindowRestored(QWidget*)
{
    if (FAreaTimer)
        FAreaTimer->Stop();
    if (FReturnTimer)
        FReturnTimer->Stop();
    if (IconVisible())
        FIcon->SetVisible(false);
    // The backdrop goes back only if it is still parked, so one moved meanwhile stays where it is.
    if (FNeedRestoreSplash && WinSplash && WinSplash->x() == kParkedLeft) {
        FNeedRestoreSplash = false;
        WinSplash->move(FLastSplashLeftPos, WinSplash->y());
    }
}

bool TTrayController::IsAnyWindowMinimized() const
{
    for (QWidget* w : TBaseForm::FormList())
        if (!TBaseForm::IsBackdrop(w) && w->isVisible() && w->isMinimized())
            return true;
    return false;
}

QWidget* TTrayController::FrontWindow()
{
    // The front window is, in order: an active modal widget, the last active form if visible, or
    // the visible non-backdrop form latest in FormList.
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    if (QWidget* last = TBaseForm::FLastActiveForm.data(); last && last->isVisible())
        return last;
    const std::vector<QWidget*> forms = TBaseForm::FormList();
    for (auto it = forms.rbegin(); it != forms.rend(); ++it)
        if (!TBaseForm::IsBackdrop(*it) && (*it)->isVisible())
            return *it;
    return nullptr;
}

void TTrayController::AppRestore()
{
    if (WinSplash) {
        WinSplash->setWindowState(WinSplash->windowState() & ~Qt::WindowMinimized);
        WinSplash->activateWindow();
    }
    // every minimised window of the program comes back (the state change
    // reaches the filter, which takes the icon down) ...
    QWidget* front = FrontWindow();
    for (QWidget* w : TBaseForm::FormList()) {
        if (TBaseForm::IsBackdrop(w) || !w->isVisible() || !w->isMinimized())
            continue;
        w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
        w->show();
    }
    // Unlike the loop, this does not require the last active form to be visible, so a hidden,
    // minimised last form is shown again.
    if (QWidget* last = TBaseForm::FLastActiveForm.data(); last && last->isMinimized()) {
        last->setWindowState(last->windowState() & ~Qt::WindowMinimized);
        last->show();
    }
    // ... and the one in front is raised, also when nothing was minimised
    // (the program stood behind other programs)
    if (front) {
        front->raise();
        front->activateWindow();
    }
    // nothing may be minimised any more (a window was closed meanwhile)
    WindowRestored(nullptr);
}

void TTrayController::Reconcile()
{
    // Clearing the flag first lets the next hide or close queue another pass.
    FReconcilePending = false;
    if (IsAnyWindowMinimized())
        return;
    if (IconVisible() || FNeedRestoreSplash || IsWaitingForArea() || IsReturnPending())
        WindowRestored(nullptr);
}

bool TTrayController::eventFilter(QObject* watched, QEvent* event)
{
    // a minimised window that goes away (hidden or closed) leaves nothing
    // to bring back: the backdrop returns, the icon goes
    if ((event->type() == QEvent::Hide || event->type() == QEvent::Close) && !event->spontaneous() &&
        watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow() &&
        qobject_cast<TBaseForm*>(watched) && !FReconcilePending &&
        (IconVisible() || FNeedRestoreSplash || IsReturnPending())) {
        FReconcilePending = true;
        // Deferring to the next event-loop turn lets window states settle before
        // IsAnyWindowMinimized is checked.
        QTimer::singleShot(0, this, [this] { Reconcile(); });
    }
    if (event->type() == QEvent::WindowStateChange && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        if (w->isWindow() && !TBaseForm::IsBackdrop(w) && qobject_cast<TBaseForm*>(w)) {
            const auto* change = static_cast<QWindowStateChangeEvent*>(event);
            // Entering the minimised state calls WindowMinimized and leaving it calls
            // WindowRestored; any other state change is ignored.
            if (w->windowState() & Qt::WindowMinimized)
                WindowMinimized(w);
            else if (change->oldState() & Qt::WindowMinimized)
                WindowRestored(w);
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace qm
