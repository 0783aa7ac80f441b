#pragma once
#include "bridge/keys/SendInput.h"
#include "core/services/KeystrokeService.h"
#include "core/text/SecretClipboard.h"

#include <QString>
#include <functional>
#include <memory>

namespace qm {

class IKeyboard;
class IUiTimer;

// The program's keystroke sender (installed as the keystroke service): see
// IKeystrokeService for what Zing does. The keyboard is opened when first
// needed (the XTest keyboard of the display unless a factory is given) and
// opened again on the next Zing when that failed. Spare keys borrowed for
// characters outside the layout are given back kReturnKeysMs after the last
// typing (the other window must have read its keys first) and when the
// program ends.
class TKeystrokeSender final : public IKeystrokeService {
public:
    using TKeyboardFactory = std::function<std::unique_ptr<IKeyboard>()>;
    static constexpr int kReturnKeysMs = 5000;

    explicit TKeystrokeSender(TKeyboardFactory factory = {}, TPause pause = {});
    ~TKeystrokeSender() override;

    TZingResult Zing(const QString& text) override;

    // The hint texts (also for the tests).
    static QString UntypeableHint();
    static QString NoTargetHint();
    static QString FocusMovedHint();
    static QString LockedHint();
    static QString UnavailableHint();
    static QString FailedHint();

private:
    IKeyboard* Keyboard();
    void ReturnSpareKeys();

    TKeyboardFactory FFactory;
    TPause FPause;
    TSecretClipboard FClipboard;
    std::unique_ptr<IKeyboard> FKeyboard;
    std::unique_ptr<IUiTimer> FReturnTimer;
    QMetaObject::Connection FQuit;
    bool FBusy = false;
};

} // namespace qm
