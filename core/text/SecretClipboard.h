#pragma once
#include <QMetaObject>
#include <QString>
#include <memory>

namespace qm {

class IUiTimer;

// Lends a secret value to the clipboard for a short while: the value goes
// there marked secret (clipboard managers that honour the mark keep no
// history of it) and is taken off again after kHoldMs, when a newer value is
// put, when the program ends and when this object goes, but only while the
// clipboard still holds it: what the user copied since then stays. The hold
// runs on the UI clock. UI thread only.
class TSecretClipboard {
public:
    static constexpr int kHoldMs = 30000;

    TSecretClipboard();
    ~TSecretClipboard();
    TSecretClipboard(const TSecretClipboard&) = delete;
    TSecretClipboard& operator=(const TSecretClipboard&) = delete;

    void Put(const QString& text);
    // Takes the value off now (when the clipboard still holds it).
    void Clear();

private:
    std::unique_ptr<IUiTimer> FTimer;
    QString FValue;
    QMetaObject::Connection FQuit;
};

} // namespace qm
