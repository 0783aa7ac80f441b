/*
 * Checks TKeystrokeSender against a recording keyboard, a manual clock and a real window of the
 * program on the offscreen platform. Zing types only while a window of the program is active and
 * the vault is open. The window is minimised during typing and restored afterwards. On success and
 * on each failure shown here, the value also goes onto the clipboard marked secret for
 * TSecretClipboard::kHoldMs. Failures return zrNotTyped and show a hint in the window's bubble.
 * The sender opens its keyboard through the factory, opens a new one after a failure and gives
 * spare keys back after kReturnKeysMs; TClipboardOnlyKeystrokes is the fallback that only fills
 * the clipboard.
 */
#include "QtText.h"
#include "Screenshot.h"
#include "TempHome.h"
#include "bridge/keys/KeystrokeSender.h"
#include "challenge/lock/LockState.h"
#include "core/services/KeystrokeService.h"
#include "core/text/SecretClipboard.h"
#include "core/ui/BaseForm.h"
#include "core/ui/HintBubble.h"
#include "core/ui/ManualUiClock.h"
#include "platform/keyboard/RecordingKeyboard.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace qm {
namespace {

// An editor-like window of the program that asks for a value to be typed.
class TAskingForm : public TBaseForm {
public:
    // Widgets go onto the page that BuildDesign returns, and FinishCreate is called only after all
    // of them are added.
    TAskingForm()
        : TBaseForm(nullptr, QStringLiteral("AskingForm"))
    {
        QWidget* page = BuildDesign(true);
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(22, 20, 22, 20);
        column->addWidget(new QLabel(QStringLiteral("Password"), page));
        auto* field = new QLineEdit(QStringLiteral("pass中"), page);
        field->setEchoMode(QLineEdit::Password);
        column->addWidget(field);
        column->addStretch(1);
        FinishCreate();
    }
};

// True when the clipboard carries the "x-kde-passwordManagerHint" format with the bytes "secret";
// false when there is no mime data at all.
bool ClipboardIsSecret()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->data(QStringLiteral("x-kde-passwordManagerHint")) == QByteArray("secret");
}

// The keystroke sender with the recording keyboard, a manual clock and a
// real window of the program under the offscreen platform.
class KeystrokeSender : public test::TTempHomeTest {
public: // the table of cases arranges through a plain reference
    void SetUp() override
    {
        SetUiClock(&Clock);
        SetLocked(false); // the vault starts locked
        // Cleared so that a value left by an earlier test cannot satisfy a clipboard check here.
        QGuiApplication::clipboard()->clear();
        MakeSender();
        Window.show();
        Window.activateWindow();
        QApplication::processEvents();
        // Zing types only while a window of the program is active (with none, it falls back to the
        // clipboard), so the test stops here if activation failed.
        ASSERT_EQ(QApplication::activeWindow(), &Window);
    }
    void TearDown() override
    {
        // The sender is destroyed before the lock and the clock are reset, while the manual clock
        // is still installed.
        Sender.reset();
        SetLocked(true);
        SetUiClock(nullptr);
    }
    void MakeSender()
    {
        // The old sender owns the keyboard that Keyboard points to, so it is destroyed first and
        // Keyboard is nulled before the factory runs again.
        Sender.reset();
        Keyboard = nullptr;
        Sender = std::make_unique<TKeystrokeSender>(
            [this]() -> std::unique_ptr<IKeyboard> {
                // Opened counts every factory call, refused ones included, so a test can check
                // that a keyboard was opened anew after a failure.
                ++Opened;
                if (RefuseKeyboard)
                    throw TKeyboardError("no X display answers");
                auto keyboard = std::make_unique<TRecordingKeyboard>();
                keyboard->SetClock([this] { return Clock.NowMs(); });
                keyboard->SetOnEvent([this](const TRecordingKeyboard::TEvent& e) {
                    TypedEvents << (e.Press ? QStringLiteral("+") : QStringLiteral("-")) + e.Name;
                    // Starts true and is ANDed on every key event, so it stays true only if each
                    // event was sent while the window was minimised; with no events, it stays
                    // true.
                    MinimisedWhileTyping = MinimisedWhileTyping && Window.isMinimized();
                    if (OnEvent)
                        OnEvent(e);
                });
                // A raw pointer; the sender owns the keyboard, so this stays valid only until the
                // keyboard is replaced or the sender goes.
                Keyboard = keyboard.get();
                // Configure runs after the event hook is set, so a test can inject failures or
                // change the focus before typing starts.
                if (Configure)
                    Configure(*keyboard);
                return keyboard;
            },
            [this](int ms) { Clock.Advance(ms); });
    }
    // The key events sent, kept here: a keyboard that failed is thrown away.
    QString Typed() const { return TypedEvents.join(QLatin1Char(' ')); }
    QString Hint() const
    {
        auto* bubble = Window.findChild<THintBubble*>();
        // Empty unless the bubble exists and the form reports its hint as visible.
        return bubble && Window.IsBaseHintVisible() ? bubble->Text() : QString();
    }

