#include "challenge/lock/TrayController.h"
#include "core/ui/BaseForm.h"
#include "core/ui/FormPlacement.h"
#include "core/ui/WinSplashForm.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <QWindowStateChangeEvent>

namespace qm {

TTrayController::TTrayController(std::unique_ptr<ITrayIcon> icon, QObject* parent)
    : QObject(parent)
    , FIcon(icon ? std::move(icon) : std::make_unique<TNullTrayIcon>())
{
    SetUpIcon();
}

TTrayController::TTrayController(TIconFactory makeIcon, TAreaCheck areaAvailable, QObject* parent)
    : QObject(parent)
    , FMakeIcon(std::move(makeIcon))
    , FAreaAvailable(areaAvailable ? std::move(areaAvailable) : TAreaCheck(IsNotificationAreaAvailable))
{
}

ITrayIcon& TTrayController::Icon()
{
    if (!FIcon) {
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
    FIcon->SetVisible(false);
    FIcon->SetOnActivated([this] { AppRestore(); });
}

bool TTrayController::IsWaitingForArea() const { return FAreaTimer && FAreaTimer->IsActive(); }

void TTrayController::AreaRetryTick()
{
    if (!FAreaAvailable || !FAreaAvailable())
        return;
    FAreaTimer->Stop();
    // the null icon gives way to the desktop's, shown at once
    FIcon.reset();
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
    if (FInstalled || !QCoreApplication::instance())
        return;
    QCoreApplication::instance()->installEventFilter(this);
    FInstalled = true;
}

void TTrayController::WindowMinimized(QWidget* form)
{
    if (form)
        TBaseForm::FLastActiveForm = form; // the icon brings it back
    if (!Icon().IsVisible())
        Icon().SetVisible(true);
    if (FMakeIcon && FAreaAvailable && !FIcon->IsAvailable()) {
        if (!FAreaTimer) {
            FAreaTimer = UiClock().CreateTimer();
            FAreaTimer->SetHandler([this] { AreaRetryTick(); });
        }
        if (!FAreaTimer->IsActive())
            FAreaTimer->Start(AreaRetryMs);
    }
    if (WinSplash && WinSplash->x() > kParkedLeft) {
        FLastSplashLeftPos = WinSplash->x();
        FNeedRestoreSplash = true;
        WinSplash->move(kParkedLeft, WinSplash->y());
    }
}

void TTrayController::WindowRestored(QWidget*)
{
    if (FAreaTimer)
        FAreaTimer->Stop();
    if (IconVisible())
        FIcon->SetVisible(false);
    if (FNeedRestoreSplash && WinSplash && WinSplash->x() == kParkedLeft) {
        FNeedRestoreSplash = false;
        WinSplash->move(FLastSplashLeftPos, WinSplash->y());
    }
}

void TTrayController::AppRestore()
{
    if (WinSplash) {
        WinSplash->setWindowState(WinSplash->windowState() & ~Qt::WindowMinimized);
        WinSplash->activateWindow();
    }
    if (QWidget* last = TBaseForm::FLastActiveForm.data()) {
        // the state change reaches the filter, which takes the icon down
        last->setWindowState(last->windowState() & ~Qt::WindowMinimized);
        last->show();
        last->activateWindow();
    }
    // nothing may be minimised any more (a window was closed meanwhile)
    WindowRestored(nullptr);
}

bool TTrayController::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::WindowStateChange && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        if (w->isWindow() && !TBaseForm::IsBackdrop(w) && qobject_cast<TBaseForm*>(w)) {
            const auto* change = static_cast<QWindowStateChangeEvent*>(event);
            if (w->windowState() & Qt::WindowMinimized)
                WindowMinimized(w);
            else if (change->oldState() & Qt::WindowMinimized)
                WindowRestored(w);
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace qm
