#pragma once
#include "core/text/SecretClipboard.h"

#include <QString>
#include <memory>

namespace qm {

enum class TZingResult {
    zrTyped,         // typed into the other window; also on the clipboard
    zrClipboardOnly, // the program had no active window: only the clipboard holds it
    zrNotTyped,      // refused, stopped or failed; the reason is already shown in the
                     // hint bubble of the window that asked; the clipboard holds it
    zrIgnored,       // nothing done: an empty value, the vault is locked, or another
                     // value is being typed
};

// Types one value into the window that had the keyboard before the program:
// the "type it" icons of the destination editor, the card windows and the
// personal-information editor call Zing with their field's text and send no
// keystrokes of their own.
//
// Zing(text) puts the text on the clipboard marked secret for 30 seconds,
// minimises the program's active window, waits half a second for the other
// window to take the keyboard, types the text there key by key and restores
// the window, also when typing fails. It types nothing while the vault is
// locked, into a window of the program itself, or when some character cannot
// be typed (all or nothing: never a partial password); it stops at the first
// character where another window has taken the keyboard. Failures are logged
// and shown in the hint bubble of the window that asked: Zing never throws.
// It runs the program's events while it types, so the window may receive
// clicks meanwhile; a second Zing during typing is ignored.
//
// Callers show their own notice (the value was copied) only for zrTyped and
// zrClipboardOnly. UI thread only.
class IKeystrokeService {
public:
    virtual ~IKeystrokeService() = default;
    virtual TZingResult Zing(const QString& text) = 0;
};

// Until the keystroke sender is installed: the value only goes on the
// clipboard (marked secret, for 30 seconds).
class TClipboardOnlyKeystrokes final : public IKeystrokeService {
public:
    TZingResult Zing(const QString& text) override;

private:
    TSecretClipboard FClipboard;
};

IKeystrokeService& Keystrokes();
void SetKeystrokeService(std::unique_ptr<IKeystrokeService> service);

} // namespace qm