    TManualUiClock Clock;
    TAskingForm Window;
    std::unique_ptr<TKeystrokeSender> Sender;
    TRecordingKeyboard* Keyboard = nullptr;
    std::function<void(TRecordingKeyboard&)> Configure;
    std::function<void(const TRecordingKeyboard::TEvent&)> OnEvent;
    QStringList TypedEvents;
    bool RefuseKeyboard = false;
    bool MinimisedWhileTyping = true;
    int Opened = 0;
};

TEST_F(KeystrokeSender, TypesIntoTheOtherWindowAndLendsTheValueToTheClipboardFor30Seconds)
{
    const qint64 start = Clock.NowMs();
    EXPECT_EQ(Sender->Zing(QStringLiteral("s3cret")), TZingResult::zrTyped);
    EXPECT_EQ(Typed(), QStringLiteral("+s -s +3 -3 +c -c +r -r +e -e +t -t"));
    EXPECT_TRUE(MinimisedWhileTyping);
    EXPECT_FALSE(Window.isMinimized());
    EXPECT_EQ(Hint(), QString());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("s3cret"));
    EXPECT_TRUE(ClipboardIsSecret());

    // Moves to one millisecond before start + kHoldMs, however long the typing took; the value is
    // still held there and is gone one millisecond later.
    Clock.Advance(start + TSecretClipboard::kHoldMs - 1 - Clock.NowMs());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("s3cret"));
    Clock.Advance(1);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString());
}

TEST_F(KeystrokeSender, WhatTheUserCopiedMeanwhileStaysOnTheClipboard)
{
    struct {
        bool CopyOther;
        const char* After30s;
    } const cases[] = {{false, ""}, {true, "copied by the user"}};
    for (const auto& c : cases) {
        ASSERT_EQ(Sender->Zing(QStringLiteral("pw")), TZingResult::zrTyped);
        if (c.CopyOther)
            QGuiApplication::clipboard()->setText(QStringLiteral("copied by the user"));
        Clock.Advance(TSecretClipboard::kHoldMs);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8(c.After30s)) << c.CopyOther;
    }
    // A newer value takes the older one off at once.
    ASSERT_EQ(Sender->Zing(QStringLiteral("first")), TZingResult::zrTyped);
    ASSERT_EQ(Sender->Zing(QStringLiteral("second")), TZingResult::zrTyped);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("second"));
}

TEST_F(KeystrokeSender, RefusalsAndFailuresAreShownAndTheWindowComesBack)
{
    struct TCase {
        const char* Name;
        std::function<void(KeystrokeSender&)> Arrange;
        const char* Value;
        QString Hint;
        const char* Typed;
    };
    // Each case arranges one failure; every one ends in zrNotTyped with its hint shown, the window
    // restored and the value still on the clipboard, even when no keyboard opens.
    const TCase cases[] = {
        {"key failure", [](KeystrokeSender& t) { t.Configure = [](TRecordingKeyboard& k) { k.FailAtEvent(2); }; },
         "abc", TKeystrokeSender::FailedHint(), "+a -a"}, // the held key is let go
        {"focus moved after the third character",
         [](KeystrokeSender& t) {
             t.OnEvent = [&t](const TRecordingKeyboard::TEvent&) {
                 // Six recorded events mean a, b and c have been typed; the focus then moves to
                 // another window.
                 if (t.TypedEvents.size() == 6)
                     t.Keyboard->SetFocusedWindow(0x4000999);
             };
         },
         "abcdef", TKeystrokeSender::FocusMovedHint(), "+a -a +b -b +c -c"},
        {"untypeable", [](KeystrokeSender& t) { t.Configure = [](TRecordingKeyboard& k) { k.SetSpareCount(0); }; },
         "pass中", TKeystrokeSender::UntypeableHint(), ""},
        {"no other window has the keyboard",
         [](KeystrokeSender& t) { t.Configure = [](TRecordingKeyboard& k) { k.SetFocusedWindow(0); }; }, "abc",
         TKeystrokeSender::NoTargetHint(), ""},
        {"no keyboard", [](KeystrokeSender& t) { t.RefuseKeyboard = true; }, "abc",
         TKeystrokeSender::UnavailableHint(), ""},
    };
    for (const TCase& c : cases) {
        // A fresh sender for each case, so that each opens its keyboard anew.
        Configure = {};
        OnEvent = {};
        RefuseKeyboard = false;
        MinimisedWhileTyping = true;
        TypedEvents.clear();
        MakeSender();
        // Arrange runs after MakeSender, so Configure and OnEvent are in place when Zing opens the
        // keyboard.
        c.Arrange(*this);
        // Activating again ensures that Zing sees a window of the program as active in each case.
        Window.activateWindow();
        QApplication::processEvents();
        EXPECT_EQ(Sender->Zing(QString::fromUtf8(c.Value)), TZingResult::zrNotTyped) << c.Name;
        EXPECT_EQ(Typed(), QString::fromUtf8(c.Typed)) << c.Name;
        EXPECT_TRUE(MinimisedWhileTyping) << c.Name;
        EXPECT_FALSE(Window.isMinimized()) << c.Name;
        EXPECT_EQ(Hint(), c.Hint) << c.Name;
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8(c.Value)) << c.Name;
        // Spaces in the case name become dashes in the screenshot name.
        test::SaveScreenshot(&Window, QStringLiteral("keystrokes-hint-") + QString::fromUtf8(c.Name).replace(
                                                                                     QLatin1Char(' '), QLatin1Char('-')));
        Clock.Advance(10000); // the bubble goes
    }
}

