// The real program on a real X server (a private Xvfb, no window manager)
// with a content server that accepts and never answers: the start is not
// held. The start screen comes up, its slide leads to the challenge grid,
// and the partner-content refresh gives up in the background afterwards.
#include "MisbehavingServer.h"
#include "ProgramRunFixture.h"

#include <QDeadlineTimer>
#include <QImage>
#include <QSettings>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <set>
#include <vector>

using namespace qm;

namespace {

// What the X server shows, to <build>/screenshots/<name>.png.
QString SaveShot(const QImage& image, const QString& name)
{
    const QString dir = test::BinaryDir() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    return !image.isNull() && image.save(path) ? path : QString();
}

int IgnoreXErrors(Display*, XErrorEvent*) { return 0; } // windows come and go while we look

// A private Xvfb; it picks a free display and tells its number through a pipe.
class TXvfb {
public:
    TXvfb()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        FPid = fork();
        if (FPid == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // the number ends with a line feed; it may come in pieces
        QByteArray number;
        pollfd p{fds[0], POLLIN, 0};
        while (!number.contains('\n') && number.size() < 16 && poll(&p, 1, 30000) > 0) {
            char buffer[16];
            const ssize_t n = read(fds[0], buffer, sizeof(buffer));
            if (n <= 0)
                break;
            number.append(buffer, n);
        }
        close(fds[0]);
        if (number.contains('\n'))
            Name = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
        if (!Name.isEmpty())
            Dpy = XOpenDisplay(Name.toLatin1().constData());
        XSetErrorHandler(&IgnoreXErrors);
    }
    ~TXvfb()
    {
        if (Dpy)
            XCloseDisplay(Dpy);
        if (FPid > 0) {
            kill(FPid, SIGTERM);
            waitpid(FPid, nullptr, 0);
        }
    }
    // The mapped top-level windows smaller than the screen (the program's
    // windows; its backdrop covers the screen), top-most last.
    std::vector<Window> ProgramWindows() const
    {
        std::vector<Window> found;
        Window root = DefaultRootWindow(Dpy), parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(Dpy, root, &root, &parent, &children, &count))
            return found;
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes a{};
            if (XGetWindowAttributes(Dpy, children[i], &a) && a.map_state == IsViewable &&
                a.width < DisplayWidth(Dpy, 0) && a.width > 50 && a.height > 50)
                found.push_back(children[i]);
        }
        if (children)
            XFree(children);
        return found;
    }
    QRect Geometry(Window w) const
    {
        XWindowAttributes a{};
        XGetWindowAttributes(Dpy, w, &a);
        return QRect(a.x, a.y, a.width, a.height);
    }
    void Click(const QPoint& at) const
    {
        XTestFakeMotionEvent(Dpy, 0, at.x(), at.y(), 0);
        XTestFakeButtonEvent(Dpy, 1, True, 0);
        XTestFakeButtonEvent(Dpy, 1, False, 0);
        XFlush(Dpy);
    }
    QImage Screen() const
    {
        const int w = DisplayWidth(Dpy, 0), h = DisplayHeight(Dpy, 0);
        XImage* x = XGetImage(Dpy, DefaultRootWindow(Dpy), 0, 0, w, h, AllPlanes, ZPixmap);
        QImage img(w, h, QImage::Format_RGB32);
        if (!x)
            return {};
        for (int y = 0; y < h; ++y)
            for (int i = 0; i < w; ++i)
                img.setPixel(i, y, uint(XGetPixel(x, i, y)));
        XDestroyImage(x);
        return img;
    }
    QString Name;
    Display* Dpy = nullptr;

private:
    pid_t FPid = -1;
};

class SilentContentServerTest : public test::ProgramRunFixture {
protected:
    // Runs (bounded) until done holds or the program ended.
    static bool WaitUntil(QProcess& p, const std::function<bool()>& done, int msecs = 60000)
    {
        QDeadlineTimer deadline(msecs);
        while (!done()) {
            if (deadline.hasExpired() || p.state() != QProcess::Running)
                return done();
            p.waitForFinished(50);
        }
        return true;
    }
    QString Log() const
    {
        QString all;
        for (const QFileInfo& f : QDir(LogDir()).entryInfoList(QDir::Files)) {
            QFile file(f.absoluteFilePath());
            if (file.open(QIODevice::ReadOnly))
                all += QString::fromUtf8(file.readAll());
        }
        return all;
    }
};

} // namespace

