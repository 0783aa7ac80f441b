/*
 * Runs a private Xvfb display for the tests, optionally with openbox as window manager, and holds
 * one Xlib connection for reading the screen and the window tree and for faking pointer and key
 * input through XTEST. Start makes up to three tries. Each StartOnce forks Xvfb under a file lock,
 * reads the display number Xvfb writes to a pipe, opens that display and checks for XTEST.
 * Children send their standard error to temporary files, so that a failure message can quote their
 * last lines. Stop closes the connection, ends both children and removes those files. The window
 * queries walk XQueryTree from the root, where a window manager's frames may stand between the
 * root and a client window, and AnswersPing uses a connection of its own.
 */
#include "XServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>
#include <cerrno>
#include <cstring>
#include <functional>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qm::test {

namespace {
// Bounds both the wait for Xvfb to announce its display and the wait for openbox to take the
// screen.
constexpr int kStartDeadlineMs = 60000;

// A file for a child's standard error: what it says when it fails to start.
// Created empty; "" when none could be made.
QString NewErrorFile(const char* program)
{
    // mkstemp replaces the trailing XXXXXX in place and creates the file. The descriptor is closed
    // at once; the file stays so that the child can open it for appending. The path is made here
    // because the forked child must not allocate.
    QByteArray path = QFile::encodeName(QDir::tempPath()) + "/qm-" + program + "-XXXXXX";
    const int fd = ::mkstemp(path.data());
    if (fd < 0)
        return {};
    ::close(fd);
    return QFile::decodeName(path);
}

// In the child (which calls nothing that allocates): standard output to
// /dev/null, standard error to the file (its path made before the fork).
void RedirectChildOutput(const char* errorFile)
{
    // Runs after the fork, so it uses only system calls. With an empty path, or a file that cannot
    // be opened, standard error goes to /dev/null as well.
    const int devNull = ::open("/dev/null", O_RDWR);
    ::dup2(devNull, STDOUT_FILENO);
    const int err = *errorFile ? ::open(errorFile, O_WRONLY | O_APPEND) : -1;
    ::dup2(err < 0 ? devNull : err, STDERR_FILENO);
}

// In the child, when the program could not be run: says why on standard
// error and ends.
[[noreturn]] void CannotRun(const char* program)
{
    // errno still holds the failed exec's reason. A null description is written as "unknown
    // error", and the writing stops at the first failed write.
    const char* reason = strerrordesc_np(errno);
    for (const char* part : {"cannot run ", program, ": ", reason ? reason : "unknown error", "\n"})
        if ([[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, part, std::strlen(part)); n < 0)
            break;
    ::_exit(127);
}

// What a child wrote to its error file: its last lines (all of it when
// short), or that it wrote nothing.
QString WrittenTo(const QString& errorFile)
{
    QFile f(errorFile);
    if (errorFile.isEmpty() || !f.open(QIODevice::ReadOnly))
        return QStringLiteral("what it wrote could not be kept");
    // Empty lines are dropped. Only the last 12 are kept, each indented on a line of its own.
    const QStringList lines = QString::fromLocal8Bit(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.isEmpty())
        return QStringLiteral("it wrote nothing to its standard error");
    return QStringLiteral("it wrote:\n  ") + lines.mid(std::max<qsizetype>(0, lines.size() - 12)).join(QStringLiteral("\n  "));
}

// How a child that ended did so: "ended with exit status 1", "was killed by
// signal 11"; "runs still" when it has not ended within waitMs (a child that
// closed its end of a pipe may need a moment more to end).
QString ChildEnd(pid_t pid, int waitMs = 0)
{
    // A pid of 0 or less never matches, so it reads "runs still". The loop polls every 10 ms up to
    // waitMs. A child found ended is reaped here, so its caller must not wait for it again. For
    // example, a child that called exit(1) gives "ended with exit status 1".
    int status = 0;
    QElapsedTimer t;
    t.start();
    pid_t ended = pid > 0 ? ::waitpid(pid, &status, WNOHANG) : -1;
    while (ended == 0 && t.elapsed() < waitMs) {
        ::poll(nullptr, 0, 10);
        ended = ::waitpid(pid, &status, WNOHANG);
    }
    if (ended != pid)
        return QStringLiteral("runs still");
    if (WIFEXITED(status))
        return QStringLiteral("ended with exit status %1").arg(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return QStringLiteral("was killed by signal %1").arg(WTERMSIG(status));
    return QStringLiteral("ended");
}

// Waits (bounded) for a child to end; kills it when it does not.
void EndChild(pid_t& pid)
{
    // Sends SIGTERM, then checks every 20 ms. After 10 s it sends SIGKILL and waits without a
    // bound. pid ends as -1, so a second call does nothing.
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    QElapsedTimer t;
    t.start();
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (t.elapsed() > 10000) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        ::poll(nullptr, 0, 20);
    }
    pid = -1;
}

// Installed after the display opens. It replaces Xlib's default handler, which ends the process,
// so that a protocol error, such as one from querying a window that has just gone away, returns
// without ending the test.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

// Xvfb compiles its keyboard map into a file named after its display, in a
// folder every server shares (/var/lib/xkb). The servers of tests that run
// at once, each in a network namespace of its own, all take display 0 and
// would write over each other's map ("XKB: Failed to compile keymap"): one
// server starts at a time, until it has announced its display (which it
// does once its keyboard is set up). The lock is the file's (flock), given
// up when the file is closed, never handed on to the server (close-on-exec).
class TStartTurn {
public:
    // The lock file is opened close-on-exec and locked, retrying when a signal interrupts flock.
    // If the open fails, the start goes ahead without a turn.
    TStartTurn()
        : FFd(::open(QFile::encodeName(QDir::tempPath() + QStringLiteral("/qm-xvfb-start.lock")).constData(),
                     O_CREAT | O_RDWR | O_CLOEXEC, 0666))
    {
        if (FFd >= 0)
            while (::flock(FFd, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    // The object lives through all of StartOnce, so the lock is held until that call returns.
    // Closing the descriptor gives it up.
    ~TStartTurn()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    TStartTurn(const TStartTurn&) = delete;
    TStartTurn& operator=(const TStartTurn&) = delete;

private:
    int FFd;
};

constexpr int kStartTries = 3;
} // namespace

TXServer::~TXServer() { Stop(); }

// error must not be null. Only a try whose server ended by itself earns another try. For example,
// two such ends followed by a success return true. Three ends join their reasons with " | ".
bool TXServer::Start(QString* error, int width, int height)
{
    // A server that ended at its start (another one's keyboard map in the
    // way, a display taken meanwhile) is started again; one that could not
    // be run at all, or that hangs, is not.
    QStringList tries;
    for (int attempt = 1; attempt <= kStartTries; ++attempt) {
        bool ended = false;
        QString why;
        if (StartOnce(&why, width, height, &ended))
            return true;
        tries << why;
        // A hang, a failure before the fork, or a program that cannot be run would fail the same
        // way again, so the tries stop there.
        if (!ended || why.contains(QLatin1String("cannot run Xvfb")))
            break;
    }
    *error = tries.size() == 1 ? tries.first()
                               : QStringLiteral("Xvfb did not start in %1 tries; each time: %2")
                                     .arg(tries.size())
                                     .arg(tries.join(QStringLiteral(" | ")));
    return false;
}

bool TXServer::StartOnce(QString* error, int width, int height, bool* ended)
{
    *ended = false;
    const TStartTurn turn;
    int fds[2];
    if (::pipe(fds) != 0) {
        *error = QStringLiteral("pipe failed");
        return false;
    }
    // The child inherits the pipe's write end, and -displayfd names it by this descriptor number.
    const QByteArray fd = QByteArray::number(fds[1]);
    // For example, 1280 by 800 gives "1280x800x24".
    const QByteArray screen = QByteArray::number(width) + 'x' + QByteArray::number(height) + "x24";
    FServerErrors = NewErrorFile("Xvfb");
    const QByteArray errors = QFile::encodeName(FServerErrors);
    FServerPid = ::fork();
    if (FServerPid == 0) {
        ::close(fds[0]);
        RedirectChildOutput(errors.constData());
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.constData(), "-screen", "0", screen.constData(), "-nolisten", "tcp",
                 "-noreset", static_cast<char*>(nullptr));
        CannotRun("Xvfb");
    }
    ::close(fds[1]);
    if (FServerPid < 0) {
        ::close(fds[0]);
        *error = QStringLiteral("fork failed");
        return false;
    }
    // the server writes its display number once it accepts clients
    QByteArray number;
    QElapsedTimer t;
    t.start();
    // Reads until a newline ends the number, waking each second to check the deadline. A read of 0
    // or less means the server closed the pipe.
    while (!number.endsWith('\n') && t.elapsed() < kStartDeadlineMs) {
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, 1000) <= 0)
            continue;
        char buf[32];
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n <= 0)
            break;
        number.append(buf, n);
    }
    ::close(fds[0]);
    if (!number.endsWith('\n')) {
        // Xvfb's own words say why (a display in use, a missing font path,
        // no such program)
        const QString end = ChildEnd(FServerPid, 5000);
        *error = (end == QLatin1String("runs still")
                      ? QStringLiteral("Xvfb did not announce a display within %1 s (it runs still); ").arg(kStartDeadlineMs / 1000)
                      : QStringLiteral("Xvfb did not start: it %1; ").arg(end)) +
                 WrittenTo(FServerErrors);
        if (end != QLatin1String("runs still")) {
            // ChildEnd has already reaped the server, so Stop must not signal or wait for this
            // pid.
            FServerPid = -1; // (ended, and waited for)
            *ended = true;
        }
        Stop();
        return false;
    }
    // For example, "3\n" from the pipe gives ":3".
    FDisplayName = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    FDisplay = XOpenDisplay(FDisplayName.toLatin1().constData());
    if (!FDisplay) {
        *error = QStringLiteral("cannot open ") + FDisplayName;
        Stop();
        return false;
    }
    XSetErrorHandler(IgnoreErrors);
    int event = 0, errorBase = 0, major = 0, minor = 0;
    // Without XTEST the fake clicks and keys could not be sent, so the try fails.
    if (!XTestQueryExtension(FDisplay, &event, &errorBase, &major, &minor)) {
        *error = QStringLiteral("the X server has no XTEST");
        Stop();
        return false;
    }
    return true;
}

