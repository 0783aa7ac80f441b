#include "TempHome.h"
#include "bridge/keys/KeystrokeSender.h"
#include "bridge/keys/SendInput.h"
#include "challenge/lock/LockState.h"
#include "core/ui/ManualUiClock.h"
#include "platform/keyboard/XTestKeyboard.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QProcess>
#include <gtest/gtest.h>
#include <vector>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace qm {
namespace {

// A line that a child process prints, waiting at most timeoutMs for it
// (a guard against a child that hangs, not a timing).
QByteArray ReadLine(QProcess& process, int timeoutMs = 30000)
{
    while (!process.canReadLine())
        if (!process.waitForReadyRead(timeoutMs))
            return {};
    return process.readLine().trimmed();
}

// An X server of the test's own, on a display number it picks itself.
class TXvfb {
public:
    ~TXvfb()
    {
        FProcess.terminate();
        if (!FProcess.waitForFinished(10000))
            FProcess.kill();
    }
    // Empty, or why the server did not start.
    QString Start()
    {
        FProcess.setStandardErrorFile(QProcess::nullDevice());
        FProcess.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                                QStringLiteral("-screen"), QStringLiteral("0"),
                                                QStringLiteral("640x160x24"), QStringLiteral("-nolisten"),
                                                QStringLiteral("tcp")});
        if (!FProcess.waitForStarted(10000))
            return QStringLiteral("Xvfb cannot start: ") + FProcess.errorString();
        const QByteArray number = ReadLine(FProcess);
        if (number.isEmpty())
            return QStringLiteral("Xvfb gave no display number");
        FName = QStringLiteral(":") + QString::fromLatin1(number);
        return {};
    }
    QString Name() const { return FName; }

private:
    QProcess FProcess;
    QString FName;
};

// The window typed into: a QLineEdit of another program on the test's
// display (see tests/helpers/qm-typing-target.cpp).
class TTypingTarget {
public:
    explicit TTypingTarget(const QString& display)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        FProcess.setProcessEnvironment(env);
        FProcess.start(test::BinaryDir() + QStringLiteral("/test-helpers/qm-typing-target"), QStringList());
        const QByteArray ready = ReadLine(FProcess);
        if (ready.startsWith("ready "))
            FWindow = ready.mid(6).toULongLong();
    }
    ~TTypingTarget()
    {
        FProcess.closeWriteChannel();
        if (!FProcess.waitForFinished(10000))
            FProcess.kill();
    }
    quint64 Window() const { return FWindow; }
    QString Errors() { return QString::fromLocal8Bit(FProcess.readAllStandardError()); }
    // The line edit's text once it has handled every key sent before F12.
    QString Text()
    {
        const QByteArray line = ReadLine(FProcess);
        return line.startsWith("text ") ? QString::fromUtf8(QByteArray::fromHex(line.mid(5))) : QStringLiteral("?");
    }

private:
    QProcess FProcess;
    quint64 FWindow = 0;
};

std::vector<KeySym> CoreKeymap(Display* d)
{
    int minKeycode = 0, maxKeycode = 0, perKeycode = 0;
    XDisplayKeycodes(d, &minKeycode, &maxKeycode);
    KeySym* syms = XGetKeyboardMapping(d, KeyCode(minKeycode), maxKeycode - minKeycode + 1, &perKeycode);
    std::vector<KeySym> result(syms, syms + size_t(maxKeycode - minKeycode + 1) * size_t(perKeycode));
    XFree(syms);
    return result;
}

bool CapsLocked(Display* d)
{
    XkbStateRec state{};
    XkbGetState(d, XkbUseCoreKbd, &state);
    return state.locked_mods & LockMask;
}

struct TTypingCase {
    const char* Name;
    QString Value;
    const char* Layout;
    bool CapsLock;
};

QString PrintableAscii()
{
    QString s;
    for (char c = 32; c < 127; ++c)
        s += QLatin1Char(c);
    return s;
}

void PrintTo(const TTypingCase& c, std::ostream* os) { *os << c.Name; }

// Its own X server with the window typed into, which has the keyboard focus
// (no window manager: the test gives it), and a connection of the test's own.
class TXTypingFixture {
protected:
    // Empty, or why there is no X server to test with.
    QString StartDesktop(const char* layout, bool capsLock)
    {
        if (QString error = FServer.Start(); !error.isEmpty())
            return error;
        if (QString::fromLatin1(layout) != QLatin1String("us")) {
            QProcess setxkbmap;
            setxkbmap.start(QStringLiteral("setxkbmap"),
                            {QStringLiteral("-display"), FServer.Name(), QString::fromLatin1(layout)});
            EXPECT_TRUE(setxkbmap.waitForFinished(30000));
            EXPECT_EQ(setxkbmap.exitCode(), 0) << setxkbmap.readAllStandardError().constData();
        }
        FTarget = std::make_unique<TTypingTarget>(FServer.Name());
        EXPECT_NE(FTarget->Window(), 0u) << FTarget->Errors().toStdString();
        FDisplay = XOpenDisplay(FServer.Name().toLatin1().constData());
        EXPECT_NE(FDisplay, nullptr);
        if (!FDisplay || !FTarget->Window())
            return {};
        XSetInputFocus(FDisplay, ::Window(FTarget->Window()), RevertToParent, CurrentTime);
        if (capsLock)
            XkbLockModifiers(FDisplay, XkbUseCoreKbd, LockMask, LockMask);
        XSync(FDisplay, False);
        return {};
    }
    void CloseDesktop()
    {
        if (FDisplay)
            XCloseDisplay(FDisplay);
        FDisplay = nullptr;
        FTarget.reset();
    }
    bool Ready() const { return FDisplay && FTarget && FTarget->Window(); }
    // F12 after the keys sent on the same connection, then the text read back.
    QString TextAfterMarker(IKeyboard& keyboard)
    {
        TSendInput marker(keyboard, [](int) {});
        EXPECT_EQ(marker.SendInput(QStringLiteral("{F12}")), TPlayResult::prDone);
        return FTarget->Text();
    }

