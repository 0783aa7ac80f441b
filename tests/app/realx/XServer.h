#pragma once
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

#include <sys/types.h>

struct _XDisplay;

namespace qm::test {

// A top-level window on the X server as X knows it: the window on the root
// (a window manager's frame, or the client itself without one), the
// client's window inside it, where it stands, and the client's name
// (WM_NAME) and class (WM_CLASS).
struct TXWindow {
    unsigned long Id = 0;
    unsigned long Client = 0;
    QRect Place;
    QString Name;
    QString Class;
    bool OverrideRedirect = false;
    // "0x1a00003 "Quillmere" (class quillmere) at 10,20 300x200"
    QString Described() const;
};

// A private X server for one test: Xvfb on a display it picks itself
// (-displayfd), optionally with a window manager, and what a test needs to
// act on it like a user: the screen's pixels, the stacking of the top-level
// windows, pointer and keyboard input through XTEST.
class TXServer {
public:
    TXServer() = default;
    ~TXServer();
    TXServer(const TXServer&) = delete;
    TXServer& operator=(const TXServer&) = delete;

    bool Start(QString* error, int width = 1280, int height = 1024);
    // Starts openbox and waits until it manages the screen.
    bool StartWindowManager(QString* error);
    void Stop();

    QString DisplayName() const { return FDisplayName; }
    bool HasWindowManager() const { return FWmPid > 0; }

    // The screen as the X server shows it (the root window's pixels).
    QImage Screen(const QRect& area = QRect()) const;
    QSize ScreenSize() const;
    // The work area the window manager announces (_NET_WORKAREA); the whole
    // screen without one.
    QRect WorkArea() const;
    // Where a top-level X window's inside stands on the screen, and whether it is mapped.
    QRect WindowRect(unsigned long window, bool* mapped = nullptr) const;
    // The window with the frame a window manager put around it (the window
    // itself without one).
    QRect FrameRect(unsigned long window) const;
    // Asks the window manager to bring the window back and to the front, as
    // a task bar does (_NET_ACTIVE_WINDOW); without one nothing happens.
    void Activate(unsigned long window);
    // The windows above this one (in stacking order) that cover part of its place.
    QList<TXWindow> WindowsCovering(unsigned long window) const;
    // The mapped top-level windows that take the point, the top one first
    // (name, place, an input-only or override-redirect window said so), and
    // the window the pointer stands in: what a click there reaches.
    QString WindowsAt(const QPoint& at) const;
    // The top mapped top-level window that takes the point (a window
    // manager's frame where it framed one); 0 when none does.
    unsigned long TopWindowAt(const QPoint& at) const;
    // The top-level windows of a process (by _NET_WM_PID), framed or not.
    QList<unsigned long> WindowsOfProcess(qint64 pid) const;
    // Whether a client still handles its X events: it answers the window
    // manager's ping (_NET_WM_PING) on one of its windows within the time.
    // Without a window that takes the ping, *asked is false.
    bool AnswersPing(const QList<unsigned long>& windows, int deadlineMs, bool* asked) const;

    void Click(const QPoint& at);
    // One notch of a wheel at the point: button 4 up, 5 down, 6 left, 7
    // right (a tilt wheel's, or a sideways wheel's).
    void Wheel(const QPoint& at, unsigned button);
    void Press(const QPoint& at);
    void Release(const QPoint& at);
    void MoveTo(const QPoint& at);
    void Key(const char* keysym);
    // A key pressed while another is held (a modifier: "Control_L", "Shift_L").
    void KeyWith(const char* held, const char* keysym);
    void Type(const QString& latinText);

private:
    // One start of Xvfb; *ended tells that it ended at its start (and may
    // start another time).
    bool StartOnce(QString* error, int width, int height, bool* ended);
    unsigned long TopAncestor(unsigned long window) const;
    // A window on the root as X knows it, with the client inside it.
    TXWindow Known(unsigned long window, const QRect& place) const;
    // The client's window in a window on the root: the window itself, or
    // the one under it that has WM_STATE (a window manager's frame holds it).
    unsigned long ClientOf(unsigned long window) const;
    void Sync() const;

    pid_t FServerPid = -1;
    pid_t FWmPid = -1;
    // the files the children's standard error goes to
    QString FServerErrors;
    QString FWmErrors;
    QString FDisplayName;
    _XDisplay* FDisplay = nullptr;
};

} // namespace qm::test