bool TXServer::StartWindowManager(QString* error)
{
    // Needs a running server: it uses FDisplay and FDisplayName from StartOnce. The child finds
    // the display through DISPLAY.
    FWmErrors = NewErrorFile("openbox");
    const QByteArray errors = QFile::encodeName(FWmErrors);
    const QByteArray display = FDisplayName.toLatin1();
    FWmPid = ::fork();
    if (FWmPid == 0) {
        RedirectChildOutput(errors.constData());
        ::setenv("DISPLAY", display.constData(), 1);
        ::execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
        CannotRun("openbox");
    }
    if (FWmPid < 0) {
        *error = QStringLiteral("fork failed");
        return false;
    }
    // openbox announces itself on the root window once it manages the screen
    const Window root = DefaultRootWindow(FDisplay);
    const Atom check = XInternAtom(FDisplay, "_NET_SUPPORTING_WM_CHECK", False);
    // Selecting property changes on the root lets the poll on the connection wake when openbox
    // sets its check property. The queued events are then drained, since only the property itself
    // is read.
    XSelectInput(FDisplay, root, PropertyChangeMask);
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < kStartDeadlineMs) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        // Asks for one item of type WINDOW. openbox counts as present once exactly one comes back.
        const bool present = XGetWindowProperty(FDisplay, root, check, 0, 1, False, XA_WINDOW, &type, &format, &items,
                                                &after, &data) == Success &&
                             items == 1;
        if (data)
            XFree(data);
        if (present) {
            XSelectInput(FDisplay, root, NoEventMask);
            return true;
        }
        // A zero wait only looks. An openbox that has already ended fails at once, with its own
        // words.
        if (const QString end = ChildEnd(FWmPid); end != QLatin1String("runs still")) {
            FWmPid = -1;
            *error = QStringLiteral("openbox did not start: it %1; ").arg(end) + WrittenTo(FWmErrors);
            return false;
        }
        pollfd p{ConnectionNumber(FDisplay), POLLIN, 0};
        ::poll(&p, 1, 200);
        while (XPending(FDisplay)) {
            XEvent e;
            XNextEvent(FDisplay, &e);
        }
    }
    *error = QStringLiteral("openbox did not take the screen within %1 s; ").arg(kStartDeadlineMs / 1000) +
             WrittenTo(FWmErrors);
    return false;
}

