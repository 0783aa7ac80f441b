/*
 * A test keyboard with a fixed US layout that records key events instead of sending them.
 * RefreshLayout rebuilds the TKeyLayout from the table and counts the reads. BorrowKeycode hands
 * out keycodes from 255 downward and remembers the character each one got. SendKey can be set to
 * throw at a chosen call; otherwise it names the event, tracks Caps Lock and tells an optional
 * listener. Text and Borrowed render the record as strings tests can compare.
 */
#include "platform/keyboard/RecordingKeyboard.h"

#include <X11/keysym.h>

namespace qm {
namespace {

// One table row: the keycode and the keysym it types plainly and with Shift, with 0 for none.
struct TUsKey {
    quint8 Keycode;
    quint32 Plain;
    quint32 Shifted;
};

// The US layout of a PC keyboard as the X server's evdev rules map it.
const TUsKey kUsKeys[] = {
    {9, XK_Escape, 0},       {10, '1', '!'},          {11, '2', '@'},           {12, '3', '#'},
    {13, '4', '$'},          {14, '5', '%'},          {15, '6', '^'},           {16, '7', '&'},
    {17, '8', '*'},          {18, '9', '('},          {19, '0', ')'},           {20, '-', '_'},
    {21, '=', '+'},          {22, XK_BackSpace, 0},   {23, XK_Tab, XK_ISO_Left_Tab},
    {24, 'q', 'Q'},          {25, 'w', 'W'},          {26, 'e', 'E'},           {27, 'r', 'R'},
    {28, 't', 'T'},          {29, 'y', 'Y'},          {30, 'u', 'U'},           {31, 'i', 'I'},
    {32, 'o', 'O'},          {33, 'p', 'P'},          {34, '[', '{'},           {35, ']', '}'},
    {36, XK_Return, 0},      {37, XK_Control_L, 0},   {38, 'a', 'A'},           {39, 's', 'S'},
    {40, 'd', 'D'},          {41, 'f', 'F'},          {42, 'g', 'G'},           {43, 'h', 'H'},
    {44, 'j', 'J'},          {45, 'k', 'K'},          {46, 'l', 'L'},           {47, ';', ':'},
    {48, '\'', '"'},         {49, '`', '~'},          {50, XK_Shift_L, 0},      {51, '\\', '|'},
    {52, 'z', 'Z'},          {53, 'x', 'X'},          {54, 'c', 'C'},           {55, 'v', 'V'},
    {56, 'b', 'B'},          {57, 'n', 'N'},          {58, 'm', 'M'},           {59, ',', '<'},
    {60, '.', '>'},          {61, '/', '?'},          {62, XK_Shift_R, 0},      {64, XK_Alt_L, XK_Meta_L},
    {65, XK_space, 0},       {66, XK_Caps_Lock, 0},   {67, XK_F1, 0},           {68, XK_F2, 0},
    {69, XK_F3, 0},          {70, XK_F4, 0},          {71, XK_F5, 0},           {72, XK_F6, 0},
    {73, XK_F7, 0},          {74, XK_F8, 0},          {75, XK_F9, 0},           {76, XK_F10, 0},
    {95, XK_F11, 0},         {96, XK_F12, 0},         {105, XK_Control_R, 0},   {110, XK_Home, 0},
    {111, XK_Up, 0},         {112, XK_Prior, 0},      {113, XK_Left, 0},        {114, XK_Right, 0},
    {115, XK_End, 0},        {116, XK_Down, 0},       {117, XK_Next, 0},        {118, XK_Insert, 0},
    {119, XK_Delete, 0},
};

// A keycode missing from the table is named by number: 63 gives "key63".
QString PlainName(quint8 keycode)
{
    for (const TUsKey& k : kUsKeys)
        if (k.Keycode == keycode)
            return KeysymName(k.Plain);
    return QStringLiteral("key%1").arg(keycode);
}

} // namespace

TRecordingKeyboard::TRecordingKeyboard() { RefreshLayout(); }

void TRecordingKeyboard::RefreshLayout()
{
    ++FLayoutReads;
    FLayout.Clear();
    for (const TUsKey& k : kUsKeys) {
        FLayout.Add(k.Plain, {k.Keycode, false});
        // Add ignores keysym 0, so keys with no shifted symbol add only their plain entry.
        FLayout.Add(k.Shifted, {k.Keycode, true});
    }
}

std::optional<TKeyPlace> TRecordingKeyboard::CharacterKey(char32_t ch) const { return FLayout.CharacterKey(ch); }

quint8 TRecordingKeyboard::VirtualKeycode(int virtualCode) const { return FLayout.VirtualKeycode(virtualCode); }

quint8 TRecordingKeyboard::BorrowKeycode(char32_t ch)
{
    // A character already borrowed gets the same keycode again.
    for (auto it = FBorrowed.cbegin(); it != FBorrowed.cend(); ++it)
        if (it.value() == quint32(ch))
            return it.key();
    // A character without a keysym cannot be mapped, so no key is used up.
    if (!KeysymForCharacter(ch))
        return 0;
    for (int i = 0; i < FSpareCount; ++i) {
        // Spare codes come from the top: with FSpareCount 2, the first two characters get 255 and
        // 254, and a third gets 0.
        const quint8 kc = quint8(255 - i);
        if (!FBorrowed.contains(kc)) {
            FBorrowed.insert(kc, quint32(ch));
            return kc;
        }
    }
    return 0;
}

void TRecordingKeyboard::ReturnBorrowedKeycodes() { FBorrowed.clear(); }

void TRecordingKeyboard::SendKey(quint8 keycode, bool press)
{
    // FFailAt counts calls down: set to 3, the third call throws before anything is recorded, and
    // later calls succeed because the counter stays 0.
    if (FFailAt > 0 && --FFailAt == 0)
        throw TKeyboardError("the test keyboard failed on purpose");
    TEvent e;
    e.Keycode = keycode;
    e.Press = press;
    // Without a clock, every event is at time 0.
    e.AtMs = FNow ? FNow() : 0;
    if (auto it = FBorrowed.constFind(keycode); it != FBorrowed.cend())
        e.Name = KeysymName(KeysymForCharacter(char32_t(it.value())));
    else
        e.Name = PlainName(keycode);
    // Each press of the Caps Lock key (66 in this table) flips the state; releases do not.
    if (press && keycode == VirtualKeycode(20))
        FCapsLock = !FCapsLock;
    FEvents.push_back(e);
    if (FOnEvent)
        FOnEvent(FEvents.back());
}

QString TRecordingKeyboard::Text() const
{
    QStringList parts;
    for (const TEvent& e : FEvents)
        parts << (e.Press ? QStringLiteral("+") : QStringLiteral("-")) + e.Name;
    return parts.join(QLatin1Char(' '));
}

QStringList TRecordingKeyboard::Borrowed() const
{
    QStringList result;
    for (quint32 ch : FBorrowed) {
        const char32_t c = char32_t(ch);
        result << QString::fromUcs4(&c, 1);
    }
    // Sorting makes the result independent of the hash's iteration order.
    result.sort();
    return result;
}

} // namespace qm