TEST_F(SilentContentServerTest, TheSlideLeadsToTheGridWhileTheRefreshGivesUpInTheBackground)
{
    test::TMisbehavingServer silent(test::TMisbehavingServer::bSilent);
    ASSERT_TRUE(silent.IsRunning());
    TXvfb x;
    ASSERT_NE(x.Dpy, nullptr) << "Xvfb did not start";
    ASSERT_EQ(RunLibraryTool({QStringLiteral("--if-missing")}), 0);
    {
        QDir().mkpath(QFileInfo(SettingsFile()).absolutePath());
        QSettings settings(SettingsFile(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Content/Host"), QStringLiteral("127.0.0.1:%1").arg(silent.Port()));
        settings.setValue(QStringLiteral("Content/Scheme"), QStringLiteral("http"));
        settings.setValue(QStringLiteral("Content/ConnectivityHost"), QStringLiteral("127.0.0.1"));
        settings.setValue(QStringLiteral("Content/ConnectivityPort"), silent.Port());
        // short limits, so that the refresh gives up while the test looks on
        settings.setValue(QStringLiteral("Network/LowSpeedSeconds"), 2);
        settings.setValue(QStringLiteral("Network/PageTimeoutSeconds"), 4);
    }
    QProcessEnvironment env = Environment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), x.Name);
    auto program = Start(env);

    // The start screen: a fresh vault shows its default start picture, with
    // the slide button at the right end of its bottom bar.
    ASSERT_TRUE(WaitUntil(*program, [&] { return x.ProgramWindows().size() == 1; }))
        << program->readAllStandardError().constData();
    // The start loads neither the web engine, OpenCV nor cpp-httplib: they
    // come with the first web view, eye detection or the browser extension's
    // endpoint (the modules beside the program).
    {
        QFile maps(QStringLiteral("/proc/%1/maps").arg(program->processId()));
        ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
        const QByteArray loaded = maps.readAll();
        for (const char* library : {"libQt6WebEngineCore", "libQt6Quick", "libopencv_", "quillmere-web.so",
                                    "quillmere-vision.so", "libcpp-httplib", "quillmere-http.so"})
            EXPECT_FALSE(loaded.contains(library)) << library;
    }
    const Window start = x.ProgramWindows().back();
    const QRect g = x.Geometry(start);
    EXPECT_FALSE(SaveShot(x.Screen(), QStringLiteral("silent_server_start")).isEmpty());
    std::set<Window> before;
    for (Window w : x.ProgramWindows())
        before.insert(w);
    x.Click(QPoint(g.x() + g.width() * 91 / 100, g.y() + g.height() * 95 / 100));

    // The challenge grid follows while the server still holds every request:
    // after the slide the splash window comes, then the grid's window, the
    // newest of all (X gives a client's windows rising numbers), on top.
    std::set<Window> appeared;
    const bool grid = WaitUntil(*program, [&] {
        const auto windows = x.ProgramWindows();
        for (Window w : windows)
            if (!before.count(w))
                appeared.insert(w);
        return appeared.size() >= 2 && !windows.empty() && windows.back() == *appeared.rbegin() &&
               Log().contains(QStringLiteral("TSplashForm.ShowFirstForm"));
    });
    // the splash window steps aside once the grid is up
    EXPECT_TRUE(WaitUntil(*program, [&] {
        const auto windows = x.ProgramWindows();
        return !appeared.empty() && std::find(windows.begin(), windows.end(), *appeared.begin()) == windows.end();
    }));
    EXPECT_FALSE(SaveShot(x.Screen(), QStringLiteral("silent_server_grid")).isEmpty());
    ASSERT_TRUE(grid) << Log().toStdString();
    EXPECT_GE(silent.Connections(), 1);

    // The refresh gives up in the background and says so; the program runs on.
    ASSERT_TRUE(WaitUntil(*program, [&] { return Log().contains(QStringLiteral("TUpdater.Finish")); }));
    const QString log = Log();
    EXPECT_TRUE(log.contains(QStringLiteral("TUpdater.Finish: the partner content refresh gave up"))) << log.toStdString();
    // the challenge came first; the refresh, started before it, ended after it
    EXPECT_LT(log.indexOf(QStringLiteral("TUpdater.Start")), log.indexOf(QStringLiteral("TSplashForm.ShowFirstForm")));
    EXPECT_LT(log.indexOf(QStringLiteral("TSplashForm.ShowFirstForm")), log.indexOf(QStringLiteral("TUpdater.Finish")));
    EXPECT_EQ(program->state(), QProcess::Running);
    Stop(*program);
}
