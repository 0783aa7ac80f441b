/*
 * Turns a braced keystroke script into a list of press and release events, then plays them through
 * IKeyboard into the focused window. The constructor reads the layout and builds FKeyList: one
 * entry per character 32 to 255, then the named keys and F1 to F12. ParseStringToSend fills
 * FKeysToSend from the tokens. SendInput then borrows keycodes for untypeable characters, checks
 * the target window, and sends each event. It pauses between events and stops between characters
 * on a lock or a focus change. ZingWin braces every character of a value and plays it after a 500
 * ms wait.
 */
#include "bridge/keys/SendInput.h"
#include "challenge/lock/LockState.h"
#include "core/ProgramExit.h"
#include "core/ui/UiClock.h"
#include "platform/keyboard/Keyboard.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <algorithm>

namespace qm {
namespace {

struct TNamedKey {
    const char* Name;
    int VirtualCode;
    bool Visible;
    bool RecordPressKey;
};

// Name, virtual code, whether offered in key lists, and whether press recording uses it.
const TNamedKey kNamedKeys[] = {
    {"ENTER", 13, true, true},     {"TAB", 9, true, true},         {"SHIFT", 16, false, false},
    {"CTRL", 17, false, false},    {"ALT", 18, false, false},      {"ESCAPE", 27, true, true},
    {"SPACE", 32, true, false},    {"PAGE UP", 33, true, true},    {"PAGE DOWN", 34, true, true},
    {"END", 35, true, true},       {"HOME", 36, true, true},       {"LEFT", 37, true, true},
    {"UP", 38, true, true},        {"RIGHT", 39, true, true},      {"DOWN", 40, true, true},
    {"INSERT", 45, false, true},   {"DEL", 46, false, true},
};

constexpr int kCapsLockCode = 20;
constexpr int kFirstCharacter = 32;
// Characters 32 to 255 are looked up once when the table is built; others are looked up each time
// they are met.
constexpr int kLastCharacter = 255;

} // namespace

void PauseHandlingEvents(int ms)
{
    // Zero or less only drains pending events, with no waiting.
    if (ms <= 0) {
        QCoreApplication::processEvents();
        return;
    }
    QEventLoop loop;
    std::unique_ptr<IUiTimer> timer = UiClock().CreateTimer();
    // The handler stops the timer and quits the loop, so exec returns after about ms milliseconds
    // while events keep being handled.
    timer->SetHandler([&] {
        timer->Stop();
        loop.quit();
    });
    timer->Start(ms);
    loop.exec();
}

TSendInput::TSendInput(IKeyboard& keyboard, TPause pause)
    : FKeyboard(keyboard)
    , FPause(pause ? std::move(pause) : TPause(PauseHandlingEvents))
{
    // The layout is refreshed before the table is built so that character keycodes reflect the
    // current layout.
    FKeyboard.RefreshLayout();
    FillKeyList();
}

TKey TSendInput::LayoutCharacterKey(char32_t ch) const
{
    TKey key;
    key.KeyName = QString::fromUcs4(&ch, 1);
    key.VkKeyScanUsed = true;
    const auto place = FKeyboard.CharacterKey(ch);
    // A character typed with Shift on keycode 38 gets 0x100 | 38 = 294; a character with no place
    // gets -1.
    key.VirtualCode = place ? (place->Shift ? TKey::kShiftBit : 0) | place->Keycode : TKey::kCannotType;
    return key;
}

TKey TSendInput::CharacterKey(char32_t ch) const
{
    // Relies on the character keys sitting first in FKeyList: 'A' (65) is at index 65 - 32 = 33.
    if (ch >= char32_t(kFirstCharacter) && ch <= char32_t(kLastCharacter))
        return FKeyList[ch - kFirstCharacter];
    return LayoutCharacterKey(ch); // beyond the table: looked up when met
}

void TSendInput::FillKeyList()
{
    // The order matters: characters occupy indexes 0 to 223, then the 17 named keys, then F1 to
    // F12.
    FKeyList.clear();
    for (int code = kFirstCharacter; code <= kLastCharacter; ++code)
        FKeyList.push_back(LayoutCharacterKey(char32_t(code)));
    auto addNamed = [this](const QString& name, int virtualCode, bool visible, bool recordPress) {
        TKey key;
        key.KeyName = name;
        key.VirtualCode = virtualCode;
        key.ScanCode = FKeyboard.VirtualKeycode(virtualCode);
        key.Visible = visible;
        key.RecordPressKey = recordPress;
        FKeyList.push_back(key);
        return key;
    };
    for (const TNamedKey& k : kNamedKeys) {
        const TKey key = addNamed(QString::fromLatin1(k.Name), k.VirtualCode, k.Visible, k.RecordPressKey);
        // Shift is kept separately so that AddToken can wrap shifted characters in it.
        if (k.VirtualCode == 16)
            FShiftKey = key;
        else if (k.VirtualCode == 17)
            FControlKey = key;
        else if (k.VirtualCode == 18)
            FAltKey = key;
    }
    for (int n = 1; n <= 12; ++n)
        addNamed(QStringLiteral("F%1").arg(n), 111 + n, true, true);
}

void TSendInput::AddPressRelease(const TKey& key, bool pressOnly, bool releaseOnly)
{
    TKey e = key;
    if (!releaseOnly) {
        e.Flags = 0;
        FKeysToSend.push_back(e);
    }
    if (!pressOnly) {
        e.Flags = TKey::kKeyUp;
        FKeysToSend.push_back(e);
    }
}

void TSendInput::AddToken(const QString& token)
{
    const int colon = token.indexOf(QLatin1Char(':'));
    // Only the part before the first colon decides whether the token is a command; the rest,
    // trimmed, becomes the parameter.
    const QString name = (colon < 0 ? token : token.left(colon)).trimmed();
    if (TKey::IsCommandName(name)) {
        TKey command;
        command.KeyName = name;
        command.Params = colon < 0 ? QString() : token.mid(colon + 1).trimmed();
        FKeysToSend.push_back(command);
        return;
    }

    // One character (a "+" or a blank too): that character's key, with Shift
    // around it when the layout needs it.
    const QList<uint> chars = token.toUcs4();
    // Checked before the "+" split, so "{+}" and "{ }" are characters rather than combinations.
    if (chars.size() == 1) {
        TKey key = CharacterKey(char32_t(chars[0]));
        // -1 has no Shift bit; masking keeps only the keycode byte, so 294 becomes 38 with Shift
        // wrapped around it.
        const bool shift = key.VirtualCode >= 0 && (key.VirtualCode & TKey::kShiftBit);
        if (key.VirtualCode >= 0)
            key.VirtualCode &= 0xFF;
        if (shift)
            AddPressRelease(FShiftKey, true);
        AddPressRelease(key);
        if (shift)
            AddPressRelease(FShiftKey, false, true);
        return;
    }

    const int plus = token.indexOf(QLatin1Char('+'));
    if (plus >= 0) {
        // For "ctrl+a" the modifier is "CTRL". Every FKeyList entry whose name matches in any case
        // is pressed around the key, and an untypeable key stays at -1 for borrowing.
        const QString modifier = token.left(plus).trimmed().toUpper();
        const QList<uint> keyChars = token.mid(plus + 1).trimmed().toUcs4();
        if (keyChars.size() != 1)
            return;
        TKey key = CharacterKey(char32_t(keyChars[0]));
        if (key.VirtualCode >= 0)
            key.VirtualCode &= 0xFF; // the character's own Shift is not used here
        for (const TKey& mod : FKeyList) {
            if (mod.KeyName.toUpper() != modifier)
                continue;
            AddPressRelease(mod, true);
            AddPressRelease(key);
            AddPressRelease(mod, false, true);
        }
        return;
    }

    // Named keys only, matched in exact case; character entries are excluded.
    for (const TKey& key : FKeyList)
        if (!key.VkKeyScanUsed && key.KeyName == token) {
            AddPressRelease(key);
            return;
        }
}

void TSendInput::ParseStringToSend(const QString& script, bool onlyOneKey)
{
    FStringToSend = script;
    FKeysToSend.clear();
    int pos = 0;
    for (;;) {
        const int open = script.indexOf(QLatin1Char('{'), pos);
        if (open < 0)
            break;
        // "{}}" is read as the character "}": for "{}}{a}" the first token is "}" and scanning
        // resumes at index 3.
        if (script.mid(open + 1, 2) == QLatin1String("}}")) {
            AddToken(QStringLiteral("}"));
            pos = open + 3;
        } else {
            const int close = script.indexOf(QLatin1Char('}'), open + 1);
            // An unclosed brace ends parsing; the tokens already read stay.
            if (close < 0)
                break;
            AddToken(script.mid(open + 1, close - open - 1));
            pos = close + 1;
        }
        // A token that yields no events (an unknown name) does not count as the one key.
        if (onlyOneKey && !FKeysToSend.empty())
            break;
    }
}

bool TSendInput::BorrowSpareKeys()
{
    for (TKey& key : FKeysToSend) {
        // Only character keys the layout could not type need a spare key; the first that cannot
        // get one makes the whole script untypeable.
        if (!key.VkKeyScanUsed || key.VirtualCode >= 0)
            continue;
        const QList<uint> chars = key.KeyName.toUcs4();
        // Zero is treated as no spare key available.
        const quint8 keycode = chars.size() == 1 ? FKeyboard.BorrowKeycode(char32_t(chars[0])) : 0;
        if (!keycode)
            return false;
        key.VirtualCode = keycode;
    }
    return true;
}

quint8 TSendInput::KeycodeOf(const TKey& key) const
{
    if (key.VkKeyScanUsed)
        return key.VirtualCode >= 0 ? quint8(key.VirtualCode & 0xFF) : 0;
    return key.ScanCode;
}

void TSendInput::Send(quint8 keycode, bool press, std::vector<quint8>& held)
{
    FKeyboard.SendKey(keycode, press);
    if (press) {
        held.push_back(keycode);
    } else if (auto it = std::find(held.rbegin(), held.rend(), keycode); it != held.rend()) {
        held.erase(std::next(it).base());
    }
}

void TSendInput::ReleaseHeld(std::vector<quint8>& held) noexcept
{
    // Releases in reverse order of pressing, ignoring failures so that every held key gets its
    // release attempt.
    while (!held.empty()) {
        const quint8 keycode = held.back();
        held.pop_back();
        try {
            FKeyboard.SendKey(keycode, false);
        } catch (...) {
        }
    }
}

void TSendInput::ToggleCapsLock()
{
    const quint8 caps = FKeyboard.VirtualKeycode(kCapsLockCode);
    // A keyboard without a Caps Lock key skips the toggle.
    if (!caps)
        return;
    FKeyboard.SendKey(caps, true);
    FPause(1);
    FKeyboard.SendKey(caps, false);
}

TPlayResult TSendInput::SendInput(const QString& aStringToSend, bool aOnlyOneKey)
{
    ParseStringToSend(aStringToSend, aOnlyOneKey);
    // All or nothing: every character gets its key before the first is sent.
    if (!BorrowSpareKeys())
        return TPlayResult::prUntypeable;
    const quint64 target = FKeyboard.FocusedWindow();
    // Both checks come before any key is sent, so these results mean nothing was typed.
    if (target == 0 || (FIsOwnWindow && FIsOwnWindow(target)))
        return TPlayResult::prNoTarget;

    const bool capsWasOn = FKeyboard.CapsLockOn();
    std::vector<quint8> held;
    TPlayResult result = TPlayResult::prDone;
    try {
        if (capsWasOn)
            ToggleCapsLock();
        for (const TKey& key : FKeysToSend) {
            FPause(0);
            // Between characters (nothing held down): is the keyboard still
            // where typing began, and the vault open?
            if (held.empty()) {
                if (IsLocked() || IsProgramExiting()) {
                    result = TPlayResult::prLocked;
                    break;
                }
                if (FKeyboard.FocusedWindow() != target) {
                    result = TPlayResult::prFocusMoved;
                    break;
                }
            }
            if (key.IsCommand()) {
                bool whole = false;
                // A DELAY whose parameter is not a whole number, or not positive, waits nothing.
                const int ms = key.Params.toInt(&whole);
                if (key.KeyName == QLatin1String("DELAY") && whole && ms > 0)
                    FPause(ms);
                continue; // the other commands do nothing here
            }
            const quint8 keycode = KeycodeOf(key);
            if (!keycode)
                continue; // a named key this keyboard does not have
            Send(keycode, !key.IsRelease(), held);
            FPause(1);
        }
    } catch (...) {
        ReleaseHeld(held);
        if (capsWasOn) {
            try {
                ToggleCapsLock();
            } catch (...) {
            }
        }
        throw;
    }
    ReleaseHeld(held);
    if (capsWasOn)
        ToggleCapsLock();
    return result;
}

QString ZingScript(const QString& value)
{
    QString script;
    // Three characters per input character: the two braces and the character itself.
    script.reserve(value.size() * 3);
    for (uint ch : value.toUcs4()) {
        const char32_t c = char32_t(ch);
        // A "}" becomes "{}}", which ParseStringToSend reads back as the "}" character.
        script += QLatin1Char('{') + QString::fromUcs4(&c, 1) + QLatin1Char('}');
    }
    return script;
}

TPlayResult ZingWin(const QString& text, IKeyboard& keyboard, const TPause& pause,
                    std::function<bool(quint64 window)> isOwnWindow)
{
    const TPause wait = pause ? pause : TPause(PauseHandlingEvents);
    // The wait comes before TSendInput is built, so the layout and focus are read after the other
    // window has had time to take the keyboard.
    wait(500);
    TSendInput sender(keyboard, wait);
    sender.SetOwnWindowCheck(std::move(isOwnWindow));
    return sender.SendInput(ZingScript(text), false);
}

} // namespace qm
