#pragma once
#include <QElapsedTimer>
#include <QObject>
#include <memory>

namespace qm {

// How long the user has left the keyboard and mouse alone.
class IIdleSource {
public:
    virtual ~IIdleSource() = default;
    // Whole seconds since the last keyboard or mouse input anywhere on the
    // desktop.
    virtual qint64 SystemIdleSeconds() = 0;
    // Whole seconds since the last input to this program.
    virtual qint64 ProgramIdleSeconds() = 0;
    // The idle lock starts counting afresh: it has locked, or it is armed
    // again (after an unlock). A source that moves the idle times on for a
    // test forgets that move here; the system's own times need nothing.
    virtual void IdleLockReset() {}
};

// Watches the program's own input events (an application-wide event
// filter) with a monotonic clock, so the count never wraps.
class TInputTracker : public QObject {
public:
    TInputTracker();
    qint64 IdleMs() const { return FLastInput.elapsed(); }
    void Touch() { FLastInput.restart(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QElapsedTimer FLastInput;
};

// The desktop's idle time from the X11 screensaver extension; where no X
// server answers (offscreen, Wayland without XWayland), the program's own
// input stands in for the desktop's.
class TDesktopIdleSource final : public IIdleSource {
public:
    TDesktopIdleSource();
    ~TDesktopIdleSource() override;
    qint64 SystemIdleSeconds() override;
    qint64 ProgramIdleSeconds() override;
    bool HasX11() const { return IdleDisplay() != nullptr; }

private:
    void* IdleDisplay() const;
    TInputTracker FTracker;
    mutable void* FDisplay = nullptr;
    mutable bool FDisplayLooked = false;
};

} // namespace qm
