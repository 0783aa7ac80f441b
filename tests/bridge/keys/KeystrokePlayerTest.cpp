/*
 * Drives TSendInput over a TRecordingKeyboard and checks the key events it sends, written as
 * "+name" or "-name" strings, each stamped with the manual-clock time it was sent at. Values go
 * through ZingScript, which braces each character, while scripts are played as written; each play
 * returns a TPlayResult. The tests cover how characters and named keys map to events, modifiers,
 * delays, Caps Lock handling under injected failures, and spare keys for characters outside the
 * layout. They also cover stopping when the focus moves or the vault locks, the layout of the key
 * table, and ZingWin's initial wait.
 */
#include "QtText.h"
#include "bridge/keys/SendInput.h"
#include "challenge/lock/LockState.h"
#include "core/ui/ManualUiClock.h"
#include "platform/keyboard/RecordingKeyboard.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

// The player against the recording keyboard (US layout); its pauses move a
// manual clock, so every event carries the moment it was sent at.
class KeystrokePlayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetUiClock(&Clock);
        SetLocked(false); // the vault starts locked
        // Every event is stamped with the manual clock, which only Pause moves, so the gaps that
        // At reports are exact.
        Keyboard.SetClock([this] { return Clock.NowMs(); });
    }
    void TearDown() override
    {
        // Undoes SetUp, putting the lock back and detaching the clock before the Clock member is
        // destroyed.
        SetLocked(true);
        SetUiClock(nullptr);
    }
    TPause Pause()
    {
        // Pauses advance the manual clock instead of sleeping, so {DELAY:50} costs no real time
        // and shows as exactly 50 ms between events.
        return [this](int ms) { Clock.Advance(ms); };
    }
    TPlayResult Play(const QString& script)
    {
        // A fresh player for each call; the keyboard and its recorded events carry over between
        // calls until ClearEvents.
        TSendInput player(Keyboard, Pause());
        return player.SendInput(script, false);
    }
    qint64 At(const QString& event) const
    {
        // Returns the time of the first event that matches, such as "+a" for the press of a, or -1
        // if none does; for a key sent twice, only its first occurrence counts.
        for (const auto& e : Keyboard.Events())
            if ((e.Press ? QStringLiteral("+") : QStringLiteral("-")) + e.Name == event)
                return e.AtMs;
        return -1;
    }

    TManualUiClock Clock;
    TRecordingKeyboard Keyboard;
};

struct TScriptCase {
    const char* Script; // a value (typed through ZingScript) or a script
    bool IsValue;
    const char* Events;
};

TEST_F(KeystrokePlayer, ScriptsAndValuesGiveTheirKeyEvents)
{
    // Values show one press and release per character, wrapped in Shift where the character needs
    // it. Scripts show that unknown, lowercase, malformed or command-only tokens, and text outside
    // braces, send nothing and still end in prDone.
    const TScriptCase cases[] = {
        {"aB", true, "+a -a +Shift_L +b -b -Shift_L"},
        {"x{y}z", true,
         "+x -x +Shift_L +bracketleft -bracketleft -Shift_L +y -y +Shift_L +bracketright -bracketright -Shift_L +z -z"},
        {"a+b", true, "+a -a +Shift_L +equal -equal -Shift_L +b -b"},
        {"}}", true, "+Shift_L +bracketright -bracketright -Shift_L +Shift_L +bracketright -bracketright -Shift_L"},
        {"a b", true, "+a -a +space -space +b -b"},
        {"{CTRL+c}", false, "+Control_L +c -c -Control_L"},
        {"{ctrl + C}", false, "+Control_L +c -c -Control_L"}, // the character's Shift is not used
        {"{SHIFT+a}", false, "+Shift_L +a -a -Shift_L"},
        {"{CTRL+TAB}", false, ""},
        {"{CTRL+}", false, ""},
        {"{tab}", false, ""},
        {"{TAB}", false, "+Tab -Tab"},
        {"{ENTER}{ESCAPE}{PAGE UP}{PAGE DOWN}{DEL}{INSERT}{F1}{F12}", false,
         "+Return -Return +Escape -Escape +Prior -Prior +Next -Next +Delete -Delete +Insert -Insert +F1 -F1 +F12 -F12"},
        {"{SPACE}{ }", false, "+space -space +space -space"},
        {"{DELAY:50}", false, ""},
        {"{RUNPROGRAM:x}{RUNWEBURL:http://a+b}{ACTIVATEWND}{ROBOLOGIN:1}{RUNBRIGHTWIRE:}", false, ""},
        {"outside {a} braces", false, "+a -a"},
        {"{}{a", false, ""},
        {"{NOSUCHKEY}", false, ""},
        {"é", true, "+eacute -eacute"}, // through a spare key
    };
    for (const TScriptCase& c : cases) {
        const QString text = QString::fromUtf8(c.Script);
        // Clearing first keeps Text to this case's events; the script is printed if a check fails.
        Keyboard.ClearEvents();
        EXPECT_EQ(Play(c.IsValue ? ZingScript(text) : text), TPlayResult::prDone) << c.Script;
        EXPECT_EQ(Keyboard.Text(), QString::fromUtf8(c.Events)) << c.Script;
    }
}

