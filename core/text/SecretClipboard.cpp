/*
 * Puts a secret text on the clipboard and clears it after kHoldMs, when the application is about
 * to quit, or on destruction.
 */
#include "core/text/SecretClipboard.h"
#include "core/text/ClipboardService.h"
#include "core/ui/UiClock.h"

#include <QCoreApplication>

namespace qm {

TSecretClipboard::TSecretClipboard()
    : FTimer(UiClock().CreateTimer())
{
    FTimer->SetHandler([this] { Clear(); });
    if (QCoreApplication* app = QCoreApplication::instance())
        FQuit = QObject::connect(app, &QCoreApplication::aboutToQuit, [this] { Clear(); });
}

TSecretClipboard::~TSecretClipboard()
{
    // Disconnecting first keeps the quit signal from calling Clear on a destroyed object.
    QObject::disconnect(FQuit);
    Clear();
}

void TSecretClipboard::Put(const QString& text)
{
    // Drops any earlier secret still on the clipboard and stops its timer.
    Clear();
    TClipboardService* clipboard = ClipboardSvc();
    if (!clipboard)
        return;
    clipboard->SetText(text, true);
    FValue = text;
    FTimer->Start(kHoldMs);
}

void TSecretClipboard::Clear()
{
    FTimer->Stop();
    if (FValue.isEmpty())
        return;
    // A text the user copied since is kept.
    if (TClipboardService* clipboard = ClipboardSvc())
        clipboard->ClearIfHolds(FValue);
    FValue.clear();
}

} // namespace qm
