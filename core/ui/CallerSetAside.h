#pragma once
#include <QPointer>
#include <QWidget>

namespace qm {

// Takes the window that opened another one at its own place off the screen
// while the other is up, and brings it back. Our windows all stand at one
// place, and on X11 without a compositing window manager two of them mapped
// at exactly one geometry both stay black; the caller is covered anyway.
// Restore() (or the destructor) shows it again when it is still hidden. A
// caller already on its way out (its deferred hide pending) is left alone.
class TCallerSetAside {
public:
    explicit TCallerSetAside(QWidget* caller);
    ~TCallerSetAside();
    TCallerSetAside(const TCallerSetAside&) = delete;
    TCallerSetAside& operator=(const TCallerSetAside&) = delete;

    void Restore();

private:
    QPointer<QWidget> FWindow;
};

} // namespace qm
