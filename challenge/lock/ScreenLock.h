#pragma once
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

#include "core/ui/WindowsAside.h"
#include "platform/TrayIcon.h"

class QWidget;

namespace qm {

class IIdleSource;
class TBaseForm;
class TIdleLock;
class TIOSSplashFormCopy;
class TTrayController;

// The program's lock, owned by the main form: the idle lock, the manual
// lock (the base window's top-bar hold and F12), the lock screen and the
// notification-area icon. Locking hides every window of the program (the
// active one and whatever it was opened over, so that no modal run blocks
// the lock's windows), shows a fresh lock screen over the backdrop and asks
// for the challenge, which cannot be cancelled; a pass brings the windows
// back as they stood, the active one in front; a refusal ends the program
// without showing any hidden window again.
class TScreenLock : public QObject {
    Q_OBJECT
public:
    // Where the idle times and the icon come from (tests replace them).
    static std::function<std::unique_ptr<IIdleSource>()> IdleSourceFactory;
    static std::function<std::unique_ptr<ITrayIcon>()> TrayIconFactory;

    explicit TScreenLock(TBaseForm* mainForm);
    ~TScreenLock() override;

    // The lock of the running program (nullptr before the main form exists).
    static TScreenLock* Instance();

    // Sets the base window's hooks (minimise, any showing, manual lock) and
    // starts watching for minimised windows.
    void InstallHooks();

    // Locks now. No effect while the vault is locked already (during the
    // start or while a lock screen is up), while a face challenge is up (its
    // grid is a closed door already, and the lock's own challenge could not
    // run beside it), while the vault is closed (a restore putting another
    // in its place: the challenge would find no face of the user; the idle
    // lock comes with its next tick once the vault is open again) or after
    // the program began to end. While something is set to stand instead of the lock
    // (TInsteadOfLock), that runs.
    void ShowSplashForm();
    bool IsLockScreenUp() const { return !FLockScreen.isNull(); }
    TIOSSplashFormCopy* LockScreen() const;
    // The window the user was at when the current lock came (it comes back
    // in front), and all the windows the lock hides.
    QWidget* LastForm() const { return FLastForm.data(); }
    const TWindowsAside& WindowsAside() const { return FAside; }

    // The main window's first showing arms the idle lock.
    void ArmIdleLock();
    TIdleLock& IdleLock() const { return *FIdleLock; }
    IIdleSource& IdleSource() const { return *FIdleSource; }
    TTrayController& Tray() const { return *FTray; }

private:
    void LockScreenDone(int result);

    QPointer<TBaseForm> FMainForm;
    std::unique_ptr<IIdleSource> FIdleSource;
    std::unique_ptr<TIdleLock> FIdleLock;
    std::unique_ptr<TTrayController> FTray;
    QPointer<TIOSSplashFormCopy> FLockScreen;
    QPointer<QWidget> FLastForm;
    TWindowsAside FAside;
};

// While one stands, a lock asked for (F12, the top-bar hold, the idle lock)
// runs what stands instead of it, not the lock screen: there is no
// vault open to lock, and none will be (a restore has replaced it, and the
// program ends to start again on the new one). One at a time; it holds
// whether or not the lock exists yet.
class TInsteadOfLock {
public:
    explicit TInsteadOfLock(std::function<void()> instead);
    ~TInsteadOfLock();
    TInsteadOfLock(const TInsteadOfLock&) = delete;
    TInsteadOfLock& operator=(const TInsteadOfLock&) = delete;
    // Runs what stands instead of the lock: true; false when nothing does.
    static bool Run();
};

// For the challenge engine: the lock-out after a wrong pick pauses the idle
// lock and, when it ends, postpones it for one more period (only while the
// idle lock is armed). Safe to call when no lock exists.
void IdleLockOutStarted();
void IdleLockOutEnded();

} // namespace qm