TEST_F(KeystrokeSender, AFailedKeyboardIsOpenedAfreshAndSpareKeysAreGivenBackLater)
{
    // The first keyboard fails on its first event, so nothing is typed.
    Configure = [](TRecordingKeyboard& k) { k.FailAtEvent(1); };
    EXPECT_EQ(Sender->Zing(QStringLiteral("a")), TZingResult::zrNotTyped);
    Configure = {};
    // The failed keyboard is not reused: a second one is opened, Opened reaches 2, and only its
    // events are recorded.
    EXPECT_EQ(Sender->Zing(QStringLiteral("éa")), TZingResult::zrTyped);
    EXPECT_EQ(Opened, 2);
    EXPECT_EQ(Typed(), QStringLiteral("+eacute -eacute +a -a"));

    // The other window needs the spare key mapped until it has read it.
    EXPECT_EQ(Keyboard->Borrowed(), QStringList{QStringLiteral("é")});
    // The key is still borrowed one millisecond before kReturnKeysMs and is given back exactly at
    // it.
    Clock.Advance(TKeystrokeSender::kReturnKeysMs - 1);
    EXPECT_EQ(Keyboard->Borrowed(), QStringList{QStringLiteral("é")});
    Clock.Advance(1);
    EXPECT_TRUE(Keyboard->Borrowed().isEmpty());
    EXPECT_EQ(Keyboard->LayoutReads(), 2); // built once, read again for the typing
}

TEST_F(KeystrokeSender, NothingIsTypedWhileLockedWithoutAWindowOrDuringAnotherTyping)
{
    // Locked: not even the clipboard.
    SetLocked(true);
    // While locked, Zing returns zrIgnored without opening the keyboard, so Opened stays 0.
    EXPECT_EQ(Sender->Zing(QStringLiteral("abc")), TZingResult::zrIgnored);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString());
    EXPECT_EQ(Opened, 0);
    SetLocked(false);

    // An empty value is ignored too.
    EXPECT_EQ(Sender->Zing(QString()), TZingResult::zrIgnored);

    // A second value asked for while the first is typed is ignored.
    TZingResult second = TZingResult::zrTyped;
    // On the first key event of "ab", a nested Zing for "other" is made; it is rejected, and only
    // "ab" is typed and put on the clipboard.
    OnEvent = [&](const TRecordingKeyboard::TEvent&) {
        if (TypedEvents.size() == 1)
            second = Sender->Zing(QStringLiteral("other"));
    };
    EXPECT_EQ(Sender->Zing(QStringLiteral("ab")), TZingResult::zrTyped);
    EXPECT_EQ(second, TZingResult::zrIgnored);
    EXPECT_EQ(Typed(), QStringLiteral("+a -a +b -b"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("ab"));
    OnEvent = {};

    // No active window: the clipboard only.
    TypedEvents.clear();
    // Hiding the only window leaves none active, so Zing falls back to the clipboard.
    Window.hide();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    EXPECT_EQ(Sender->Zing(QStringLiteral("clip")), TZingResult::zrClipboardOnly);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("clip"));
    EXPECT_TRUE(ClipboardIsSecret());
    EXPECT_EQ(Typed(), QString());
}

TEST(KeystrokeService, UntilTheSenderIsInstalledZingOnlyFillsTheClipboard)
{
    TManualUiClock clock;
    SetUiClock(&clock);
    QGuiApplication::clipboard()->clear();
    {
        // The fallback needs no keyboard; it puts each non-empty value on the clipboard marked
        // secret.
        TClipboardOnlyKeystrokes fallback;
        EXPECT_EQ(fallback.Zing(QStringLiteral("value")), TZingResult::zrClipboardOnly);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("value"));
        EXPECT_TRUE(ClipboardIsSecret());
        EXPECT_EQ(fallback.Zing(QString()), TZingResult::zrIgnored);
        clock.Advance(TSecretClipboard::kHoldMs);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QString());

        // It also goes when the holder goes.
        fallback.Zing(QStringLiteral("again"));
    }
    // Destroying the fallback clears a value it still holds, before its hold time ends.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString());
    SetUiClock(nullptr);

    // In this test, where no sender is installed, Keystrokes() returns a TClipboardOnlyKeystrokes.
    EXPECT_NE(dynamic_cast<TClipboardOnlyKeystrokes*>(&Keystrokes()), nullptr);
}

} // namespace
} // namespace qm
