#pragma once
#include "platform/keyboard/Keyboard.h"

#include <QHash>
#include <QString>

namespace qm {

// X key symbols of characters and of the named keys.
quint32 KeysymForCharacter(char32_t ch);   // 0 when there is none
quint32 KeysymForVirtualCode(int virtualCode); // 0 for an unknown code
QString KeysymName(quint32 keysym);        // "a", "Shift_L", "EuroSign", "U4E2D"

// The keys of one keyboard layout in the current group: which key types
// which symbol, plainly or with Shift. A symbol found plainly on one key wins
// over the same symbol with Shift on another; otherwise the first key added
// wins. Keypad keys type no characters here (a typed "+" is the main "+").
class TKeyLayout {
public:
    void Clear();
    void Add(quint32 keysym, TKeyPlace place);
    std::optional<TKeyPlace> KeysymKey(quint32 keysym) const;
    std::optional<TKeyPlace> CharacterKey(char32_t ch) const;
    quint8 VirtualKeycode(int virtualCode) const;

private:
    static void Keep(QHash<quint32, TKeyPlace>& map, quint32 key, TKeyPlace place);
    QHash<quint32, TKeyPlace> FByKeysym;
    QHash<quint32, TKeyPlace> FByCharacter;
};

} // namespace qm