void TXServer::Stop()
{
    // The connection closes first and the window manager ends before the server, whose client it
    // is. Each step leaves its member reset, so calling Stop twice does no harm.
    if (FDisplay) {
        XCloseDisplay(FDisplay);
        FDisplay = nullptr;
    }
    EndChild(FWmPid);
    EndChild(FServerPid);
    for (QString* file : {&FWmErrors, &FServerErrors}) {
        if (!file->isEmpty())
            QFile::remove(*file);
        file->clear();
    }
}

void TXServer::Sync() const { XSync(FDisplay, False); }

QImage TXServer::Screen(const QRect& area) const
{
    const Window root = DefaultRootWindow(FDisplay);
    const QRect all(0, 0, DisplayWidth(FDisplay, DefaultScreen(FDisplay)),
                    DisplayHeight(FDisplay, DefaultScreen(FDisplay)));
    // A null area means the whole screen; any other area is clipped to it. An area wholly off the
    // screen gives a null image.
    const QRect r = area.isNull() ? all : area.intersected(all);
    if (r.isEmpty())
        return {};
    XImage* x = XGetImage(FDisplay, root, r.x(), r.y(), unsigned(r.width()), unsigned(r.height()), AllPlanes, ZPixmap);
    if (!x)
        return {};
    QImage image(r.size(), QImage::Format_RGB32);
    for (int y = 0; y < r.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int xx = 0; xx < r.width(); ++xx) {
            const unsigned long p = XGetPixel(x, xx, y);
            // The fixed shifts take red from bits 16 to 23, green from 8 to 15 and blue from 0 to
            // 7 of each pixel.
            line[xx] = qRgb(int((p & x->red_mask) >> 16), int((p & x->green_mask) >> 8), int(p & x->blue_mask));
        }
    }
    XDestroyImage(x);
    return image;
}

