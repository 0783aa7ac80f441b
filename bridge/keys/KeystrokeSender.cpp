/*
 * Installed as the keystroke service, it copies the value to the clipboard, minimises the active
 * window, and lets ZingWin type the value into whichever window then has the keyboard. The outcome
 * of playing is turned into a hint shown on the program's form. The keyboard is opened lazily and
 * dropped after an exception so that the next Zing reopens it. Spare keycodes borrowed during
 * typing are returned by a timer restarted after each play, at quit, or on destruction. FBusy
 * keeps a second Zing out while one is typing.
 */
#include "bridge/keys/KeystrokeSender.h"
#include "challenge/lock/LockState.h"
#include "core/LogFile.h"
#include "core/ProgramExit.h"
#include "core/ui/BaseForm.h"
#include "core/ui/UiClock.h"
#include "platform/keyboard/XTestKeyboard.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace qm {
namespace {

// Compares native window ids of the top-level widgets; widgets without a native window are
// skipped.
bool IsProgramWindow(quint64 window)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->internalWinId() && quint64(w->internalWinId()) == window)
            return true;
    return false;
}

} // namespace

TKeystrokeSender::TKeystrokeSender(TKeyboardFactory factory, TPause pause)
    : FFactory(factory ? std::move(factory) : TKeyboardFactory([] { return std::make_unique<TXTestKeyboard>(); }))
    , FPause(pause ? std::move(pause) : TPause(PauseHandlingEvents))
    , FReturnTimer(UiClock().CreateTimer())
{
    FReturnTimer->SetHandler([this] { ReturnSpareKeys(); });
    if (QCoreApplication* app = QCoreApplication::instance())
        FQuit = QObject::connect(app, &QCoreApplication::aboutToQuit, [this] { ReturnSpareKeys(); });
}

TKeystrokeSender::~TKeystrokeSender()
{
    // Disconnected first so the quit handler cannot call into a destroyed sender.
    QObject::disconnect(FQuit);
    ReturnSpareKeys();
}

// The hints fit the three lines of the bubble.
QString TKeystrokeSender::UntypeableHint()
{
    return QStringLiteral("Some characters cannot be typed here. Nothing typed; the value is on the clipboard.");
}

QString TKeystrokeSender::NoTargetHint()
{
    return QStringLiteral("No other window had the keyboard. The value is on the clipboard.");
}

QString TKeystrokeSender::FocusMovedHint()
{
    return QStringLiteral("Typing stopped: another window took the keyboard.");
}

QString TKeystrokeSender::LockedHint() { return QStringLiteral("Typing stopped: Quillmere locked."); }

QString TKeystrokeSender::UnavailableHint()
{
    return QStringLiteral("Typing is not possible on this desktop. The value is on the clipboard.");
}

QString TKeystrokeSender::FailedHint() { return QStringLiteral("Typing failed. The value is on the clipboard."); }

IKeyboard* TKeystrokeSender::Keyboard()
{
    // A factory that throws is logged and leaves FKeyboard null; Zing then reports the unavailable
    // hint. The next call tries the factory again.
    if (!FKeyboard) {
        try {
            FKeyboard = FFactory();
        } catch (const std::exception& e) {
            LogFileAdd(QStringLiteral("TKeystrokeSender.Keyboard error: ") + QString::fromLocal8Bit(e.what()));
        }
    }
    return FKeyboard.get();
}

void TKeystrokeSender::ReturnSpareKeys()
{
    // Stopped first so the timer cannot return the keys a second time.
    FReturnTimer->Stop();
    if (!FKeyboard)
        return;
    try {
        FKeyboard->ReturnBorrowedKeycodes();
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("TKeystrokeSender.ReturnSpareKeys error: ") + QString::fromLocal8Bit(e.what()));
    }
}

TZingResult TKeystrokeSender::Zing(const QString& text)
{
    // The pauses during typing handle events, so Zing could otherwise be re-entered while a value
    // is still being typed.
    if (text.isEmpty() || FBusy)
        return TZingResult::zrIgnored;
    if (IsLocked() || IsProgramExiting()) {
        LogFileAdd(QStringLiteral("TKeystrokeSender.Zing: refused while locked"));
        return TZingResult::zrIgnored;
    }
    // The clipboard gets the value before anything else, so every outcome past this point leaves
    // it there.
    FClipboard.Put(text);
    // QPointer becomes null if the window is destroyed while typing handles events.
    QPointer<QWidget> window = QApplication::activeWindow();
    if (!window)
        return TZingResult::zrClipboardOnly;

    FBusy = true;
    FReturnTimer->Stop();
    const Qt::WindowStates before = window->windowState();
    // Minimising gives the keyboard to another window; ZingWin waits 500 ms for that.
    window->showMinimized();

    QString hint;
    try {
        if (IKeyboard* keyboard = Keyboard()) {
            switch (ZingWin(text, *keyboard, FPause, IsProgramWindow)) {
            case TPlayResult::prDone:
                break;
            case TPlayResult::prUntypeable:
                hint = UntypeableHint();
                break;
            case TPlayResult::prNoTarget:
                hint = NoTargetHint();
                break;
            case TPlayResult::prFocusMoved:
                hint = FocusMovedHint();
                break;
            case TPlayResult::prLocked:
                hint = LockedHint();
                break;
            }
            // Restarted after every play, even one that stopped early, so borrowed keys outlive
            // the other window's reading of them.
            FReturnTimer->Start(kReturnKeysMs);
        } else {
            hint = UnavailableHint();
        }
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("TKeystrokeSender.Zing error: ") + QString::fromLocal8Bit(e.what()));
        hint = FailedHint();
        // A keyboard that failed is opened afresh next time.
        ReturnSpareKeys();
        FKeyboard.reset();
    }

    // Back as it was; a lock that came meanwhile has hidden the window and
    // brings it back itself after the challenge.
    if (window && !IsProgramExiting() && !IsLocked()) {
        // Only the minimised bit is cleared, so a maximised or full-screen window comes back as it
        // was.
        window->setWindowState(before & ~Qt::WindowMinimized);
        if (window->isVisible()) {
            window->raise();
            window->activateWindow();
        }
    }
    FBusy = false;
    if (hint.isEmpty())
        return TZingResult::zrTyped;
    LogFileAdd(QStringLiteral("TKeystrokeSender.Zing: ") + hint);
    // Only the program's own forms can show the hint; for other windows it is only logged.
    if (auto* form = qobject_cast<TBaseForm*>(window.data()))
        form->ShowBaseHint(hint);
    return TZingResult::zrNotTyped;
}

} // namespace qm