TEST_F(KeystrokePlayer, EveryPrintableCharacterIsTypedAsItsKey)
{
    QString value;
    // Codes 32 through 126 are 95 characters, so the expected counts are one press and one release
    // for each.
    for (char c = 32; c < 127; ++c)
        value += QLatin1Char(c);
    ASSERT_EQ(Play(ZingScript(value)), TPlayResult::prDone);
    // One key press per character (plus Shift where needed), all released.
    int presses = 0, releases = 0, shifts = 0;
    for (const auto& e : Keyboard.Events()) {
        if (e.Name == QLatin1String("Shift_L"))
            shifts += e.Press ? 1 : 0;
        else
            (e.Press ? presses : releases)++;
    }
    EXPECT_EQ(presses, 95);
    EXPECT_EQ(releases, 95);
    EXPECT_EQ(shifts, 47); // ! " # $ % & ( ) * + : < > ? @ A-Z ^ _ { | } ~
    // Every printable ASCII character is on the US layout, so no spare key is borrowed.
    EXPECT_TRUE(Keyboard.Borrowed().isEmpty());
}

TEST_F(KeystrokePlayer, DelayWaitsOnTheClockAndEachEventIsFollowedByOneMillisecond)
{
    ASSERT_EQ(Play(QStringLiteral("{a}{DELAY:50}{b}")), TPlayResult::prDone);
    // Each event is followed by one millisecond, so a press and its release are 1 ms apart.
    EXPECT_EQ(At(QStringLiteral("-a")) - At(QStringLiteral("+a")), 1);
    // 51 ms = the 1 ms after "-a" plus the 50 ms delay.
    EXPECT_EQ(At(QStringLiteral("+b")) - At(QStringLiteral("-a")), 51);

    Keyboard.ClearEvents();
    // A non-numeric, negative or missing delay parameter adds no wait, which leaves just the 1 ms
    // gap.
    ASSERT_EQ(Play(QStringLiteral("{a}{DELAY:x}{DELAY:-5}{DELAY}{b}")), TPlayResult::prDone);
    EXPECT_EQ(At(QStringLiteral("+b")) - At(QStringLiteral("-a")), 1);
}

TEST_F(KeystrokePlayer, CapsLockIsSwitchedOffForTypingAndBackOnAlsoAfterAFailure)
{
    struct {
        int FailAt; // 0: no failure
        const char* Value;
        const char* Events;
    } const cases[] = {
        {0, "a", "+Caps_Lock -Caps_Lock +a -a +Caps_Lock -Caps_Lock"},
        {3, "a", "+Caps_Lock -Caps_Lock +Caps_Lock -Caps_Lock"},         // the key press fails
        {4, "a", "+Caps_Lock -Caps_Lock +a -a +Caps_Lock -Caps_Lock"},   // its release fails: released again
        {5, "B", "+Caps_Lock -Caps_Lock +Shift_L +b -b -Shift_L +Caps_Lock -Caps_Lock"}, // no key stays down
    };
    // For "a", events 1 and 2 switch Caps Lock off, 3 presses the key and 4 releases it. The
    // failing event is missing from Text, and what follows it is cleanup: a failed release is sent
    // again and Caps Lock is switched back on.
    for (const auto& c : cases) {
        Keyboard.ClearEvents();
        Keyboard.SetCapsLock(true);
        // FailAtEvent(0) injects no failure; an injected failure comes out of Play as a
        // TKeyboardError, not as a TPlayResult.
        Keyboard.FailAtEvent(c.FailAt);
        if (c.FailAt)
            EXPECT_THROW(Play(ZingScript(QString::fromUtf8(c.Value))), TKeyboardError) << c.FailAt;
        else
            EXPECT_EQ(Play(ZingScript(QString::fromUtf8(c.Value))), TPlayResult::prDone);
        EXPECT_EQ(Keyboard.Text(), QString::fromUtf8(c.Events)) << c.FailAt;
        // Caps Lock is on again after every case, whether it failed or not.
        EXPECT_TRUE(Keyboard.CapsLockOn()) << c.FailAt;
    }

    // Caps Lock off: left alone.
    Keyboard.ClearEvents();
    Keyboard.SetCapsLock(false);
    ASSERT_EQ(Play(ZingScript(QStringLiteral("a"))), TPlayResult::prDone);
    EXPECT_EQ(Keyboard.Text(), QStringLiteral("+a -a"));
}

