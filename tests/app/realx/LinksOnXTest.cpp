#include "RealXFixture.h"

using namespace qm;
using namespace qm::test;

namespace {

// The help video, the help link and F1 as a user meets them under openbox,
// with stand-ins for the browsers on PATH: a Chrome that refuses to run (as
// Chromium does for root) and a desktop opener that finds no browser, or a
// Chrome that opens the video and stays up.
class LinksOnXTest : public RealXFixture {
protected:
    static bool IsMenu(const TShownWindow& w) { return w.Class == QLatin1String("qm::TUpdateForm"); }
    static bool IsVideoQuestion(const TShownWindow& w) { return w.Class == QLatin1String("qm::TShowVideoDialogForm"); }
    static bool IsStartScreen(const TShownWindow& w) { return w.Class == QLatin1String("qm::TFirstVideoForm"); }
    static bool IsHelp(const TShownWindow& w) { return w.Class == QLatin1String("qm::THelpForm"); }
    static bool IsLinkFailure(const TShownWindow& w) { return w.Class == QLatin1String("qm::TLinkFailureForm"); }

    void SeedVault() override { SeedDestinations(); }
    void TearDown() override
    {
        QFile(StopFile()).open(QIODevice::WriteOnly); // a stand-in browser still up ends
        RealXFixture::TearDown();
    }

