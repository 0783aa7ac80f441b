#pragma once
#include <QString>
#include <QtGlobal>
#include <optional>
#include <stdexcept>

namespace qm {

// Where a key sits on the keyboard: its key code (8 to 255 on X) and
// whether Shift must be held to get the wanted symbol from it.
struct TKeyPlace {
    quint8 Keycode = 0;
    bool Shift = false;
    bool operator==(const TKeyPlace&) const = default;
};

// A key event could not be sent (the display went away, the server refused).
class TKeyboardError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The keyboard as the keystroke player sees it: the current layout, key
// presses and releases, the Caps Lock state and the window that has the
// keyboard focus. UI thread only.
class IKeyboard {
public:
    virtual ~IKeyboard() = default;

    // Reads the layout in force now (the user may have switched it since).
    virtual void RefreshLayout() = 0;
    // The key that types a character with no modifier or with Shift alone
    // in the current layout, or none.
    virtual std::optional<TKeyPlace> CharacterKey(char32_t ch) const = 0;
    // The key of a named key given by its virtual code (13 Enter, 9 Tab,
    // 16 Shift, 17 Ctrl, 18 Alt, 20 Caps Lock, 27 Escape, 32 Space, 33 to
    // 40 the page and arrow keys, 45 Insert, 46 Delete, 112 to 123 F1 to
    // F12), or 0 when the layout has no such key.
    virtual quint8 VirtualKeycode(int virtualCode) const = 0;

    // A spare key mapped to the character for the time being, so that a
    // character the layout cannot type (or only with AltGr) can still be
    // typed; the same key for the same character until the keys are given
    // back. 0 when no spare key is left or the mapping is refused.
    virtual quint8 BorrowKeycode(char32_t ch) = 0;
    // Gives every borrowed key back its former (empty) mapping.
    virtual void ReturnBorrowedKeycodes() = 0;

    // One key event; throws TKeyboardError.
    virtual void SendKey(quint8 keycode, bool press) = 0;
    // Caps Lock is locked on and its key is not held down.
    virtual bool CapsLockOn() const = 0;
    // The window that has the keyboard focus now (0: none).
    virtual quint64 FocusedWindow() const = 0;
};

} // namespace qm
