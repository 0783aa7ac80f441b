/*
 * Runs a notification-area panel on an X display for the desktop tests. Start opens its own X
 * connection on a thread, creates a dock window in the top-right strip, takes the
 * _NET_SYSTEM_TRAY_S<screen> selection and announces it, then reports the outcome through a
 * promise. Run then docks each icon that asks, publishing the latest icon window and the dock
 * count through atomics. Stop must end the thread before the display is closed, so it wakes the
 * poll through a pipe and joins first. MinimizeThroughWindowManager is separate: it asks the
 * window manager to iconify a window over a connection of its own.
 */
#include "DesktopParts.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <future>
#include <poll.h>
#include <unistd.h>

namespace qm::test {

namespace {
// Read from data.l[1] of a _NET_SYSTEM_TRAY_OPCODE message.
constexpr long kRequestDock = 0;        // SYSTEM_TRAY_REQUEST_DOCK
constexpr long kEmbeddedNotify = 0;     // XEMBED_EMBEDDED_NOTIFY
// Replaces Xlib's default handler, which ends the process, so that a request on a window that is
// already gone does not end the test.
int Quiet(Display*, XErrorEvent*) { return 0; }
} // namespace

// Used only by the panel thread between Start and Stop; Docked is mirrored into the atomic FDocked
// for other threads.
struct TTrayPanel::TState {
    Display* Dpy = nullptr;
    Window Panel = 0;
    Atom Opcode = 0;
    Atom Xembed = 0;
    int Docked = 0;
};

TTrayPanel::~TTrayPanel() { Stop(); }

bool TTrayPanel::Start(const QString& display, QString* error)
{
    // Reset first, so that a Start after Stop counts from zero.
    FStop.store(false);
    FDocked.store(0);
    FIconWindow.store(0);
    // Run polls the read end, and Stop writes to the other end to wake it at once.
    if (::pipe(FWake) != 0) {
        *error = QStringLiteral("pipe failed");
        return false;
    }
    // An empty string means success. Start blocks on outcome.get() until the thread sets the
    // value, and the thread uses `started` only before Run, so the reference to this local stays
    // valid.
    std::promise<QString> started;
    std::future<QString> outcome = started.get_future();
    const QByteArray name = display.toLatin1();
    FThread = std::thread([this, name, &started] {
        FState = new TState;
        FState->Dpy = XOpenDisplay(name.constData());
        if (!FState->Dpy) {
            started.set_value(QStringLiteral("the panel cannot open ") + QString::fromLatin1(name));
            return;
        }
        Display* dpy = FState->Dpy;
        XSetErrorHandler(Quiet);
        const int screen = DefaultScreen(dpy);
        const Window root = RootWindow(dpy, screen);
        const int screenWidth = DisplayWidth(dpy, screen);

        XSetWindowAttributes attrs{};
        attrs.background_pixel = 0x405060;
        attrs.event_mask = StructureNotifyMask | SubstructureNotifyMask;
        // Width by Height at the top-right corner: x = screenWidth - Width, y = 0.
        const Window panel = XCreateWindow(dpy, root, screenWidth - Width, 0, Width, Height, 0, CopyFromParent,
                                           InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &attrs);
        FState->Panel = panel;
        XStoreName(dpy, panel, "test panel");
        // a dock that stands where it asks and reserves its strip at the top
        const Atom type = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE", False);
        const Atom dock = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE_DOCK", False);
        XChangeProperty(dpy, panel, type, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&dock), 1);
        // The order is left, right, top, bottom, so only a Height-tall strip at the top is
        // reserved.
        const long strut[4] = {0, 0, Height, 0};
        XChangeProperty(dpy, panel, XInternAtom(dpy, "_NET_WM_STRUT", False), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(strut), 4);
        // top_start_x and top_end_x limit the strip to the panel's columns; for a 1280-wide screen
        // with a Width of 200, that is 1080 to 1279.
        const long partial[12] = {0, 0, Height, 0, 0, 0, 0, 0, screenWidth - Width, screenWidth - 1, 0, 0};
        XChangeProperty(dpy, panel, XInternAtom(dpy, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(partial), 12);
        XSizeHints hints{};
        // User-given position and size, so the window manager keeps the panel where it was
        // created.
        hints.flags = USPosition | PPosition | USSize;
        hints.x = screenWidth - Width;
        hints.y = 0;
        hints.width = Width;
        hints.height = Height;
        XSetWMNormalHints(dpy, panel, &hints);
        XMapRaised(dpy, panel);

        // the notification area: the selection, its orientation, the announcement
        const QByteArray selectionName = "_NET_SYSTEM_TRAY_S" + QByteArray::number(screen);
        const Atom selection = XInternAtom(dpy, selectionName.constData(), False);
        FState->Opcode = XInternAtom(dpy, "_NET_SYSTEM_TRAY_OPCODE", False);
        FState->Xembed = XInternAtom(dpy, "_XEMBED", False);
        const long horizontal = 0;
        XChangeProperty(dpy, panel, XInternAtom(dpy, "_NET_SYSTEM_TRAY_ORIENTATION", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&horizontal), 1);
        XSetSelectionOwner(dpy, selection, panel, CurrentTime);
        // Another client that owns the selection keeps it, so Start fails.
        if (XGetSelectionOwner(dpy, selection) != panel) {
            started.set_value(QStringLiteral("another notification area holds ") + QString::fromLatin1(selectionName));
            return;
        }
        // The MANAGER message on the root window tells waiting tray icons that a notification area
        // is now present.
        XEvent announce{};
        announce.xclient.type = ClientMessage;
        announce.xclient.window = root;
        announce.xclient.message_type = XInternAtom(dpy, "MANAGER", False);
        announce.xclient.format = 32;
        announce.xclient.data.l[0] = CurrentTime;
        announce.xclient.data.l[1] = long(selection);
        announce.xclient.data.l[2] = long(panel);
        XSendEvent(dpy, root, False, StructureNotifyMask, &announce);
        XSync(dpy, False);
        // Sent after XSync, so the window and the selection are on the server before Start
        // returns.
        started.set_value(QString());
        Run();
    });
    *error = outcome.get();
    if (!error->isEmpty()) {
        Stop();
        return false;
    }
    return true;
}

void TTrayPanel::Run()
{
    Display* dpy = FState->Dpy;
    while (!FStop.load()) {
        while (XPending(dpy)) {
            XEvent e;
            XNextEvent(dpy, &e);
            // data.l[2] of a dock request is the icon's window.
            if (e.type == ClientMessage && e.xclient.message_type == FState->Opcode &&
                e.xclient.data.l[1] == kRequestDock) {
                const Window icon = Window(e.xclient.data.l[2]);
                // Four slots in a row: with an IconSize of 24, the icons go at x = 8, 36, 64 and
                // 92, and a fifth icon reuses the first slot.
                const int x = 8 + (FState->Docked % 4) * (IconSize + 4);
                const int y = (Height - IconSize) / 2;
                XSelectInput(dpy, icon, StructureNotifyMask);
                XReparentWindow(dpy, icon, FState->Panel, x, y);
                XResizeWindow(dpy, icon, IconSize, IconSize);
                XMapRaised(dpy, icon);
                // XEMBED_EMBEDDED_NOTIFY carries the embedder, the panel, in data.l[3].
                XEvent notify{};
                notify.xclient.type = ClientMessage;
                notify.xclient.window = icon;
                notify.xclient.message_type = FState->Xembed;
                notify.xclient.format = 32;
                notify.xclient.data.l[0] = CurrentTime;
                notify.xclient.data.l[1] = kEmbeddedNotify;
                notify.xclient.data.l[3] = long(FState->Panel);
                XSendEvent(dpy, icon, False, NoEventMask, &notify);
                XSync(dpy, False);
                // The icon is stored before the count, so a reader that sees the new count also
                // sees the icon.
                FIconWindow.store(icon);
                FDocked.store(++FState->Docked);
            }
        }
        // New X events or Stop's byte end the wait early; the 200 ms timeout bounds how long it
        // takes to see FStop.
        pollfd fds[2] = {{ConnectionNumber(dpy), POLLIN, 0}, {FWake[0], POLLIN, 0}};
        ::poll(fds, 2, 200);
    }
}

void TTrayPanel::Stop()
{
    // Set before the wake-up byte, so Run sees it once poll returns.
    FStop.store(true);
    if (FWake[1] >= 0) {
        const char c = 'x';
        [[maybe_unused]] const ssize_t n = ::write(FWake[1], &c, 1);
    }
    // Joined before the display is closed, because the thread uses that connection.
    if (FThread.joinable())
        FThread.join();
    // Also covers a Start whose thread returned early, where Dpy may be null.
    if (FState) {
        if (FState->Dpy)
            XCloseDisplay(FState->Dpy);
        delete FState;
        FState = nullptr;
    }
    for (int& fd : FWake) {
        if (fd >= 0)
            ::close(fd);
        // Set to -1 so that a later Stop, such as the destructor's, skips the closed descriptors.
        fd = -1;
    }
}

void MinimizeThroughWindowManager(const QString& display, unsigned long window)
{
    Display* dpy = XOpenDisplay(display.toLatin1().constData());
    if (!dpy)
        return;
    // XIconifyWindow sends the window manager a WM_CHANGE_STATE request, and XSync delivers it
    // before the connection closes.
    XIconifyWindow(dpy, Window(window), DefaultScreen(dpy));
    XSync(dpy, False);
    XCloseDisplay(dpy);
}

} // namespace qm::test