// The position is translated to root coordinates, and the size excludes the border. If the window
// cannot be queried, the result is an empty rectangle and mapped is set to false.
QRect TXServer::WindowRect(unsigned long window, bool* mapped) const
{
    XWindowAttributes a{};
    if (!XGetWindowAttributes(FDisplay, window, &a)) {
        if (mapped)
            *mapped = false;
        return {};
    }
    if (mapped)
        *mapped = a.map_state == IsViewable;
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(FDisplay, window, DefaultRootWindow(FDisplay), 0, 0, &x, &y, &child);
    return {x, y, a.width, a.height};
}

QSize TXServer::ScreenSize() const
{
    return {DisplayWidth(FDisplay, DefaultScreen(FDisplay)), DisplayHeight(FDisplay, DefaultScreen(FDisplay))};
}

QRect TXServer::WorkArea() const
{
    const QRect screen(QPoint(0, 0), ScreenSize());
    // With only_if_exists set, no atom is made. A server where no window manager ever created
    // _NET_WORKAREA gives the whole screen.
    const Atom workArea = XInternAtom(FDisplay, "_NET_WORKAREA", True);
    if (workArea == None)
        return screen;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    QRect area = screen;
    if (XGetWindowProperty(FDisplay, DefaultRootWindow(FDisplay), workArea, 0, 4, False, XA_CARDINAL, &type, &format,
                           &items, &after, &data) == Success &&
        data && format == 32 && items >= 4) {
        // Xlib hands format-32 properties back as an array of long. The first four values are x,
        // y, width and height.
        const auto* v = reinterpret_cast<const long*>(data);
        area = QRect(int(v[0]), int(v[1]), int(v[2]), int(v[3]));
    }
    if (data)
        XFree(data);
    return area;
}

QRect TXServer::FrameRect(unsigned long window) const
{
    // Under a window manager, the top ancestor is the frame around the window, so this gives the
    // frame's place.
    const unsigned long top = TopAncestor(window);
    return WindowRect(top ? top : window);
}

