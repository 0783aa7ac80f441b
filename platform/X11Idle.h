#pragma once
#include <QtGlobal>

namespace qm::x11 {

// The X display of the application when it runs on X11 and the server has
// the screensaver extension; nullptr otherwise.
void* ScreensaverDisplay();
// Milliseconds since the last input on that display, or -1.
qint64 DesktopIdleMs(void* display);

} // namespace qm::x11
