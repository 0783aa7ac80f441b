/*
 * Tests how the program finds and starts a browser, which addresses it passes on, how it reports
 * failures, how it finds the extension folders in browser profiles, and how the failure window
 * works. The fixture points PATH and XDG_CONFIG_HOME into the temporary home, so the only programs
 * and profiles found are those the test writes. Fake programs are shell scripts that write their
 * arguments into a FIFO. A test opens the FIFO before the launch and reads it afterwards. Error
 * messages collect in Shown, and LinkOpenerTest adds a manual UI clock and a sink that records
 * each link failure.
 */
#include "UrlRecorder.h"
#include "core/AppSettings.h"
#include "core/ErrorReporter.h"
#include "Screenshot.h"
#include "TempHome.h"
#include "core/launch/ChromeBrowser.h"
#include "core/launch/LinkOpener.h"
#include "core/launch/ShellLaunch.h"
#include "core/launch/WatchedLaunch.h"
#include "core/launch/WebAddress.h"
#include "core/ui/LinkFailureForm.h"
#include "core/ui/ManualUiClock.h"
#include "core/ui/QMRectangle.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QUrlQuery>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm {
namespace {

// Puts fake browser programs on a PATH of their own. Each fake writes its
// arguments, each ended by a NUL byte, into the FIFO named by
// QM_FAKE_BROWSER_OUT; the test reads them back from the FIFO, which waits
// exactly as long as the program needs.
class BrowserLaunchTest : public test::TTempHomeTest {
protected:
    void SetUp() override
    {
        // qgetenv gives a null array for an unset variable, which lets TearDown tell an unset
        // XDG_CONFIG_HOME from an empty one.
        FSavedPath = qgetenv("PATH");
        FSavedConfig = qgetenv("XDG_CONFIG_HOME");
        Bin = Home.Root() + QStringLiteral("/bin");
        QDir().mkpath(Bin);
        // PATH now holds only Bin, so any program the code under test finds is one this test
        // wrote, never a browser installed on the machine.
        qputenv("PATH", QFile::encodeName(Bin));
        // Profile folders are derived from this variable, as ExtensionFoldersInTheProfiles expects
        // under xdg-config.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(Home.Root() + QStringLiteral("/xdg-config")));
        Fifo = Home.Root() + QStringLiteral("/browser-args");
        // ASSERT in SetUp stops the test here if the FIFO cannot be made, so no test runs without
        // it.
        ASSERT_EQ(::mkfifo(QFile::encodeName(Fifo).constData(), 0600), 0);
        qputenv("QM_FAKE_BROWSER_OUT", QFile::encodeName(Fifo));
        // Each message the code under test would show is kept, so a test can expect none or
        // exactly one.
        SetErrorMessageSink([this](const QString& text) { Shown << text; });
    }
    void TearDown() override
    {
        // The sink captures this, so it is cleared before the fixture goes away.
        SetErrorMessageSink({});
        qputenv("PATH", FSavedPath);
        if (FSavedConfig.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", FSavedConfig);
        qunsetenv("QM_FAKE_BROWSER_OUT");
    }

    // Permissions are replaced as a whole, not added to: a program written with executable false
    // has no execute bit at all, which is how SkipsWhatCannotRunAndFoldersNotAbsolute makes one
    // that cannot run.
    QString WriteProgram(const QString& folder, const QString& name, const QByteArray& body, bool executable = true)
    {
        QDir().mkpath(folder);
        const QString path = folder + QLatin1Char('/') + name;
        QFile f(path);
        // A failed open is only an EXPECT, so the test goes on and reports a failure later instead
        // of stopping here.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(body);
        f.close();
        QFile::Permissions p = QFile::ReadOwner | QFile::WriteOwner;
        if (executable)
            p |= QFile::ExeOwner;
        f.setPermissions(p);
        return path;
    }
    QString WriteFakeBrowser(const QString& name, const QString& folder = QString())
    {
        // printf '%s\0' ends each argument, even an empty one or one with spaces, with a NUL. The
        // redirect opens the FIFO for writing and blocks until a reader has it open.
        return WriteProgram(folder.isEmpty() ? Bin : folder, name,
                            "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"$QM_FAKE_BROWSER_OUT\"\n");
    }

    // Opens the FIFO before the launch (so the fake never waits for a reader).
    int OpenFifo()
    {
        // O_NONBLOCK lets opening the read end return at once although no writer exists yet. The
        // launch that comes later then finds a reader already waiting.
        const int fd = ::open(QFile::encodeName(Fifo).constData(), O_RDONLY | O_NONBLOCK);
        EXPECT_GE(fd, 0);
        return fd;
    }
    // Reads what the fake wrote, until it closes the FIFO.
    static QStringList ReadArguments(int fd)
    {
        QByteArray data;
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            // Waits up to 60 s for data or for the writer to close; a timeout or an error ends the
            // loop with whatever was read so far.
            if (::poll(&p, 1, 60000) <= 0)
                break; // the browser never ran: the comparison fails
            char buf[4096];
            // n == 0 is end of file: the writer closed the FIFO. A negative n, such as no data yet
            // on the non-blocking descriptor, goes back to poll.
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0) {
                data.append(buf, n);
                continue;
            }
            if (n == 0)
                break;
        }
        ::close(fd);
        QStringList args;
        // Example: arguments {"x", ""} arrive as "x\0\0" and split into "x", "", "". Only the last
        // empty piece, which comes from the final terminator, is dropped at the next step. With no
        // data at all, the single empty piece is dropped and the list is empty.
        for (const QByteArray& part : data.split('\0'))
            args << QString::fromUtf8(part);
        if (!args.isEmpty() && args.last().isEmpty())
            args.removeLast();
        return args;
    }

