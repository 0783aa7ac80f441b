#pragma once
#include <QString>
#include <QtGlobal>

namespace qm {

// One entry of the key table, or one parsed event of a keystroke script: a
// key press or release, or a command.
//
// VirtualCode: for a named key its virtual code (13 Enter, 9 Tab, 16 Shift,
// ...; see IKeyboard::VirtualKeycode); for a character key the layout's
// answer, the key code in the low byte and kShiftBit when Shift is needed,
// or -1 when the layout cannot type the character. ScanCode: the key code
// of a named key in the current layout (0 when it has none; 0 for character
// keys and commands).
class TKey {
public:
    static constexpr quint32 kKeyUp = 2;        // Flags of a release
    static constexpr int kShiftBit = 0x100;     // VirtualCode of a shifted character
    static constexpr int kCannotType = -1;      // VirtualCode of an untypeable character

    QString KeyName;       // the name in scripts, the character, or the command
    int VirtualCode = 0;
    quint8 ScanCode = 0;
    bool Visible = false;  // offered in key lists
    quint32 Flags = 0;     // 0 press, kKeyUp release
    bool RecordPressKey = false;
    bool VkKeyScanUsed = false; // a character key, its code from the layout
    QString Params;        // a command's parameter

    bool IsCommand() const { return !VkKeyScanUsed && VirtualCode == 0 && ScanCode == 0; }
    bool IsRelease() const { return Flags & kKeyUp; }
    // The command names, exactly as scripts spell them.
    static bool IsCommandName(const QString& name);
};

} // namespace qm
