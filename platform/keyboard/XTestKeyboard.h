#pragma once
#include "platform/keyboard/KeyLayout.h"

#include <QHash>
#include <vector>

struct _XDisplay;

namespace qm {

// The keyboard of an X display, driven through the XTest extension on a
// connection of its own. Characters are found in the layout and group in
// force (XKB); a character on no key, or only on a level that needs more
// than Shift (AltGr), is typed through a spare key code that is mapped to
// its symbol for the moment (XChangeKeyboardMapping) and emptied again by
// ReturnBorrowedKeycodes, which the destructor also runs.
class TXTestKeyboard final : public IKeyboard {
public:
    // Opens the display (empty: $DISPLAY). Throws TKeyboardError when no X
    // server answers or it lacks the XTest or the XKB extension.
    explicit TXTestKeyboard(const QString& displayName = {});
    ~TXTestKeyboard() override;
    TXTestKeyboard(const TXTestKeyboard&) = delete;
    TXTestKeyboard& operator=(const TXTestKeyboard&) = delete;

    void RefreshLayout() override;
    std::optional<TKeyPlace> CharacterKey(char32_t ch) const override;
    quint8 VirtualKeycode(int virtualCode) const override;
    quint8 BorrowKeycode(char32_t ch) override;
    void ReturnBorrowedKeycodes() override;
    void SendKey(quint8 keycode, bool press) override;
    bool CapsLockOn() const override;
    quint64 FocusedWindow() const override;

    // The key codes without any symbol that are free to borrow, highest first.
    const std::vector<quint8>& SpareKeycodes() const { return FSpare; }

private:
    bool MapKeycode(quint8 keycode, quint32 keysym);

    _XDisplay* FDisplay = nullptr;
    TKeyLayout FLayout;
    std::vector<quint8> FSpare;
    QHash<quint32, quint8> FBorrowed; // character -> key code
};

} // namespace qm
