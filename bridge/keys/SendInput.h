#pragma once
#include "bridge/keys/Key.h"

#include <functional>
#include <vector>

namespace qm {

class IKeyboard;

// Waits a number of milliseconds while the program goes on handling its
// events (0: handles the pending ones only).
using TPause = std::function<void(int ms)>;
// The real pause: a timer of the UI clock and a local event loop.
void PauseHandlingEvents(int ms);

enum class TPlayResult {
    prDone,        // every key sent
    prUntypeable,  // a character has no key and no spare key could be had: nothing sent
    prNoTarget,    // no window, or a window of the program itself, has the keyboard: nothing sent
    prFocusMoved,  // another window took the keyboard: stopped before the next character
    prLocked,      // the vault locked or the program is ending: stopped
};

// The keystroke player: reads a keystroke script and plays it as key events
// into the window that has the keyboard focus.
//
// Script: text outside braces is ignored; each "{...}" is a token. "{}}"
// is the character "}". "NAME:PARAM" (or "NAME") with NAME one of DELAY,
// RUNWEBURL, ACTIVATEWND, RUNPROGRAM, ROBOLOGIN, RUNBRIGHTWIRE (upper case,
// blanks trimmed) is a command; only DELAY does something: it waits PARAM
// milliseconds. A one-character token is that character ("{+}", "{ }").
// "MOD+KEY" presses the key named MOD (any case: "CTRL", "shift", "ALT"),
// then the single character KEY without Shift, and releases both. Any other
// token is a named key spelt exactly ("ENTER", "TAB", "PAGE UP", "F5"; not
// "tab"); a token that names nothing is skipped.
//
// Playing: a character the layout cannot type (or only with AltGr) goes
// through a spare key borrowed for it before the first key is sent; when
// one cannot be had, nothing is sent. Caps Lock is switched off for the
// playing and back on afterwards, also when playing fails. After each key
// event the player pauses 1 ms handling the program's events. It stops
// before the next key when another window has taken the keyboard or the
// vault locks. Borrowed spare keys stay mapped until the caller gives them
// back (IKeyboard::ReturnBorrowedKeycodes), once the other window had time
// to read the keys. Key failures (TKeyboardError) reach the caller.
class TSendInput {
public:
    // Reads the current layout and builds the key table.
    TSendInput(IKeyboard& keyboard, TPause pause);

    // Parses and plays a script; aOnlyOneKey plays only its first token.
    TPlayResult SendInput(const QString& aStringToSend, bool aOnlyOneKey = false);
    // Windows of the program itself: keys are never typed into them.
    void SetOwnWindowCheck(std::function<bool(quint64 window)> isOwnWindow) { FIsOwnWindow = std::move(isOwnWindow); }

    // Parses a script into the events to send (KeysToSend); onlyOneKey
    // stops after the first token that gives events.
    void ParseStringToSend(const QString& script, bool onlyOneKey = false);
    const std::vector<TKey>& KeyList() const { return FKeyList; }
    const std::vector<TKey>& KeysToSend() const { return FKeysToSend; }

private:
    void FillKeyList();
    void AddToken(const QString& token);
    TKey LayoutCharacterKey(char32_t ch) const;
    TKey CharacterKey(char32_t ch) const;
    void AddPressRelease(const TKey& key, bool pressOnly = false, bool releaseOnly = false);
    bool BorrowSpareKeys();
    quint8 KeycodeOf(const TKey& key) const;
    void Send(quint8 keycode, bool press, std::vector<quint8>& held);
    void ReleaseHeld(std::vector<quint8>& held) noexcept;
    void ToggleCapsLock();

    IKeyboard& FKeyboard;
    TPause FPause;
    std::function<bool(quint64)> FIsOwnWindow;
    QString FStringToSend;
    std::vector<TKey> FKeyList;
    std::vector<TKey> FKeysToSend;
    TKey FShiftKey;
    TKey FControlKey;
    TKey FAltKey;
};

// The script that types a value as it stands: every character braced.
QString ZingScript(const QString& value);
// Waits 500 ms (for the other window to take the keyboard), then types the
// value into the focused window.
TPlayResult ZingWin(const QString& text, IKeyboard& keyboard, const TPause& pause,
                    std::function<bool(quint64 window)> isOwnWindow = {});

} // namespace qm