void TXServer::Activate(unsigned long window)
{
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(FDisplay, "_NET_ACTIVE_WINDOW", False);
    e.xclient.format = 32;
    // The message goes to the root with the substructure masks so that a window manager receives
    // it. On a plain server nobody acts on it.
    e.xclient.data.l[0] = 2; // from a pager or task bar: the user asked for it
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(FDisplay, DefaultRootWindow(FDisplay), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    Sync();
}

// Climbs parents until the one just below the root. It gives 0 if a query fails on the way.
unsigned long TXServer::TopAncestor(unsigned long window) const
{
    const Window root = DefaultRootWindow(FDisplay);
    Window w = window;
    while (true) {
        Window r = 0, parent = 0;
        Window* children = nullptr;
        unsigned n = 0;
        if (!XQueryTree(FDisplay, w, &r, &parent, &children, &n))
            return 0;
        if (children)
            XFree(children);
        if (parent == root || parent == 0)
            return w;
        w = parent;
    }
}

// Children of the root come in stacking order. Only mapped windows stacked after the window's top
// ancestor, and overlapping the window's own rectangle, are listed.
QList<TXWindow> TXServer::WindowsCovering(unsigned long window) const
{
    QList<TXWindow> covering;
    const QRect place = WindowRect(window);
    const unsigned long top = TopAncestor(window);
    Window r = 0, parent = 0;
    Window* children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(FDisplay, DefaultRootWindow(FDisplay), &r, &parent, &children, &n))
        return covering;
    bool above = false;
    for (unsigned i = 0; i < n; ++i) { // bottom to top
        if (children[i] == top) {
            above = true;
            continue;
        }
        if (!above)
            continue;
        bool mapped = false;
        const QRect other = WindowRect(children[i], &mapped);
        if (!mapped || !other.intersects(place))
            continue;
        covering << Known(children[i], other);
    }
    if (children)
        XFree(children);
    return covering;
}

// Shows the client when there is one, otherwise the window itself, in hex, for example 0x1a00003
// "name" (class X) at 0,0 800x600.
QString TXWindow::Described() const
{
    return QStringLiteral("0x%1 \"%2\"%3 at %4,%5 %6x%7%8")
        .arg(Client ? Client : Id, 0, 16)
        .arg(Name, Class.isEmpty() ? QString() : QStringLiteral(" (class %1)").arg(Class))
        .arg(Place.x())
        .arg(Place.y())
        .arg(Place.width())
        .arg(Place.height())
        .arg(OverrideRedirect ? QStringLiteral(", override-redirect") : QString());
}

// Window managers set WM_STATE on client windows. Asking for zero length only reveals whether the
// property exists. The search goes depth first through children down to two levels and returns the
// first match, or the window itself when none is found.
unsigned long TXServer::ClientOf(unsigned long window) const
{
    const Atom wmState = XInternAtom(FDisplay, "WM_STATE", False);
    const std::function<unsigned long(Window, int)> find = [&](Window w, int depth) -> unsigned long {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        const bool has = XGetWindowProperty(FDisplay, w, wmState, 0, 0, False, AnyPropertyType, &type, &format, &items,
                                            &after, &data) == Success &&
                         type != None;
        if (data)
            XFree(data);
        if (has)
            return w;
        if (depth >= 2)
            return 0;
        Window r = 0, parent = 0;
        Window* children = nullptr;
        unsigned n = 0;
        unsigned long found = 0;
        if (XQueryTree(FDisplay, w, &r, &parent, &children, &n))
            for (unsigned i = 0; i < n && !found; ++i)
                found = find(children[i], depth + 1);
        if (children)
            XFree(children);
        return found;
    };
    const unsigned long client = find(window, 0);
    return client ? client : window;
}

// The name and class are read from the client window, but override-redirect from the window passed
// in.
TXWindow TXServer::Known(unsigned long window, const QRect& place) const
{
    TXWindow w;
    w.Id = window;
    w.Client = ClientOf(window);
    w.Place = place;
    char* name = nullptr;
    XFetchName(FDisplay, w.Client, &name);
    w.Name = QString::fromLocal8Bit(name ? name : "");
    if (name)
        XFree(name);
    XClassHint hint{};
    if (XGetClassHint(FDisplay, w.Client, &hint)) {
        w.Class = QString::fromLocal8Bit(hint.res_class ? hint.res_class : "");
        if (hint.res_name)
            XFree(hint.res_name);
        if (hint.res_class)
            XFree(hint.res_class);
    }
    XWindowAttributes a{};
    if (XGetWindowAttributes(FDisplay, window, &a))
        w.OverrideRedirect = a.override_redirect;
    return w;
}

// Walks the root's children from the top down and returns the first viewable one whose outer
// rectangle, borders included, contains the point. It gives 0 when there is none.
unsigned long TXServer::TopWindowAt(const QPoint& at) const
{
    unsigned long top = 0;
    Window r = 0, parent = 0;
    Window* children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(FDisplay, DefaultRootWindow(FDisplay), &r, &parent, &children, &n))
        return 0;
    for (unsigned i = n; i-- > 0 && !top;) { // top to bottom
        XWindowAttributes a{};
        if (!XGetWindowAttributes(FDisplay, children[i], &a) || a.map_state != IsViewable)
            continue;
        if (QRect(a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width).contains(at))
            top = children[i];
    }
    if (children)
        XFree(children);
    return top;
}

