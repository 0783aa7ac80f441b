#pragma once
#include <QString>
#include <functional>

namespace qm {

// Where a link goes first: the desktop's own opener, or Chrome (when it is
// installed) and the desktop's opener after it.
enum TLinkBrowser { lbDesktop, lbChromeFirst };

// Opens a web (http, https) or mail (mailto) link for the user: in Chrome
// first when asked for and found (lbChromeFirst), else, or when Chrome ends
// at once with a failure, with the desktop's opener (xdg-open, else Qt's
// own search for a browser). Each started program is watched for
// LinkOpenerWatchMs: when nothing can be started, or what was started
// reports that it found no program or failed, onFailure runs (the windows
// that stepped aside come back) and the user is told so in a window that
// shows the address and offers to copy it (ShowLinkFailure).
// False when the link failed at once (refused or nothing started); true
// while a program runs, whose failure may still be reported.
bool OpenLink(const QString& url, TLinkBrowser browser = lbDesktop, std::function<void()> onFailure = {});
inline constexpr int LinkOpenerWatchMs = 15000;

// The address as handed to an opener: a web address as BrowserAddress
// gives it, or a mailto address without control characters; else empty.
QString LinkAddress(const QString& url);

} // namespace qm
