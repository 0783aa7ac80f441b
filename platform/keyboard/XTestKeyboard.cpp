#include "platform/keyboard/XTestKeyboard.h"

#include <QSet>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <algorithm>

namespace qm {
namespace {

// Catches the X errors of one request instead of ending the program.
int gTrappedError = 0;
int TrapError(Display*, XErrorEvent* e)
{
    gTrappedError = e->error_code;
    return 0;
}

class TErrorTrap {
public:
    TErrorTrap()
    {
        gTrappedError = 0;
        FPrevious = XSetErrorHandler(TrapError);
    }
    ~TErrorTrap() { XSetErrorHandler(FPrevious); }
    bool Failed(Display* d) const
    {
        XSync(d, False);
        return gTrappedError != 0;
    }

private:
    XErrorHandler FPrevious;
};

// The group a key shows in the given keyboard group (keys with fewer groups
// wrap, clamp or redirect as the key says).
int EffectiveGroup(XkbDescPtr xkb, int keycode, int group, int groups)
{
    if (group < groups)
        return group;
    const unsigned char info = XkbKeyGroupInfo(xkb, keycode);
    switch (XkbOutOfRangeGroupAction(info)) {
    case XkbClampIntoRange:
        return groups - 1;
    case XkbRedirectIntoRange: {
        const int g = XkbOutOfRangeGroupNumber(info);
        return g < groups ? g : 0;
    }
    default:
        return group % groups;
    }
}

QSet<int> ModifierKeycodes(Display* d)
{
    QSet<int> result;
    if (XModifierKeymap* map = XGetModifierMapping(d)) {
        for (int i = 0; i < 8 * map->max_keypermod; ++i)
            if (map->modifiermap[i])
                result.insert(map->modifiermap[i]);
        XFreeModifiermap(map);
    }
    return result;
}

} // namespace

TXTestKeyboard::TXTestKeyboard(const QString& displayName)
{
    const QByteArray name = displayName.toLocal8Bit();
    FDisplay = XOpenDisplay(displayName.isEmpty() ? nullptr : name.constData());
    if (!FDisplay)
        throw TKeyboardError("no X display answers");
    int eventBase = 0, errorBase = 0, major = 0, minor = 0, opcode = 0;
    if (!XTestQueryExtension(FDisplay, &eventBase, &errorBase, &major, &minor)) {
        XCloseDisplay(FDisplay);
        throw TKeyboardError("the X server cannot take synthesised keys (no XTest extension)");
    }
    major = XkbMajorVersion;
    minor = XkbMinorVersion;
    if (!XkbQueryExtension(FDisplay, &opcode, &eventBase, &errorBase, &major, &minor)) {
        XCloseDisplay(FDisplay);
        throw TKeyboardError("the X server has no keyboard extension (XKB)");
    }
    RefreshLayout();
}

TXTestKeyboard::~TXTestKeyboard()
{
    ReturnBorrowedKeycodes();
    XCloseDisplay(FDisplay);
}

void TXTestKeyboard::RefreshLayout()
{
    FLayout.Clear();
    FSpare.clear();
    XkbDescPtr xkb = XkbGetMap(FDisplay, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd);
    if (!xkb)
        return;
    XkbStateRec state{};
    XkbGetState(FDisplay, XkbUseCoreKbd, &state);
    const QSet<int> modifiers = ModifierKeycodes(FDisplay);
    for (int kc = xkb->min_key_code; kc <= xkb->max_key_code; ++kc) {
        const int groups = XkbKeyNumGroups(xkb, kc);
        if (groups == 0) {
            if (!modifiers.contains(kc))
                FSpare.push_back(quint8(kc));
            continue;
        }
        const int g = EffectiveGroup(xkb, kc, state.group, groups);
        const int width = XkbKeyGroupWidth(xkb, kc, g);
        FLayout.Add(quint32(XkbKeySymEntry(xkb, kc, 0, g)), {quint8(kc), false});
        const XkbKeyTypePtr type = XkbKeyKeyType(xkb, kc, g);
        for (int i = 0; i < type->map_count; ++i) {
            const XkbKTMapEntryRec& entry = type->map[i];
            if (entry.active && entry.mods.mask == ShiftMask && entry.level < width)
                FLayout.Add(quint32(XkbKeySymEntry(xkb, kc, entry.level, g)), {quint8(kc), true});
        }
    }
    XkbFreeKeyboard(xkb, 0, True);
    std::reverse(FSpare.begin(), FSpare.end());
}

std::optional<TKeyPlace> TXTestKeyboard::CharacterKey(char32_t ch) const { return FLayout.CharacterKey(ch); }

quint8 TXTestKeyboard::VirtualKeycode(int virtualCode) const { return FLayout.VirtualKeycode(virtualCode); }

bool TXTestKeyboard::MapKeycode(quint8 keycode, quint32 keysym)
{
    KeySym syms[2] = {KeySym(keysym), KeySym(keysym)};
    TErrorTrap trap;
    XChangeKeyboardMapping(FDisplay, keycode, 2, syms, 1);
    return !trap.Failed(FDisplay);
}

quint8 TXTestKeyboard::BorrowKeycode(char32_t ch)
{
    if (auto it = FBorrowed.find(quint32(ch)); it != FBorrowed.end())
        return *it;
    const quint32 keysym = KeysymForCharacter(ch);
    if (!keysym)
        return 0;
    for (quint8 kc : FSpare) {
        if (std::find(FBorrowed.cbegin(), FBorrowed.cend(), kc) != FBorrowed.cend())
            continue;
        if (!MapKeycode(kc, keysym))
            return 0;
        FBorrowed.insert(quint32(ch), kc);
        return kc;
    }
    return 0;
}

void TXTestKeyboard::ReturnBorrowedKeycodes()
{
    for (quint8 kc : std::as_const(FBorrowed))
        MapKeycode(kc, NoSymbol);
    FBorrowed.clear();
}

void TXTestKeyboard::SendKey(quint8 keycode, bool press)
{
    if (keycode < 8)
        throw TKeyboardError("no key to send");
    if (!XTestFakeKeyEvent(FDisplay, keycode, press ? True : False, CurrentTime))
        throw TKeyboardError("the X server refused the key event");
    XFlush(FDisplay);
}

bool TXTestKeyboard::CapsLockOn() const
{
    XkbStateRec state{};
    if (XkbGetState(FDisplay, XkbUseCoreKbd, &state) != Success || !(state.locked_mods & LockMask))
        return false;
    const quint8 caps = FLayout.VirtualKeycode(20);
    char keys[32] = {};
    XQueryKeymap(FDisplay, keys);
    const bool held = caps && (keys[caps / 8] & (1 << (caps % 8)));
    return !held;
}

quint64 TXTestKeyboard::FocusedWindow() const
{
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(FDisplay, &focus, &revert);
    return quint64(focus);
}

} // namespace qm
