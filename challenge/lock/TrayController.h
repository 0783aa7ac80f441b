#pragma once
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

#include "platform/TrayIcon.h"

class QWidget;

namespace qm {

// Moves the program to the notification area while one of its windows is
// minimised and back when it is restored. The full-screen backdrop is
// parked out of sight (Left -10000) meanwhile, so the desktop is usable,
// and returns to its place afterwards. Where the desktop has no
// notification area the icon is a null one and the minimised window stays
// in the task bar; the backdrop is parked all the same.
class TTrayController : public QObject {
    Q_OBJECT
public:
    using TIconFactory = std::function<std::unique_ptr<ITrayIcon>()>;

    explicit TTrayController(std::unique_ptr<ITrayIcon> icon, QObject* parent = nullptr);
    // The icon is made when first needed (asking the desktop for its
    // notification area costs a start a few milliseconds); a factory that
    // gives none stands for a desktop without one.
    explicit TTrayController(TIconFactory makeIcon, QObject* parent = nullptr);
    ~TTrayController() override;

    // Watches the program's windows (an application-wide event filter).
    void Install();
    ITrayIcon& Icon();
    // Whether the icon is shown (false while none is made).
    bool IconVisible() const { return FIcon && FIcon->IsVisible(); }

    // A window of the program was minimised or restored.
    void WindowMinimized(QWidget* form);
    void WindowRestored(QWidget* form);
    // A click on the icon: the backdrop and the last minimised window come
    // back.
    void AppRestore();

    bool NeedRestoreSplash() const { return FNeedRestoreSplash; }
    int LastSplashLeftPos() const { return FLastSplashLeftPos; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetUpIcon();

    TIconFactory FMakeIcon;
    std::unique_ptr<ITrayIcon> FIcon;
    bool FInstalled = false;
    bool FNeedRestoreSplash = false;
    int FLastSplashLeftPos = 0;
};

} // namespace qm