QString TXServer::WindowsAt(const QPoint& at) const
{
    QStringList lines;
    Window r = 0, parent = 0;
    Window* children = nullptr;
    unsigned n = 0;
    if (XQueryTree(FDisplay, DefaultRootWindow(FDisplay), &r, &parent, &children, &n)) {
        for (unsigned i = n; i-- > 0;) { // top to bottom
            XWindowAttributes a{};
            if (!XGetWindowAttributes(FDisplay, children[i], &a) || a.map_state != IsViewable)
                continue;
            const QRect place(a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width);
            if (!place.contains(at))
                continue;
            lines << Known(children[i], place).Described() +
                         (a.c_class == InputOnly ? QStringLiteral(", input only") : QString());
        }
        if (children)
            XFree(children);
    }
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned mask = 0;
    XQueryPointer(FDisplay, DefaultRootWindow(FDisplay), &root, &child, &rootX, &rootY, &x, &y, &mask);
    // whether another client holds the pointer (a grab of its own fails then)
    const int grab = XGrabPointer(FDisplay, DefaultRootWindow(FDisplay), False, 0, GrabModeAsync, GrabModeAsync, None,
                                  None, CurrentTime);
    if (grab == GrabSuccess)
        XUngrabPointer(FDisplay, CurrentTime);
    Sync();
    const QString grabbed = grab == AlreadyGrabbed ? QStringLiteral(", held by a grab of another client")
                            : grab == GrabFrozen  ? QStringLiteral(", frozen by a grab")
                                                  : QString();
    // The shift by 8 aligns the button bits, so "buttons 0x1" means button 1 is held.
    return QStringLiteral("windows at %1,%2, top first: %3; the pointer at %4,%5 in 0x%6, buttons 0x%7%8")
        .arg(at.x())
        .arg(at.y())
        .arg(lines.isEmpty() ? QStringLiteral("none") : lines.join(QStringLiteral("; ")))
        .arg(rootX)
        .arg(rootY)
        .arg(child, 0, 16)
        .arg(mask >> 8, 0, 16)
        .arg(grabbed);
}

// Matches windows whose _NET_WM_PID equals pid. A matching window is not searched further. Others
// are descended into down to two levels, which reaches clients inside window manager frames.
QList<unsigned long> TXServer::WindowsOfProcess(qint64 pid) const
{
    QList<unsigned long> found;
    const Atom pidAtom = XInternAtom(FDisplay, "_NET_WM_PID", False);
    const auto ownedBy = [&](Window w) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        bool owned = false;
        if (XGetWindowProperty(FDisplay, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data) ==
                Success &&
            data && format == 32 && items == 1)
            owned = qint64(*reinterpret_cast<const unsigned long*>(data)) == pid;
        if (data)
            XFree(data);
        return owned;
    };
    // the clients stand on the root window, or one level down in a window
    // manager's frames
    const std::function<void(Window, int)> walk = [&](Window parent, int depth) {
        Window r = 0, p = 0;
        Window* children = nullptr;
        unsigned n = 0;
        if (!XQueryTree(FDisplay, parent, &r, &p, &children, &n))
            return;
        for (unsigned i = 0; i < n; ++i) {
            if (ownedBy(children[i]))
                found << children[i];
            else if (depth < 2)
                walk(children[i], depth + 1);
        }
        if (children)
            XFree(children);
    };
    walk(DefaultRootWindow(FDisplay), 0);
    return found;
}