    // What the stand-in Chrome does after noting its arguments.
    QByteArray ChromeTail = "exit 1\n";
    QString Bin() const { return Root + QStringLiteral("/bin"); }
    QString ChromeNote() const { return Root + QStringLiteral("/chromium-ran.txt"); }
    QString StopFile() const { return Root + QStringLiteral("/stop-browser"); }
    void WriteScript(const QString& name, const QByteArray& body) const
    {
        QDir().mkpath(Bin());
        QFile script(Bin() + QLatin1Char('/') + name);
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n" + body);
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QProcessEnvironment ProgramEnvironment() const override
    {
        QProcessEnvironment env = XEnvironment();
        WriteScript(QStringLiteral("chromium"),
                    "printf '%s\\n' \"$@\" > '" + QFile::encodeName(ChromeNote()) + "'\n" + ChromeTail);
        // the desktop's opener finds no browser either
        WriteScript(QStringLiteral("xdg-open"), "exit 3\n");
        env.insert(QStringLiteral("PATH"), Bin() + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
        env.remove(QStringLiteral("BROWSER"));
        env.remove(QStringLiteral("DEFAULT_BROWSER"));
        // the help pages' web view; as root its sandbox must be off
        env.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--no-sandbox --disable-gpu"));
        return env;
    }

    // From the main window through the start screen's Settings to the video question.
    void ToTheVideoQuestion(const TShownWindow& main, TShownWindow* video)
    {
        TShownWindow start;
        ASSERT_TRUE(ClickThrough(main, QStringLiteral("SettingsBtn"), IsStartScreen, QStringLiteral("video-1-start-screen"),
                                 &start));
        ASSERT_TRUE(ClickThrough(start, QStringLiteral("SettingsRectangle"), IsVideoQuestion,
                                 QStringLiteral("video-2-question"), video));
    }
};

// A Chrome that ends at once with a failure, and no other browser: the
// windows that stepped aside come back and the program says so, with the
// address to copy. Then the Support page's link and F1 on the start screen
// do what they say.
TEST_F(LinksOnXTest, AVideoThatCannotOpenIsSaidSoOverTheWindowsThatCameBack)
{
    TShownWindow main, video, failure, menu, start, help;
    StartUnlockedOnX(&main, true);
    if (HasFatalFailure())
        return;
    ToTheVideoQuestion(main, &video);
    if (HasFatalFailure())
        return;
    auto display = video.ButtonWithText(QStringLiteral("Display Video"));
    ASSERT_TRUE(display);
    ASSERT_TRUE(ClickUntilWindow(display->center(), IsLinkFailure, QStringLiteral("the message that the video cannot open")));
    ASSERT_TRUE(ScreenShowsWindow(IsLinkFailure, QStringLiteral("video-3-cannot-open"), &failure));
    EXPECT_TRUE(QFile::exists(ChromeNote())) << "Chrome was tried first";
    EXPECT_TRUE(failure.HasText(QStringLiteral("chromium ended at once with status 1.")));
    EXPECT_TRUE(failure.HasText(QStringLiteral("The desktop found no web browser to open it.")));
    // the windows came back: nothing of the program stays minimised
    for (const TShownWindow& w : Report(true))
        EXPECT_FALSE(w.Minimized) << w.Class.toStdString() << " stayed minimised";
    auto close = failure.Control(QStringLiteral("CloseBtn"));
    ASSERT_TRUE(close);
    ASSERT_TRUE(ClickUntilWindow(close->center(), [](const TShownWindow& w) { return IsMenu(w) && !w.Minimized; },
                                 QStringLiteral("the menu")));
    ASSERT_TRUE(ScreenShowsWindow(IsMenu, QStringLiteral("video-4-menu"), &menu));

    // F1 on the start screen: the help of the first steps
    ASSERT_TRUE(ClickThrough(menu, QStringLiteral("NavLeftLayout"), IsStartScreen, QStringLiteral("help-1-start-screen"),
                             &start));
    ASSERT_TRUE(KeyUntilWindow("F1", IsHelp, QStringLiteral("the help window")));
    // (a web view's own picture is not the screen's: the screen is kept as it is)
    const auto topic = WaitForWindow(IsHelp, QStringLiteral("the help of the first steps"));
    ASSERT_TRUE(topic);
    EXPECT_TRUE(topic->Control(QStringLiteral("BrowserLayout")));
    X.Screen().save(ShotFolder() + QStringLiteral("/openbox-help-2-first-steps-whole-screen.png"));
    ASSERT_TRUE(ClickThrough(*topic, QStringLiteral("NavLeftLayout"), IsStartScreen,
                             QStringLiteral("help-3-start-screen"), &start));

    // the Support page's link with no usable browser: the message with the address
    ASSERT_TRUE(ClickThrough(start, QStringLiteral("SupportRectangle"), IsHelp, QStringLiteral("help-4-support"), &help));
    auto link = help.Control(QStringLiteral("LinkLabel1"));
    ASSERT_TRUE(link);
    ASSERT_TRUE(ClickUntilWindow(link->center(), IsLinkFailure, QStringLiteral("the message that the link cannot open")));
    ASSERT_TRUE(ScreenShowsWindow(IsLinkFailure, QStringLiteral("help-5-link-cannot-open"), &failure));
    EXPECT_TRUE(failure.HasText(QStringLiteral("The desktop found no web browser to open it.")));
    EXPECT_TRUE(failure.HasText(QStringLiteral("www.quillmere.example/videos")));
}

// A browser that opens the video and stays up: the windows step aside, the
// menu comes back through the window manager and stays in sight when the
// user goes on.
TEST_F(LinksOnXTest, TheMenuBroughtBackFromTheVideoStaysInSight)
{
    ChromeTail = "i=0\nwhile [ $i -lt 1200 ] && [ ! -e '" + QFile::encodeName(StopFile()) +
                 "' ]; do sleep 0.1; i=$((i+1)); done\nexit 0\n";
    TShownWindow main, video, menu, start;
    StartUnlockedOnX(&main, true);
    if (HasFatalFailure())
        return;
    ToTheVideoQuestion(main, &video);
    if (HasFatalFailure())
        return;
    auto display = video.ButtonWithText(QStringLiteral("Display Video"));
    ASSERT_TRUE(display);
    ASSERT_TRUE(ClickUntil(display->center(), [this] { return QFile::exists(ChromeNote()); },
                           QStringLiteral("the browser opening the video")));
    const auto minimised = WaitForWindow([](const TShownWindow& w) { return IsMenu(w) && w.Minimized; },
                                         QStringLiteral("the menu minimised"), 60000, true);
    ASSERT_TRUE(minimised);
    X.Activate(minimised->WinId);
    ASSERT_TRUE(ScreenShowsWindow([](const TShownWindow& w) { return IsMenu(w) && !w.Minimized; },
                                  QStringLiteral("video-5-menu-again"), &menu));
    // no message: the browser runs
    EXPECT_FALSE(AnyWindow(IsLinkFailure));
    // on to the start screen and back to the menu: it is not minimised again
    ASSERT_TRUE(ClickThrough(menu, QStringLiteral("NavLeftLayout"), IsStartScreen, QStringLiteral("video-6-start-screen"),
                             &start));
    ASSERT_TRUE(ClickThrough(start, QStringLiteral("SettingsRectangle"), IsMenu, QStringLiteral("video-7-menu-once-more"),
                             &menu));
    for (const TShownWindow& w : Report(true))
        EXPECT_FALSE(w.Minimized) << w.Class.toStdString() << " was minimised again";
}

} // namespace
