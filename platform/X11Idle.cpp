/*
 * Gets the application's Xlib display only when the X server has the screensaver extension. It
 * then asks that extension for the root window's idle time, returning -1 at each failure.
 */
#include "platform/X11Idle.h"

#include <QGuiApplication>
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace qm::x11 {

void* ScreensaverDisplay()
{
    // Returns nullptr without a GUI application or when not running on X11.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11)
        return nullptr;
    Display* d = x11->display();
    int eventBase = 0;
    int errorBase = 0;
    return d && XScreenSaverQueryExtension(d, &eventBase, &errorBase) ? d : nullptr;
}

qint64 DesktopIdleMs(void* display)
{
    if (!display)
        return -1;
    auto* d = static_cast<Display*>(display);
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    if (!info)
        return -1;
    const Status ok = XScreenSaverQueryInfo(d, DefaultRootWindow(d), info);
    // The idle value is copied out before the info block is freed.
    const qint64 ms = ok ? qint64(info->idle) : -1;
    XFree(info);
    return ms;
}

} // namespace qm::x11