TEST_F(KeystrokePlayer, CharactersOutsideTheLayoutGoThroughSpareKeysOrNothingIsTyped)
{
    // é and € are not on the US layout, so each is typed through a borrowed spare key; the second
    // é reuses its key, so only two entries are borrowed.
    ASSERT_EQ(Play(ZingScript(QStringLiteral("é€aé"))), TPlayResult::prDone);
    EXPECT_EQ(Keyboard.Text(), QStringLiteral("+eacute -eacute +EuroSign -EuroSign +a -a +eacute -eacute"));
    // They stay mapped until the caller gives them back.
    EXPECT_EQ(Keyboard.Borrowed(), (QStringList{QStringLiteral("é"), QStringLiteral("€")}));
    // Unmaps the spare keys so that the next play starts with none borrowed.
    Keyboard.ReturnBorrowedKeycodes();

    // Characters beyond Latin-1, and in a combination.
    Keyboard.ClearEvents();
    ASSERT_EQ(Play(ZingScript(QStringLiteral("Ж中😀"))), TPlayResult::prDone);
    // Characters above Latin-1 are sent under names built from their code point, including one
    // outside the BMP.
    EXPECT_EQ(Keyboard.Text(), QStringLiteral("+Cyrillic_ZHE -Cyrillic_ZHE +U4E2D -U4E2D +U0001F600 -U0001F600"));
    Keyboard.ReturnBorrowedKeycodes();
    Keyboard.ClearEvents();
    // A combination with a character not on the layout also borrows a key, and the lowercase ж is
    // sent as given.
    ASSERT_EQ(Play(QStringLiteral("{CTRL+ж}")), TPlayResult::prDone);
    EXPECT_EQ(Keyboard.Text(), QStringLiteral("+Control_L +Cyrillic_zhe -Cyrillic_zhe -Control_L"));
    Keyboard.ReturnBorrowedKeycodes();

    // More characters than spare keys: not one key is sent.
    Keyboard.ClearEvents();
    Keyboard.SetSpareCount(1);
    // Two characters need spare keys but only one is available, so the check fails before "a" is
    // sent and the result is prUntypeable.
    EXPECT_EQ(Play(ZingScript(QStringLiteral("ab€é"))), TPlayResult::prUntypeable);
    EXPECT_EQ(Keyboard.Text(), QString());
}

TEST_F(KeystrokePlayer, TypingStopsWhenTheFocusMovesOrTheVaultLocksAndNeverStartsWithoutATarget)
{
    Keyboard.SetOnEvent([this](const TRecordingKeyboard::TEvent&) {
        // Six events are the presses and releases of a, b and c; moving the focus then stops the
        // player before d.
        if (Keyboard.Events().size() == 6) // the third character is typed
            Keyboard.SetFocusedWindow(0x4000777);
    });
    EXPECT_EQ(Play(ZingScript(QStringLiteral("abcdef"))), TPlayResult::prFocusMoved);
    EXPECT_EQ(Keyboard.Text(), QStringLiteral("+a -a +b -b +c -c"));

    Keyboard.ClearEvents();
    Keyboard.SetOnEvent([this](const TRecordingKeyboard::TEvent&) {
        // After "+a -a" the vault locks, so b is never pressed.
        if (Keyboard.Events().size() == 2)
            SetLocked(true);
    });
    EXPECT_EQ(Play(ZingScript(QStringLiteral("abc"))), TPlayResult::prLocked);
    EXPECT_EQ(Keyboard.Text(), QStringLiteral("+a -a"));
    SetLocked(false);
    Keyboard.SetOnEvent({});

    Keyboard.ClearEvents();
    Keyboard.SetFocusedWindow(0);
    EXPECT_EQ(Play(ZingScript(QStringLiteral("abc"))), TPlayResult::prNoTarget);
    Keyboard.SetFocusedWindow(0x4000001);
    TSendInput player(Keyboard, Pause());
    // A focused window that the check reports as the program's own counts as no target, so nothing
    // is typed.
    player.SetOwnWindowCheck([](quint64 window) { return window == 0x4000001; });
    EXPECT_EQ(player.SendInput(ZingScript(QStringLiteral("abc"))), TPlayResult::prNoTarget);
    EXPECT_EQ(Keyboard.Text(), QString());
}

