/*
 * Builds the program's lock around the main form. The constructor makes the idle source, the idle
 * lock (whose lock callback is ShowSplashForm) and the tray controller, and registers itself as
 * the instance that hooks and lock-out functions reach. ShowSplashForm sets the windows aside and
 * shows a new lock screen over the backdrop. LockScreenDone tears both down, then returns the
 * windows or ends the program.
 */
#include "challenge/lock/ScreenLock.h"
#include "challenge/ChallengeModel.h"
#include "challenge/engine/ChallengeEngine.h"
#include "challenge/engine/DefaultIque.h"
#include "challenge/lock/IOSSplashFormCopy.h"
#include "challenge/lock/IdleLock.h"
#include "challenge/lock/LockState.h"
#include "challenge/lock/TrayController.h"
#include "challenge/startup/BrandMark.h"
#include "core/LogFile.h"
#include "core/MainDM.h"
#include "core/ui/Theme.h"
#include "core/ProgramExit.h"
#include "core/ui/BaseForm.h"
#include "core/ui/WinSplashForm.h"
#include "platform/IdleTime.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>

namespace qm {

std::function<std::unique_ptr<IIdleSource>()> TScreenLock::IdleSourceFactory = [] {
    return std::make_unique<TDesktopIdleSource>();
};
// Without a window icon, a white rounded 60×60 square is drawn on a transparent 64×64 pixmap with
// the brand mark over it.
std::function<std::unique_ptr<ITrayIcon>()> TScreenLock::TrayIconFactory = [] {
    QIcon icon = QApplication::windowIcon();
    if (icon.isNull()) {
        QPixmap pm(64, 64);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::white);
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(2, 2, 60, 60), 14, 14);
        PaintBrandMark(p, QRectF(4, 4, 56, 56), Theme::Ink);
        p.end();
        icon = QIcon(pm);
    }
    return CreateTrayIcon(icon);
};

namespace {
TScreenLock* gInstance = nullptr;
std::function<void()> gInsteadOfLock;
} // namespace

TInsteadOfLock::TInsteadOfLock(std::function<void()> instead) { gInsteadOfLock = std::move(instead); }

TInsteadOfLock::~TInsteadOfLock() { gInsteadOfLock = nullptr; }

bool TInsteadOfLock::Run()
{
    if (!gInsteadOfLock)
        return false;
    LogFileAdd(QStringLiteral("TIOSSplashForm.ShowSplashForm: no vault to lock; what stands instead of the lock runs"));
    const std::function<void()> instead = gInsteadOfLock; // (it may end the one who set it)
    instead();
    return true;
}

TScreenLock* TScreenLock::Instance() { return gInstance; }

TScreenLock::TScreenLock(TBaseForm* mainForm)
    : FMainForm(mainForm)
    , FIdleSource(IdleSourceFactory ? IdleSourceFactory() : nullptr)
{
    // A null factory, or one returning null, falls back to the desktop idle source, so FIdleLock
    // always gets one.
    if (!FIdleSource)
        FIdleSource = std::make_unique<TDesktopIdleSource>();
    FIdleLock = std::make_unique<TIdleLock>(
        *FIdleSource, [] { return Model::CurrentSettings.SplashTimer; }, [this] { ShowSplashForm(); });
    FTray = std::make_unique<TTrayController>(
        TTrayController::TIconFactory([] { return TrayIconFactory ? TrayIconFactory() : nullptr; }));
    gInstance = this;
}

TScreenLock::~TScreenLock()
{
    // Only the registered instance clears the static hooks, so destroying an older lock never
    // removes the hooks of a newer one.
    if (gInstance == this) {
        gInstance = nullptr;
        TBaseForm::DoShowSplashForm = nullptr;
        TBaseForm::OnAppMinimize = nullptr;
        TBaseForm::OnAppAnyFormShow = nullptr;
        TChallengeEngine::OnLockOutBegins = nullptr;
        TChallengeEngine::OnLockOutEnds = nullptr;
    }
    // The lock screen is made without a parent, so a lock screen still up is deleted here.
    if (FLockScreen)
        delete FLockScreen.data();
}