bool TXServer::AnswersPing(const QList<unsigned long>& windows, int deadlineMs, bool* asked) const
{
    *asked = false;
    // a connection of its own, so that the answers are the only events it reads
    Display* d = XOpenDisplay(FDisplayName.toLatin1().constData());
    if (!d)
        return false;
    const Window root = DefaultRootWindow(d);
    const Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(d, "_NET_WM_PING", False);
    // a client answers by sending the message back to the root window, for
    // the window manager: with the mask of substructure events, or (Qt's
    // xcb plugin) of structure events
    XSelectInput(d, root, StructureNotifyMask | SubstructureNotifyMask);
    // Each call gets a new stamp, so an echo of an earlier ping that arrives late is not taken as
    // this call's answer.
    static long serial = 0;
    const long stamp = ++serial;
    for (const unsigned long w : windows) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = protocols;
        e.xclient.format = 32;
        e.xclient.data.l[0] = long(ping);
        e.xclient.data.l[1] = stamp;
        e.xclient.data.l[2] = long(w);
        XSendEvent(d, w, False, NoEventMask, &e);
        *asked = true;
    }
    XSync(d, False);
    bool answered = false;
    QElapsedTimer t;
    t.start();
    // With no windows, asked stays false and the loop never runs, so the result is false at once.
    // Any one window's echo is enough for true.
    while (*asked && !answered && t.elapsed() < deadlineMs) {
        while (!answered && XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            answered = e.type == ClientMessage && e.xclient.message_type == protocols &&
                       Atom(e.xclient.data.l[0]) == ping && e.xclient.data.l[1] == stamp;
        }
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        if (!answered)
            ::poll(&p, 1, 100);
    }
    XCloseDisplay(d);
    return answered;
}

void TXServer::MoveTo(const QPoint& at)
{
    // Screen -1 means the current screen. Sync pushes each fake event to the server before the
    // next step.
    XTestFakeMotionEvent(FDisplay, -1, at.x(), at.y(), 0);
    Sync();
}

// Always button 1. The pointer moves first so that the press lands at the point.
void TXServer::Press(const QPoint& at)
{
    MoveTo(at);
    XTestFakeButtonEvent(FDisplay, 1, True, 0);
    Sync();
}

void TXServer::Release(const QPoint& at)
{
    MoveTo(at);
    XTestFakeButtonEvent(FDisplay, 1, False, 0);
    Sync();
}

void TXServer::Click(const QPoint& at)
{
    Press(at);
    Release(at);
}

// By X convention buttons 4 and 5 scroll. One press and release is one wheel step.
void TXServer::Wheel(const QPoint& at, unsigned button)
{
    MoveTo(at);
    XTestFakeButtonEvent(FDisplay, button, True, 0);
    XTestFakeButtonEvent(FDisplay, button, False, 0);
    Sync();
}

void TXServer::Key(const char* keysym)
{
    // An unknown keysym name, or one with no key in the map, gives code 0, and nothing is sent.
    const KeyCode code = XKeysymToKeycode(FDisplay, XStringToKeysym(keysym));
    if (!code)
        return;
    XTestFakeKeyEvent(FDisplay, code, True, 0);
    XTestFakeKeyEvent(FDisplay, code, False, 0);
    Sync();
}

void TXServer::KeyWith(const char* held, const char* keysym)
{
    const KeyCode modifier = XKeysymToKeycode(FDisplay, XStringToKeysym(held));
    const KeyCode code = XKeysymToKeycode(FDisplay, XStringToKeysym(keysym));
    if (!modifier || !code)
        return;
    // The modifier goes down first and up last, so it wraps the key.
    XTestFakeKeyEvent(FDisplay, modifier, True, 0);
    XTestFakeKeyEvent(FDisplay, code, True, 0);
    XTestFakeKeyEvent(FDisplay, code, False, 0);
    XTestFakeKeyEvent(FDisplay, modifier, False, 0);
    Sync();
}

void TXServer::Type(const QString& latinText)
{
    // X names the keysyms of Latin-1 characters by their code
    for (const QChar c : latinText) {
        // Latin-1 keysyms equal their character codes. Characters above 0xFF, and ones with no
        // key, are skipped without notice.
        const KeySym sym = c.unicode() < 0x100 ? KeySym(c.unicode()) : NoSymbol;
        const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(FDisplay, sym);
        if (!code)
            continue;
        // the character on the key's shifted level needs Shift
        const bool shifted = XkbKeycodeToKeysym(FDisplay, code, 0, 0) != sym;
        const KeyCode shift = XKeysymToKeycode(FDisplay, XK_Shift_L);
        if (shifted)
            XTestFakeKeyEvent(FDisplay, shift, True, 0);
        XTestFakeKeyEvent(FDisplay, code, True, 0);
        XTestFakeKeyEvent(FDisplay, code, False, 0);
        if (shifted)
            XTestFakeKeyEvent(FDisplay, shift, False, 0);
        Sync();
    }
}

} // namespace qm::test