TEST_F(KeystrokePlayer, KeyTableHoldsTheCharactersThenTheNamedKeys)
{
    TSendInput player(Keyboard, Pause());
    const std::vector<TKey>& table = player.KeyList();
    // 224 character entries for codes 32 to 255 (index = code − 32), then the named keys: 17 from
    // ENTER at 224 to DEL at 240 and 12 from F1 at 241 to F12 at 252, so 253 in all.
    ASSERT_EQ(table.size(), 224u + 17u + 12u);
    const TKey& upperA = table['A' - 32];
    EXPECT_EQ(upperA.KeyName, QStringLiteral("A"));
    EXPECT_TRUE(upperA.VkKeyScanUsed);
    // Capital A keeps the code of 'a' with kShiftBit set.
    EXPECT_EQ(upperA.VirtualCode, TKey::kShiftBit | 38);
    EXPECT_FALSE(upperA.Visible);
    EXPECT_EQ(table['a' - 32].VirtualCode, 38);
    EXPECT_EQ(table[0xE9 - 32].VirtualCode, TKey::kCannotType); // é: not on a US keyboard

    struct {
        int Index;
        const char* Name;
        int VirtualCode;
        int Keycode;
        bool Visible;
        bool RecordPress;
    } const named[] = {
        {224, "ENTER", 13, 36, true, true},   {226, "SHIFT", 16, 50, false, false},
        {230, "SPACE", 32, 65, true, false},  {239, "INSERT", 45, 118, false, true},
        {240, "DEL", 46, 119, false, true},   {241, "F1", 112, 67, true, true},
        {252, "F12", 123, 96, true, true},
    };
    for (const auto& n : named) {
        const TKey& k = table[size_t(n.Index)];
        EXPECT_EQ(k.KeyName, QString::fromLatin1(n.Name));
        EXPECT_EQ(k.VirtualCode, n.VirtualCode) << n.Name;
        EXPECT_EQ(k.ScanCode, n.Keycode) << n.Name;
        EXPECT_EQ(k.Visible, n.Visible) << n.Name;
        EXPECT_EQ(k.RecordPressKey, n.RecordPress) << n.Name;
        EXPECT_FALSE(k.VkKeyScanUsed) << n.Name;
    }

    // Commands keep their trimmed name and parameter; only one token when asked.
    player.ParseStringToSend(QStringLiteral("{ DELAY : 250 }{a}"), true);
    ASSERT_EQ(player.KeysToSend().size(), 1u);
    EXPECT_EQ(player.KeysToSend()[0].KeyName, QStringLiteral("DELAY"));
    EXPECT_EQ(player.KeysToSend()[0].Params, QStringLiteral("250"));
    EXPECT_TRUE(player.KeysToSend()[0].IsCommand());
    // The lowercase command name leaves nothing queued, just as {tab} sent nothing above.
    player.ParseStringToSend(QStringLiteral("{delay:250}"));
    EXPECT_TRUE(player.KeysToSend().empty());
}

TEST_F(KeystrokePlayer, ZingWinWaitsHalfASecondThenTypesTheValue)
{
    const qint64 start = Clock.NowMs();
    ASSERT_EQ(ZingWin(QStringLiteral("ok"), Keyboard, Pause()), TPlayResult::prDone);
    EXPECT_EQ(Keyboard.Text(), QStringLiteral("+o -o +k -k"));
    // ZingWin waits 500 ms on the pause before its first key press.
    EXPECT_EQ(At(QStringLiteral("+o")) - start, 500);
    // Each character, braces included, is wrapped in its own braces, and the surrogate pair of 😀
    // stays one token.
    EXPECT_EQ(ZingScript(QStringLiteral("a{}😀")), QStringLiteral("{a}{{}{}}{😀}"));
}

} // namespace
} // namespace qm
