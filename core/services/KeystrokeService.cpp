/*
 * Keeps the keystroke service in a static slot that starts with the clipboard-only fallback, whose
 * Zing puts non-empty text on the secret clipboard.
 */
#include "core/services/KeystrokeService.h"

namespace qm {
namespace {
std::unique_ptr<IKeystrokeService>& KeystrokeServiceSlot()
{
    static std::unique_ptr<IKeystrokeService> s = std::make_unique<TClipboardOnlyKeystrokes>();
    return s;
}
} // namespace

TZingResult TClipboardOnlyKeystrokes::Zing(const QString& text)
{
    // Empty text touches no clipboard and is reported as zrIgnored.
    if (text.isEmpty())
        return TZingResult::zrIgnored;
    FClipboard.Put(text);
    return TZingResult::zrClipboardOnly;
}

IKeystrokeService& Keystrokes() { return *KeystrokeServiceSlot(); }

void SetKeystrokeService(std::unique_ptr<IKeystrokeService> service) { KeystrokeServiceSlot() = std::move(service); }

} // namespace qm
