#include "TempHome.h"
#include "bridge/keys/SendInput.h"
#include "challenge/lock/LockState.h"
#include "platform/keyboard/XTestKeyboard.h"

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

class XTestTyping : public ::testing::TestWithParam<TTypingCase> {
protected:
    // The vault starts locked; typing is for an open one.
    void SetUp() override { SetLocked(false); }
    void TearDown() override { SetLocked(true); }
};

TEST_P(XTestTyping, TheOtherProgramReadsTheValueAsItStands)
{
    const TTypingCase& c = GetParam();
    TXvfb server;
    if (const QString error = server.Start(); !error.isEmpty())
        GTEST_SKIP() << error.toStdString();
    const QByteArray display = server.Name().toLatin1();

    if (QString::fromLatin1(c.Layout) != QLatin1String("us")) {
        QProcess setxkbmap;
        setxkbmap.start(QStringLiteral("setxkbmap"),
                        {QStringLiteral("-display"), server.Name(), QString::fromLatin1(c.Layout)});
        ASSERT_TRUE(setxkbmap.waitForFinished(30000));
        ASSERT_EQ(setxkbmap.exitCode(), 0) << setxkbmap.readAllStandardError().constData();
    }

    TTypingTarget target(server.Name());
    ASSERT_NE(target.Window(), 0u) << target.Errors().toStdString();

    Display* d = XOpenDisplay(display.constData());
    ASSERT_NE(d, nullptr);
    XSetInputFocus(d, ::Window(target.Window()), RevertToParent, CurrentTime);
    if (c.CapsLock)
        XkbLockModifiers(d, XkbUseCoreKbd, LockMask, LockMask);
    XSync(d, False);
    const std::vector<KeySym> keymap = CoreKeymap(d);

    {
        TXTestKeyboard keyboard(server.Name());
        EXPECT_EQ(keyboard.FocusedWindow(), target.Window());
        EXPECT_EQ(keyboard.CapsLockOn(), c.CapsLock);
        const TPause noPause = [](int) {};
        TSendInput player(keyboard, noPause);
        EXPECT_EQ(player.SendInput(ZingScript(c.Value)), TPlayResult::prDone);
        TSendInput marker(keyboard, noPause);
        ASSERT_EQ(marker.SendInput(QStringLiteral("{F12}")), TPlayResult::prDone);

        EXPECT_EQ(target.Text(), c.Value) << target.Errors().toStdString();
        EXPECT_EQ(CapsLocked(d), c.CapsLock);
        // The spare keys borrowed for the value are empty again.
        keyboard.ReturnBorrowedKeycodes();
        EXPECT_EQ(CoreKeymap(d), keymap);
    }
    XCloseDisplay(d);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, XTestTyping,
    ::testing::Values(TTypingCase{"PrintableAsciiUs", PrintableAscii(), "us", false},
                      TTypingCase{"AccentsEuroCyrillicHanUs", QStringLiteral("é€Жж中"), "us", false},
                      TTypingCase{"CapsLockLockedUs", QStringLiteral("aB"), "us", true},
                      TTypingCase{"AltGrCharactersDe", QStringLiteral("@€|\\"), "de", false}),
    [](const ::testing::TestParamInfo<TTypingCase>& info) { return std::string(info.param.Name); });

} // namespace
} // namespace qm