    // Folder of the fake programs; it is the whole of PATH unless a test sets PATH again.
    QString Bin;
    QString Fifo;
    // Each text passed to the error message sink, in order.
    QStringList Shown;

private:
    QByteArray FSavedPath;
    QByteArray FSavedConfig;
};

// The cases fix a preference among the names inside one folder: google-chrome, then
// google-chrome-stable, then chromium, then chromium-browser. With none present the result is a
// null string.
TEST_F(BrowserLaunchTest, FindsTheFirstProgramNameOnPath)
{
    struct Case { QStringList present; QString expected; };
    const Case cases[] = {
        {{}, QString()},
        {{"chromium-browser"}, "chromium-browser"},
        {{"chromium", "google-chrome-stable"}, "google-chrome-stable"},
        {{"chromium-browser", "chromium"}, "chromium"},
        {{"google-chrome", "google-chrome-stable", "chromium", "chromium-browser"}, "google-chrome"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets its own folder, so fakes from earlier cases cannot be found.
        const QString folder = Home.Root() + QStringLiteral("/case") + QString::number(n++);
        QDir().mkpath(folder);
        for (const QString& name : c.present)
            WriteFakeBrowser(name, folder);
        qputenv("PATH", QFile::encodeName(folder));
        // The expected value is the full path in the case's folder, or a null string when nothing
        // is present.
        EXPECT_EQ(GetChromeExe(), c.expected.isEmpty() ? QString() : folder + QLatin1Char('/') + c.expected)
            << c.present.join(QLatin1Char(',')).toStdString();
    }
}

TEST_F(BrowserLaunchTest, SkipsWhatCannotRunAndFoldersNotAbsolute)
{
    const QString first = Home.Root() + QStringLiteral("/first");
    const QString second = Home.Root() + QStringLiteral("/second");
    // The file exists but has no execute bit, so it must be passed over although its name is the
    // most preferred one.
    WriteProgram(first, QStringLiteral("google-chrome"), "#!/bin/sh\n", false); // not executable
    QDir().mkpath(first + QStringLiteral("/google-chrome-stable"));              // a folder
    WriteFakeBrowser(QStringLiteral("chromium"), second);
    // The first folder holds only a program that cannot run and a folder, so the search has to go
    // on to the second folder.
    qputenv("PATH", QFile::encodeName(first + QLatin1Char(':') + second));
    EXPECT_EQ(GetChromeExe(), second + QStringLiteral("/chromium"));

    // Earlier PATH folders win for the same name.
    WriteFakeBrowser(QStringLiteral("chromium"), first);
    EXPECT_EQ(GetChromeExe(), first + QStringLiteral("/chromium"));

    // Relative and empty entries are never searched.
    const QString oldCwd = QDir::currentPath();
    WriteFakeBrowser(QStringLiteral("google-chrome"), Home.Root() + QStringLiteral("/rel"));
    ASSERT_TRUE(QDir::setCurrent(Home.Root()));
    // Holds a relative entry, an empty entry and ".". With the working folder at Home.Root(),
    // rel/google-chrome would be found if relative entries were searched.
    qputenv("PATH", "rel::.");
    EXPECT_EQ(GetChromeExe(), QString());
    // Restores the working folder for later tests. If the ASSERT above stops the test, the folder
    // was never changed.
    QDir::setCurrent(oldCwd);
}

// The address reaches the program as one argument after --new-http. Shell characters, spaces and
// quotes arrive as they were given, surrounding blanks are trimmed, and the case of the scheme is
// kept.
TEST_F(BrowserLaunchTest, ChromeGetsTheAddressAsOneArgument)
{
    WriteFakeBrowser(QStringLiteral("google-chrome"));
    struct Case { QString given; QString passed; };
    const Case cases[] = {
        {"https://example.com/sign in?a=1&b=\"x\";rm -rf ~", "https://example.com/sign in?a=1&b=\"x\";rm -rf ~"},
        {"  HTTP://Example.com/$(id)`id`  ", "HTTP://Example.com/$(id)`id`"},
        {"https://xn--mnchen-3ya.de/ä ö", "https://xn--mnchen-3ya.de/ä ö"},
    };
    for (const Case& c : cases) {
        // Opened again for each case, because each run of the fake opens and closes the FIFO once.
        const int fd = OpenFifo();
        ASSERT_TRUE(OpenUrlFromChrome(c.given)) << c.given.toStdString();
        EXPECT_EQ(ReadArguments(fd), (QStringList{QStringLiteral("--new-http"), c.passed}));
    }
    EXPECT_TRUE(Shown.isEmpty());
}

TEST_F(BrowserLaunchTest, RefusesAddressesThatAreNotWebAddresses)
{
    WriteFakeBrowser(QStringLiteral("google-chrome"));
    const QString refused[] = {
        QStringLiteral("--user-data-dir=/tmp/x"), QStringLiteral("-h"),       QStringLiteral("file:///etc/passwd"),
        QStringLiteral("javascript:alert(1)"),   QStringLiteral("example.com"), QStringLiteral("ftp://example.com"),
        QStringLiteral("http://"),               QStringLiteral("https://a\nb"), QStringLiteral(""),
        QStringLiteral("chrome://settings"),     QStringLiteral("http:/x"),   QStringLiteral(" --https://x"),
    };
    for (const QString& url : refused) {
        // BrowserAddress gives an empty string for each refused address; options, other schemes, a
        // missing host, a line break and leading blanks are all refused.
        EXPECT_EQ(BrowserAddress(url), QString()) << url.toStdString();
        EXPECT_FALSE(OpenUrlFromChrome(url)) << url.toStdString();
    }
    // The fake ran once only, for the one good address that follows.
    const int fd = OpenFifo();
    ASSERT_TRUE(OpenUrlFromChrome(QStringLiteral("https://example.com")));
    // If a refused address had started the fake, that process would still be blocked opening the
    // FIFO and would now deliver its own arguments, which would fail this comparison.
    EXPECT_EQ(ReadArguments(fd), (QStringList{QStringLiteral("--new-http"), QStringLiteral("https://example.com")}));
    EXPECT_TRUE(Shown.isEmpty());
}

TEST_F(BrowserLaunchTest, MissingChromeIsFalseAndQuiet)
{
    // Bin is empty, so nothing is found. The launch must fail without showing a message.
    EXPECT_EQ(GetChromeExe(), QString());
    EXPECT_FALSE(OpenUrlFromChrome(QStringLiteral("https://example.com")));
    EXPECT_TRUE(Shown.isEmpty());
}

TEST_F(BrowserLaunchTest, ChromeThatCannotStartIsShown)
{
    // The script names an interpreter that does not exist, so the program is found but cannot be
    // started. Exactly one message must appear, and it names the program.
    WriteProgram(Bin, QStringLiteral("google-chrome"), "#!/nonexistent/interpreter\n");
    EXPECT_FALSE(OpenUrlFromChrome(QStringLiteral("https://example.com")));
    ASSERT_EQ(Shown.size(), 1);
    EXPECT_TRUE(Shown.first().contains(QStringLiteral("google-chrome"))) << Shown.first().toStdString();

    Shown.clear();
    // A path that does not exist fails the same way and also shows one message.
    EXPECT_FALSE(ShellExecEx(Home.Root() + QStringLiteral("/no-such-program"), {QStringLiteral("x")}));
    EXPECT_EQ(Shown.size(), 1);
}

TEST_F(BrowserLaunchTest, ShellExecExRunsInTheGivenFolder)
{
    // Writes its working folder first and then its arguments, so the folder given to ShellExecEx
    // can be checked.
    const QString program = WriteProgram(Bin, QStringLiteral("where"),
                                         "#!/bin/sh\nprintf '%s\\0' \"$PWD\" \"$@\" > \"$QM_FAKE_BROWSER_OUT\"\n");
    const QString folder = Home.Root() + QStringLiteral("/work dir");
    QDir().mkpath(folder);
    const int fd = OpenFifo();
    // A space, a glob and an empty argument must arrive unchanged, which means no shell expands
    // them.
    ASSERT_TRUE(ShellExecEx(program, {QStringLiteral("a b"), QStringLiteral("*"), QStringLiteral("")}, folder));
    // Compared with the canonical path, since the shell's $PWD holds the resolved folder even when
    // the temporary home is reached through a link.
    EXPECT_EQ(ReadArguments(fd), (QStringList{QDir(folder).canonicalPath(), QStringLiteral("a b"), QStringLiteral("*"),
                                              QString()}));
}

// ChromeExtensionIds gives two different identifiers of 32 letters from a to p. The profiles
// searched are google-chrome/Default and then chromium/Default under XDG_CONFIG_HOME. An extension
// counts only as a folder named by an identifier under Extensions in one of them.
TEST_F(BrowserLaunchTest, ExtensionFoldersInTheProfiles)
{
    const QStringList ids = ChromeExtensionIds();
    ASSERT_EQ(ids.size(), 2);
    for (const QString& id : ids)
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[a-p]{32}$")).match(id).hasMatch()) << id.toStdString();
    EXPECT_NE(ids[0], ids[1]);

    const QString config = Home.Root() + QStringLiteral("/xdg-config");
    EXPECT_EQ(ChromeProfileDirs(),
              (QStringList{config + QStringLiteral("/google-chrome/Default"), config + QStringLiteral("/chromium/Default")}));
    EXPECT_FALSE(ChromePluginExists());

    // A file of that name is no extension folder.
    QDir().mkpath(config + QStringLiteral("/google-chrome/Default/Extensions"));
    QFile f(config + QStringLiteral("/google-chrome/Default/Extensions/") + ids[0]);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_FALSE(ChromePluginExists());

    // A folder for the second identifier in the second profile is enough for ChromePluginExists to
    // be true.
    QDir().mkpath(config + QStringLiteral("/chromium/Default/Extensions/") + ids[1] + QStringLiteral("/1.0_0"));
    EXPECT_TRUE(ChromePluginExists());
}

// A valid identifier in Chrome/ExtensionId1 replaces the first built-in one. A value with path
// pieces in Chrome/ExtensionId2 is ignored, and the second built-in identifier stays.
TEST_F(BrowserLaunchTest, ExtensionIdentifiersFromTheSettings)
{
    const QStringList builtIn = ChromeExtensionIds();
    const QString own = QStringLiteral("abcdefghijklmnopabcdefghijklmnop");
    AppSettings::SetValue(QStringLiteral("Chrome/ExtensionId1"), own);
    AppSettings::SetValue(QStringLiteral("Chrome/ExtensionId2"), QStringLiteral("../../../../etc"));
    EXPECT_EQ(ChromeExtensionIds(), (QStringList{own, builtIn[1]}));

    const QString config = Home.Root() + QStringLiteral("/xdg-config");
    QDir().mkpath(config + QStringLiteral("/google-chrome/Default/Extensions/") + builtIn[0]);
    // Only the identifiers now in use are searched, so a folder for the replaced built-in
    // identifier does not count.
    EXPECT_FALSE(ChromePluginExists()); // the built-in first identifier is replaced
    QDir().mkpath(config + QStringLiteral("/google-chrome/Default/Extensions/") + own);
    EXPECT_TRUE(ChromePluginExists());
}

TEST_F(BrowserLaunchTest, DefaultBrowserAndMail)
{
    // The recorder's Open slot handles every scheme listed, so nothing outside the test is
    // launched. A refused scheme shows that OpenUrlInDefault refused it, not that it had no
    // handler.
    test::TUrlRecorder recorder;
    const char* schemes[] = {"http", "https", "file", "javascript", "mailto", "ftp"};
    for (const char* s : schemes)
        QDesktopServices::setUrlHandler(QLatin1String(s), &recorder, "Open");

    // The blanks around the address are trimmed and the address is accepted; the recorded path is
    // "/a b", with the space kept.
    EXPECT_TRUE(OpenUrlInDefault(QStringLiteral(" https://example.com/a b?q=1 ")));
    EXPECT_TRUE(OpenUrlInDefault(QStringLiteral("http://example.com")));
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "ftp://x", "example.com", "--help"})
        EXPECT_FALSE(OpenUrlInDefault(QLatin1String(url))) << url;
    ASSERT_EQ(recorder.Opened.size(), 2);
    EXPECT_EQ(recorder.Opened[0].host(), QStringLiteral("example.com"));
    EXPECT_EQ(recorder.Opened[0].path(), QStringLiteral("/a b"));
    EXPECT_EQ(recorder.Opened[1], QUrl(QStringLiteral("http://example.com")));

    recorder.Opened.clear();
    // The recipient address is accepted. The first URL recorded is then exactly mailto: with the
    // recipient, with no query part.
    EXPECT_TRUE(CreateEmail2(QStringLiteral("support@quillmere.example"), QStringLiteral("Help"), QStringLiteral("Hi!")));
    EXPECT_TRUE(CreateEmail2(QStringLiteral("a@b.example?bcc=c@d.example&body=x")));
    EXPECT_FALSE(CreateEmail2(QStringLiteral("")));
    // A line break in the recipient is refused, as is an empty recipient, so neither reaches the
    // recorder.
    EXPECT_FALSE(CreateEmail2(QStringLiteral("a@b.example\r\nBcc: c@d.example")));
    ASSERT_EQ(recorder.Opened.size(), 2);
    EXPECT_EQ(recorder.Opened[0].toString(), QStringLiteral("mailto:support@quillmere.example"));
    EXPECT_FALSE(recorder.Opened[1].hasQuery()); // the recipient cannot add headers
    // The question mark stays part of the path, so the recipient cannot add a bcc or a body.
    EXPECT_EQ(recorder.Opened[1].path(), QStringLiteral("a@b.example?bcc=c@d.example&body=x"));

    // Removes the handlers before the recorder goes out of scope, so no later test reaches it.
    for (const char* s : schemes)
        QDesktopServices::unsetUrlHandler(QLatin1String(s));
}