void TScreenLock::InstallHooks()
{
    TBaseForm::OnAppMinimize = [this](QWidget* form) { FTray->WindowMinimized(form); };
    TBaseForm::OnAppAnyFormShow = [](QWidget*) {};
    TBaseForm::DoShowSplashForm = [this](QObject*) { ShowSplashForm(); };
    TChallengeEngine::OnLockOutBegins = [] { IdleLockOutStarted(); };
    TChallengeEngine::OnLockOutEnds = [] { IdleLockOutEnded(); };
    FTray->Install();
}

TIOSSplashFormCopy* TScreenLock::LockScreen() const { return FLockScreen.data(); }

void TScreenLock::ArmIdleLock() { FIdleLock->Arm(); }

void TScreenLock::ShowSplashForm()
{
    // What stands instead of the lock runs before any other check, even while locked or during a
    // challenge.
    if (IsProgramExiting() || TInsteadOfLock::Run())
        return;
    if (FLockScreen || IsLocked() || !FMainForm || IsChallengeRunning())
        return;
    // No lock falls on a closed vault.
    if (TMainDM* dm = TMainDM::Instance(); dm && !dm->UserDB().IsOpen()) {
        LogFileAdd(QStringLiteral("TIOSSplashForm.ShowSplashForm: the vault is closed; no lock"));
        return;
    }
    LogFileAdd(QStringLiteral("TIOSSplashForm.ShowSplashForm"));
    // Disarming before setting the flag stops further ticks from asking for a lock while this one
    // is up. LockScreenDone arms the idle lock again after a pass.
    FIdleLock->Disarm();
    SetLocked(true);
    if (FTray->IconVisible())
        FTray->AppRestore();

    // The last active form is read before the main form is hidden. FAside takes it and the windows
    // it holds, skipping backdrops, for LockScreenDone to return or forget.
    FLastForm = FMainForm->GetLastActiveForm();
    FMainForm->hide();
    FAside.Take(FLastForm, [](const QWidget* w) { return TBaseForm::IsBackdrop(w); });

    FLockScreen = new TIOSSplashFormCopy;
    FLockScreen->move(FMainForm->pos());
    if (!WinSplash) {
        WinSplash = new TFormWinSplash;
        WinSplash->show();
    }
    connect(FLockScreen.data(), &QDialog::finished, this, [this](int result) { LockScreenDone(result); });
    FLockScreen->show();
    LogFileAdd(QStringLiteral("TIOSSplashForm.ShowSplashForm finish"));
}

void TScreenLock::LockScreenDone(int result)
{
    LogFileAdd(QStringLiteral("TIOSSplashForm.LockScreenDone"));
    // Only result 1 counts as a pass; 2 or any other result ends the program.
    const bool passed = result == 1;
    if (!passed)
        ProgramExit(); // nothing hidden comes back
    // Disconnecting first keeps a later finished signal from reaching this method while the
    // deletion is pending.
    if (FLockScreen) {
        FLockScreen->disconnect(this);
        FLockScreen->deleteLater();
        FLockScreen = nullptr;
    }
    if (WinSplash) {
        // at once: a backdrop left in the window list would be raised again
        // by the next window shown
        TFormWinSplash* backdrop = WinSplash.data();
        WinSplash = nullptr;
        backdrop->hide();
        delete backdrop;
    }
    // The vault is unlocked only on a pass while the program is not ending. Otherwise the
    // set-aside windows are forgotten and the lock flag stays set.
    if (passed && !IsProgramExiting()) {
        SetLocked(false);
        FAside.Return();
        FIdleLock->Arm();
    } else {
        FAside.Forget();
    }
    LogFileAdd(QStringLiteral("TIOSSplashForm.LockScreenDone finish"));
}

// Both functions forward only while an instance exists, so the engine may call them before the
// main form exists or after the lock is gone.
void IdleLockOutStarted()
{
    if (TScreenLock* lock = TScreenLock::Instance())
        lock->IdleLock().LockOutStarted();
}

void IdleLockOutEnded()
{
    if (TScreenLock* lock = TScreenLock::Instance())
        lock->IdleLock().LockOutEnded();
}

} // namespace qm