    TXvfb FServer;
    std::unique_ptr<TTypingTarget> FTarget;
    Display* FDisplay = nullptr;
};

class XTestTyping : public ::testing::TestWithParam<TTypingCase>, protected TXTypingFixture {
protected:
    // The vault starts locked; typing is for an open one.
    void SetUp() override { SetLocked(false); }
    void TearDown() override
    {
        CloseDesktop();
        SetLocked(true);
    }
};

TEST_P(XTestTyping, TheOtherProgramReadsTheValueAsItStands)
{
    const TTypingCase& c = GetParam();
    if (const QString error = StartDesktop(c.Layout, c.CapsLock); !error.isEmpty())
        GTEST_SKIP() << error.toStdString();
    ASSERT_TRUE(Ready());
    const std::vector<KeySym> keymap = CoreKeymap(FDisplay);

    TXTestKeyboard keyboard(FServer.Name());
    EXPECT_EQ(keyboard.FocusedWindow(), FTarget->Window());
    EXPECT_EQ(keyboard.CapsLockOn(), c.CapsLock);
    TSendInput player(keyboard, [](int) {});
    EXPECT_EQ(player.SendInput(ZingScript(c.Value)), TPlayResult::prDone);

    EXPECT_EQ(TextAfterMarker(keyboard), c.Value) << FTarget->Errors().toStdString();
    EXPECT_EQ(CapsLocked(FDisplay), c.CapsLock);
    // The spare keys borrowed for the value are empty again.
    keyboard.ReturnBorrowedKeycodes();
    EXPECT_EQ(CoreKeymap(FDisplay), keymap);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, XTestTyping,
    ::testing::Values(TTypingCase{"PrintableAsciiUs", PrintableAscii(), "us", false},
                      TTypingCase{"AccentsEuroCyrillicHanUs", QStringLiteral("é€Жж中"), "us", false},
                      TTypingCase{"CapsLockLockedUs", QStringLiteral("aB"), "us", true},
                      TTypingCase{"AltGrCharactersDe", QStringLiteral("@€|\\"), "de", false}),
    [](const ::testing::TestParamInfo<TTypingCase>& info) { return std::string(info.param.Name); });

// The program's whole way: a window of the program asks, the sender types
// into the other program over XTest, and gives its spare keys back later.
class XTestSender : public ::testing::Test, protected TXTypingFixture {
protected:
    void SetUp() override
    {
        SetUiClock(&Clock);
        SetLocked(false);
    }
    void TearDown() override
    {
        CloseDesktop();
        SetLocked(true);
        SetUiClock(nullptr);
    }
    TManualUiClock Clock;
};

TEST_F(XTestSender, ZingTypesIntoTheOtherProgramAndEmptiesTheSpareKeysAfterwards)
{
    if (const QString error = StartDesktop("us", false); !error.isEmpty())
        GTEST_SKIP() << error.toStdString();
    ASSERT_TRUE(Ready());
    const std::vector<KeySym> keymap = CoreKeymap(FDisplay);

    TXTestKeyboard* keyboard = nullptr;
    TKeystrokeSender sender(
        [&]() -> std::unique_ptr<IKeyboard> {
            auto k = std::make_unique<TXTestKeyboard>(FServer.Name());
            keyboard = k.get();
            return k;
        },
        [this](int ms) { Clock.Advance(ms); });
    QDialog asking; // a window of the program, under the offscreen platform
    asking.show();
    asking.activateWindow();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), &asking);

    const QString value = QStringLiteral("Zürich 2024!");
    ASSERT_EQ(sender.Zing(value), TZingResult::zrTyped);
    ASSERT_NE(keyboard, nullptr);
    EXPECT_EQ(TextAfterMarker(*keyboard), value) << FTarget->Errors().toStdString();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), value);
    EXPECT_NE(CoreKeymap(FDisplay), keymap); // "ü" is still on a spare key
    Clock.Advance(TKeystrokeSender::kReturnKeysMs);
    EXPECT_EQ(CoreKeymap(FDisplay), keymap);
}

} // namespace
} // namespace qm