// ---- links handed to the desktop ---------------------------------------------------------

struct TLinkFailure {
    // The address and the reason given to the link failure sink, once per call.
    QString Address;
    QString Reason;
};

// Chrome first when asked, else xdg-open (its failure reported while it is
// watched), else Qt's own search for a browser (none under the offscreen
// platform); a link that cannot be opened is said so, with its address.
class LinkOpenerTest : public BrowserLaunchTest {
protected:
    void SetUp() override
    {
        BrowserLaunchTest::SetUp();
        // Clears both variables for the test and keeps their values, so nothing set by the
        // environment running the tests reaches the launch.
        for (const char* name : {"BROWSER", "DEFAULT_BROWSER"}) {
            FSavedBrowsers.emplace_back(name, qgetenv(name));
            qunsetenv(name);
        }
        // The watch time of a launch then moves only when the test calls Clock.Advance.
        SetUiClock(&Clock);
        SetLinkFailureSink([this](const QString& address, const QString& reason) { Failures.push_back({address, reason}); });
    }
    void TearDown() override
    {
        // Waits first, so any launch still being watched ends and reports while the sink and the
        // clock are still in place.
        WaitForOpeners();
        SetLinkFailureSink({});
        SetUiClock(nullptr);
        // Only values that existed are put back. Variables that were unset before SetUp stay
        // unset.
        for (const auto& [name, value] : FSavedBrowsers)
            if (!value.isNull())
                qputenv(name, value);
        BrowserLaunchTest::TearDown();
    }
    // A fake that writes its own name and its arguments into the FIFO, then
    // runs tail.
    void WriteOpener(const QString& name, const QByteArray& tail)
    {
        WriteProgram(Bin, name, "#!/bin/sh\nprintf '%s\\0' \"${0##*/}\" \"$@\" > \"$QM_FAKE_BROWSER_OUT\"\n" + tail);
    }
    // Until every watched opener has ended (bounded: a guard, not a wait).
    static void WaitForOpeners()
    {
        // The 30 s limit makes a hung opener fail the test instead of hanging it.
        QElapsedTimer guard;
        guard.start();
        while (WatchedLaunchesRunning() > 0 && guard.elapsed() < 30000) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            // Deferred deletions are sent on each turn as well, since this loop is not an event
            // loop of its own.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // The UI clock installed in SetUp; a test advances it by hand.
    TManualUiClock Clock;
    std::vector<TLinkFailure> Failures;

private:
    std::vector<std::pair<const char*, QByteArray>> FSavedBrowsers;
};

// What the user learns on each desktop, and which program got the address.
TEST_F(LinkOpenerTest, ALinkThatCannotBeOpenedIsSaidSoWithItsAddress)
{
    const QString video = QStringLiteral("https://www.quillmere.example/videos");
    const QString mail = QStringLiteral("mailto:support@quillmere.example?subject=Help");
    struct TCase {
        const char* Title;
        std::vector<std::pair<QString, QByteArray>> Programs; // name, what it does after writing
        QString Url;
        // lbChromeFirst tries google-chrome before xdg-open, but a mail address goes to xdg-open
        // even then. lbDesktop never uses google-chrome.
        TLinkBrowser Browser;
        // Expected return of OpenLink: false when no program could be started or the address was
        // refused.
        bool Started;
        QString Reason; // empty: nothing said
        QStringList Ran; // the program that ran and its arguments; empty: none ran
    };
    const std::vector<TCase> cases = {
        {"no browser at all", {}, video, lbChromeFirst, false,
         QStringLiteral("No web browser could be started on this computer."), {}},
        {"xdg-open finds no browser", {{"xdg-open", "exit 3\n"}}, video, lbChromeFirst, true,
         QStringLiteral("The desktop found no web browser to open it."), {"xdg-open", video}},
        {"xdg-open's browser fails", {{"xdg-open", "exit 4\n"}}, video, lbDesktop, true,
         QStringLiteral("The program the desktop chose to open it failed."), {"xdg-open", video}},
        {"xdg-open opens it", {{"xdg-open", "exit 0\n"}}, video, lbDesktop, true, {}, {"xdg-open", video}},
        {"Chrome first", {{"google-chrome", "exit 0\n"}, {"xdg-open", "exit 0\n"}}, video, lbChromeFirst, true, {},
         {"google-chrome", "--new-http", video}},
        {"Chrome only when asked", {{"google-chrome", "exit 0\n"}, {"xdg-open", "exit 0\n"}}, video, lbDesktop, true,
         {}, {"xdg-open", video}},
        {"no mail program", {{"google-chrome", "exit 0\n"}, {"xdg-open", "exit 3\n"}}, mail, lbChromeFirst, true,
         QStringLiteral("The desktop found no mail program to open it."), {"xdg-open", mail}},
        {"not a web or mail address", {{"xdg-open", "exit 0\n"}}, QStringLiteral("javascript:alert(1)"), lbDesktop,
         false, QStringLiteral("Only web addresses (http, https) and mail addresses are opened."), {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Title);
        for (const QString& name : {QStringLiteral("xdg-open"), QStringLiteral("google-chrome")})
            QFile::remove(Bin + QLatin1Char('/') + name);
        Failures.clear();
        for (const auto& [name, tail] : c.Programs)
            WriteOpener(name, tail);
        // Opened even when nothing should run; it is then closed unread.
        const int fd = OpenFifo();
        int afterFailure = 0;
        // The callback counts how often the code under test calls it; each reported failure must
        // call it exactly once.
        EXPECT_EQ(OpenLink(c.Url, c.Browser, [&afterFailure] { ++afterFailure; }), c.Started);
        if (c.Ran.isEmpty())
            ::close(fd);
        else
            EXPECT_EQ(ReadArguments(fd), c.Ran);
        // Waits until the watched opener has ended, so its exit status has been judged before the
        // checks.
        WaitForOpeners();
        if (c.Reason.isEmpty()) {
            EXPECT_TRUE(Failures.empty());
            EXPECT_EQ(afterFailure, 0);
        } else {
            ASSERT_EQ(Failures.size(), 1u);
            EXPECT_EQ(Failures.front().Address, c.Url);
            EXPECT_EQ(Failures.front().Reason, c.Reason);
            EXPECT_EQ(afterFailure, 1);
        }
    }
    EXPECT_TRUE(Shown.isEmpty());
}

// Chrome is watched too: one that ends at once with a failure (as for root
// without its sandbox) hands the address to the desktop's opener, and the
// user hears of it, after the windows came back, when that fails as well.
TEST_F(LinkOpenerTest, AChromeThatEndsAtOnceWithAFailureHandsOverToTheDesktop)
{
    // The programs append to a log instead of the FIFO, because two may run one after the other,
    // and a single read of the FIFO would stop when the first one closes it.
    const QString video = QStringLiteral("https://www.quillmere.example/videos");
    const QString log = Home.Root() + QStringLiteral("/launches.txt");
    const auto program = [&](const char* name, const QByteArray& tail) {
        // Each run appends one line with the program name and its arguments joined by spaces, for
        // example google-chrome --new-http followed by the address.
        WriteProgram(Bin, QLatin1String(name),
                     "#!/bin/sh\necho \"${0##*/} $*\" >> '" + QFile::encodeName(log) + "'\n" + tail);
    };
    struct TCase {
        const char* Title;
        QByteArray Chrome;  // its script after logging; empty: a program that cannot be started
        QByteArray Opener;  // xdg-open's; empty: none
        QString Reason;     // empty: nothing said
        QStringList Ran;
    };
    const QString chromeRun = QStringLiteral("google-chrome --new-http ") + video;
    const QString openerRun = QStringLiteral("xdg-open ") + video;
    const std::vector<TCase> cases = {
        {"Chrome refuses, the desktop has no browser", "exit 1\n", "exit 3\n",
         QStringLiteral("google-chrome ended at once with status 1. The desktop found no web browser to open it."),
         {chromeRun, openerRun}},
        {"Chrome refuses, the desktop opens it", "exit 1\n", "exit 0\n", {}, {chromeRun, openerRun}},
        {"Chrome opens it", "exit 0\n", "exit 3\n", {}, {chromeRun}},
        {"Chrome crashes, the desktop has no browser", "kill -SEGV $$\n", "exit 3\n",
         QStringLiteral("google-chrome ended abnormally at once. The desktop found no web browser to open it."),
         {chromeRun, openerRun}},
        {"Chrome cannot be started, no opener", {}, {}, QStringLiteral("google-chrome could not be started"), {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Title);
        for (const QString& name : {QStringLiteral("xdg-open"), QStringLiteral("google-chrome")})
            QFile::remove(Bin + QLatin1Char('/') + name);
        QFile::remove(log);
        Failures.clear();
        // An empty Chrome script stands for a program that cannot be started at all.
        if (c.Chrome.isEmpty())
            WriteProgram(Bin, QStringLiteral("google-chrome"), "#!/nonexistent/interpreter\n");
        else
            program("google-chrome", c.Chrome);
        if (!c.Opener.isEmpty())
            program("xdg-open", c.Opener);
        QStringList order;
        // Replaces the fixture's sink so that "told" is also recorded, and its order against the
        // callback can be checked.
        SetLinkFailureSink([&](const QString& address, const QString& reason) {
            order << QStringLiteral("told");
            Failures.push_back({address, reason});
        });
        // Every case here expects true, even the one where google-chrome cannot be started and
        // there is no opener.
        EXPECT_TRUE(OpenLink(video, lbChromeFirst, [&order] { order << QStringLiteral("windows back"); }));
        WaitForOpeners();
        QStringList ran;
        QFile file(log);
        if (file.open(QIODevice::ReadOnly))
            ran = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        EXPECT_EQ(ran, c.Ran);
        if (c.Reason.isEmpty()) {
            EXPECT_TRUE(Failures.empty());
            EXPECT_TRUE(order.isEmpty());
            continue;
        }
        ASSERT_EQ(Failures.size(), 1u);
        EXPECT_EQ(Failures.front().Address, video);
        // startsWith, because the reason may carry more text after the expected part.
        EXPECT_TRUE(Failures.front().Reason.startsWith(c.Reason)) << Failures.front().Reason.toStdString();
        // The callback that brings the windows back runs before the failure is reported.
        EXPECT_EQ(order, (QStringList{QStringLiteral("windows back"), QStringLiteral("told")}));
    }
    EXPECT_TRUE(Shown.isEmpty()) << "no message box of its own: the failure window says it";
}

// An opener still running when the watch ends has opened the link (a
// browser kept in the foreground); its later end says nothing.
TEST_F(LinkOpenerTest, AnOpenerThatOutlastsTheWatchIsTakenAsOpened)
{
    // after writing its arguments the opener waits on a second FIFO
    const QString gate = Home.Root() + QStringLiteral("/gate");
    // After writing its arguments, the opener blocks on this FIFO until the test opens it for
    // writing.
    ASSERT_EQ(::mkfifo(QFile::encodeName(gate).constData(), 0600), 0);
    WriteOpener(QStringLiteral("xdg-open"), "read line < \"" + QFile::encodeName(gate) + "\"\nexit 3\n");
    const int fd = OpenFifo();
    EXPECT_TRUE(OpenLink(QStringLiteral("https://example.com/page")));
    EXPECT_EQ(ReadArguments(fd), (QStringList{QStringLiteral("xdg-open"), QStringLiteral("https://example.com/page")}));
    // One millisecond short of the watch time, the opener still counts as running under watch.
    Clock.Advance(LinkOpenerWatchMs - 1);
    EXPECT_EQ(WatchedLaunchesRunning(), 1); // still watched
    // This step reaches the watch time and ends the watch while the opener is still blocked.
    Clock.Advance(1);
    {
        QFile writer(gate); // opens once the opener reads
        ASSERT_TRUE(writer.open(QIODevice::WriteOnly));
        writer.write("go\n");
    }
    // Waits for the opener's process to end; its exit 3 would otherwise mean that no browser was
    // found.
    WaitForOpeners();
    // Its end came after the watch, so nothing is reported.
    EXPECT_TRUE(Failures.empty());
}

// The window of the failure: the reason, the address to select and copy.
TEST_F(LinkOpenerTest, TheFailureWindowOffersTheAddressToCopy)
{
    const QString address = QStringLiteral("https://www.quillmere.example/videos");
    // The form gets the address and the reason text; the test then checks what each control shows
    // and what its buttons do.
    TLinkFailureForm form(address, QStringLiteral("No web browser could be started on this computer."));
    form.show();
    EXPECT_EQ(form.ReasonLabel()->text(), QStringLiteral("No web browser could be started on this computer."));
    EXPECT_EQ(form.AddressEdit()->text(), address);
    // Read-only, so the user can select and copy the address but not change it.
    EXPECT_TRUE(form.AddressEdit()->isReadOnly());
    EXPECT_FALSE(test::SaveScreenshot(&form, QStringLiteral("LinkFailureForm")).isEmpty());
    // Filled first, so the check below sees the copy and not an earlier value.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    form.CopyBtn()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), address);
    EXPECT_TRUE(form.IsBaseHintVisible());
    form.CloseBtn()->click();
    // The Close button hides the form.
    EXPECT_FALSE(form.isVisible());
}

} // namespace
} // namespace qm
