#pragma once
#include "platform/keyboard/KeyLayout.h"

#include <QHash>
#include <QStringList>
#include <functional>
#include <vector>

namespace qm {

// A keyboard for tests: a fixed US layout (the key codes of a standard PC
// keyboard under X), a pool of spare keys, a Caps Lock that the Caps Lock
// key toggles and a focused window that the test sets. Every key event is
// recorded with the moment it was sent at, read from the clock the test
// sets (SetClock).
class TRecordingKeyboard final : public IKeyboard {
public:
    struct TEvent {
        quint8 Keycode = 0;
        bool Press = false;
        qint64 AtMs = 0;
        QString Name; // the key's symbol: "a", "Shift_L", "EuroSign"
    };

    TRecordingKeyboard();

    void RefreshLayout() override;
    std::optional<TKeyPlace> CharacterKey(char32_t ch) const override;
    quint8 VirtualKeycode(int virtualCode) const override;
    quint8 BorrowKeycode(char32_t ch) override;
    void ReturnBorrowedKeycodes() override;
    void SendKey(quint8 keycode, bool press) override;
    bool CapsLockOn() const override { return FCapsLock; }
    quint64 FocusedWindow() const override { return FFocus; }

    // The events as "+a -a +Shift_L +b -b -Shift_L" (+ press, - release).
    QString Text() const;
    const std::vector<TEvent>& Events() const { return FEvents; }
    void ClearEvents() { FEvents.clear(); }

    void SetClock(std::function<qint64()> nowMs) { FNow = std::move(nowMs); }
    void SetCapsLock(bool on) { FCapsLock = on; }
    void SetFocusedWindow(quint64 window) { FFocus = window; }
    // The n-th key event from now (1 = the next one) throws TKeyboardError.
    void FailAtEvent(int n) { FFailAt = n; }
    // How many spare keys there are (default 4); 0 makes borrowing fail.
    void SetSpareCount(int count) { FSpareCount = count; }
    // Called after each recorded event (to move the focus mid-typing, say).
    void SetOnEvent(std::function<void(const TEvent&)> handler) { FOnEvent = std::move(handler); }

    // Characters whose spare key is still mapped, and how often the layout
    // was read.
    QStringList Borrowed() const;
    int LayoutReads() const { return FLayoutReads; }

private:
    TKeyLayout FLayout;
    std::vector<TEvent> FEvents;
    QHash<quint8, quint32> FBorrowed; // key code -> character
    std::function<void(const TEvent&)> FOnEvent;
    std::function<qint64()> FNow;
    bool FCapsLock = false;
    quint64 FFocus = 0x4000001;
    int FFailAt = 0;
    int FSpareCount = 4;
    int FLayoutReads = 0;
};

} // namespace qm
