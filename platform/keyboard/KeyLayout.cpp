/*
 * Turns characters and numeric virtual codes into X keysyms. TKeyLayout records which keycode,
 * with or without Shift, gives each keysym and each character. Callers Clear, Add every key's
 * symbols, then look up. VirtualKeycode goes through the keysym map.
 */
#include "platform/keyboard/KeyLayout.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>

namespace qm {

quint32 KeysymForCharacter(char32_t ch)
{
    // A typed line break is the Enter key, not the rare Linefeed key.
    if (ch == U'\n')
        return XK_Return;
    // xkbcommon gives 0 for a code point it has no keysym for.
    return xkb_utf32_to_keysym(quint32(ch));
}

quint32 KeysymForVirtualCode(int virtualCode)
{
    switch (virtualCode) {
    case 13: return XK_Return;
    case 9: return XK_Tab;
    case 16: return XK_Shift_L;
    case 17: return XK_Control_L;
    case 18: return XK_Alt_L;
    case 20: return XK_Caps_Lock;
    case 27: return XK_Escape;
    case 32: return XK_space;
    case 33: return XK_Prior;
    case 34: return XK_Next;
    case 35: return XK_End;
    case 36: return XK_Home;
    case 37: return XK_Left;
    case 38: return XK_Up;
    case 39: return XK_Right;
    case 40: return XK_Down;
    case 45: return XK_Insert;
    case 46: return XK_Delete;
    default:
        if (virtualCode >= 112 && virtualCode <= 123)
            return XK_F1 + quint32(virtualCode - 112);
        return 0;
    }
}

QString KeysymName(quint32 keysym)
{
    if (const char* name = XKeysymToString(KeySym(keysym)))
        return QString::fromLatin1(name);
    // Keysyms with no name are shown in hex.
    return QStringLiteral("0x%1").arg(keysym, 0, 16);
}

void TKeyLayout::Clear()
{
    FByKeysym.clear();
    FByCharacter.clear();
}

void TKeyLayout::Keep(QHash<quint32, TKeyPlace>& map, quint32 key, TKeyPlace place)
{
    auto it = map.find(key);
    if (it == map.end())
        map.insert(key, place);
    else if (it->Shift && !place.Shift)
        *it = place;
}

void TKeyLayout::Add(quint32 keysym, TKeyPlace place)
{
    // Keysym 0 is a table's empty slot and keycode 0 is no key, so neither is recorded.
    if (keysym == 0 || place.Keycode == 0)
        return;
    Keep(FByKeysym, keysym, place);
    // The keypad range is kept out of the character map, so a keypad plus never claims "+".
    const bool keypad = keysym >= XK_KP_Space && keysym <= XK_KP_Equal;
    if (const quint32 ch = xkb_keysym_to_utf32(keysym); ch != 0 && !keypad)
        Keep(FByCharacter, ch, place);
}

std::optional<TKeyPlace> TKeyLayout::KeysymKey(quint32 keysym) const
{
    auto it = FByKeysym.find(keysym);
    if (it == FByKeysym.end())
        return std::nullopt;
    return *it;
}

std::optional<TKeyPlace> TKeyLayout::CharacterKey(char32_t ch) const
{
    // Enter types a line break.
    auto it = FByCharacter.find(ch == U'\n' ? quint32(U'\r') : quint32(ch));
    if (it == FByCharacter.end())
        return std::nullopt;
    return *it;
}

quint8 TKeyLayout::VirtualKeycode(int virtualCode) const
{
    const quint32 keysym = KeysymForVirtualCode(virtualCode);
    if (!keysym)
        return 0;
    const auto place = KeysymKey(keysym);
    // Gives 0 both for an unknown code and for a key the layout lacks.
    return place ? place->Keycode : 0;
}

} // namespace qm
