#pragma once
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

#include "core/ui/UiClock.h"
#include "platform/TrayIcon.h"

class QWidget;

namespace qm {

// Moves the program to the notification area while one of its windows is
// minimised and back when it is restored. The full-screen backdrop is
// parked out of sight (Left -10000) meanwhile, so the desktop is usable,
// and returns to its place afterwards. Where the desktop has no
// notification area the icon is a null one and the minimised window stays
// in the task bar; the backdrop is parked all the same. A notification area
// that appears later (a panel started after the program) is noticed: while
// a window is minimised without an icon the desktop is asked every
// AreaRetryMs, and once it has an area the real icon is made and shown.
class TTrayController : public QObject {
    Q_OBJECT
public:
    using TIconFactory = std::function<std::unique_ptr<ITrayIcon>()>;
    // Whether the desktop has a notification area now.
    using TAreaCheck = std::function<bool()>;
    static constexpr int AreaRetryMs = 2000;
    static constexpr int LockWindowReturnMs = 5000;

    explicit TTrayController(std::unique_ptr<ITrayIcon> icon, QObject* parent = nullptr);
    // The icon is made when first needed (asking the desktop for its
    // notification area costs a start a few milliseconds); a factory that
    // gives none stands for a desktop without one. areaAvailable (by default
    // the desktop's own answer) tells when a null icon can be made again.
    explicit TTrayController(TIconFactory makeIcon, TAreaCheck areaAvailable = {}, QObject* parent = nullptr);
    ~TTrayController() override;

    // Watches the program's windows (an application-wide event filter).
    void Install();
    ITrayIcon& Icon();
    // Whether the icon is shown (false while none is made).
    bool IconVisible() const { return FIcon && FIcon->IsVisible(); }

    // A window of the program was minimised or restored.
    void WindowMinimized(QWidget* form);
    void WindowRestored(QWidget* form);
    // A click on the icon: the backdrop and the minimised windows come back,
    // and the window in front is raised (also when nothing was minimised).
    void AppRestore();
    // Whether a window of the program stands minimised.
    bool IsAnyWindowMinimized() const;
    // The window the user works with: the modal one in front, else the last
    // minimised one, else the top window shown.
    static QWidget* FrontWindow();

    // A minimised lock window waits to come back by itself.
    bool IsReturnPending() const;

    // A window is minimised and the icon waits for a notification area.
    bool IsWaitingForArea() const;

    bool NeedRestoreSplash() const { return FNeedRestoreSplash; }
    int LastSplashLeftPos() const { return FLastSplashLeftPos; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetUpIcon();
    void AreaRetryTick();
    void ReturnTick();
    void Reconcile();

    TIconFactory FMakeIcon;
    TAreaCheck FAreaAvailable;
    std::unique_ptr<IUiTimer> FAreaTimer; // made on the first wait
    std::unique_ptr<IUiTimer> FReturnTimer; // made on the first lock window minimised without an area
    bool FReconcilePending = false;
    std::unique_ptr<ITrayIcon> FIcon;
    bool FInstalled = false;
    bool FNeedRestoreSplash = false;
    int FLastSplashLeftPos = 0;
};

} // namespace qm
