#pragma once
#include <QString>
#include <functional>

class QWidget;

namespace qm {

// The question before a face challenge is turned off (the layout "None"):
// once it is off, anyone at the computer opens the vault, or the
// destination, without faces. The question window starts with No chosen,
// so a stray tap on its confirm button keeps the challenge.
class TChallengeOffQuestion {
public:
    static QString VaultText();
    static QString DestinationText();

    // Asks over the window (hidden while the question is up); true only
    // when the user answered Yes.
    static bool Ask(QWidget* over, const QString& text);

    // Tests answer in place of the user (empty: the question window again).
    using TAsker = std::function<bool(QWidget* over, const QString& text)>;
    static void SetAsker(TAsker asker);
};

} // namespace qm
