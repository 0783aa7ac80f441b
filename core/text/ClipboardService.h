#pragma once
#include <QString>

class QClipboard;

namespace qm {

// The desktop clipboard, for texts. UI thread only.
class TClipboardService {
public:
    explicit TClipboardService(QClipboard* clipboard);

    // True when the clipboard holds a text that is not empty.
    bool HasText() const;
    QString Text() const;
    // Puts a text on the clipboard. A secret text is marked so that clipboard
    // managers that honour the mark keep no history of it.
    void SetText(const QString& text, bool secret = false);
    // Empties the clipboard, but only while it still holds Text (a value the
    // user copied since then stays).
    bool ClearIfHolds(const QString& text);

private:
    QClipboard* FClipboard;
};

// The clipboard service, or nullptr when the program runs without a desktop
// (no QGuiApplication).
TClipboardService* ClipboardSvc();

} // namespace qm
