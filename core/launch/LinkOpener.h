#pragma once
#include <QString>
#include <functional>

namespace qm {

// Where a link goes first: the desktop's own opener, or Chrome (when it is
// installed) and the desktop's opener after it.
enum TLinkBrowser { lbDesktop, lbChromeFirst };

// Opens a web (http, https) or mail (mailto) link for the user. The
// desktop's opener (xdg-open, else Qt's own search for a browser) is
// watched for LinkOpenerWatchMs: when nothing can be started, or the opener
// reports that it found no program or that the program failed, the user is
// told so in a window that shows the address and offers to copy it
// (ShowLinkFailure), and afterFailure runs once that window is closed.
// False when the link failed at once (refused or nothing started); true
// while an opener runs, whose failure may still be reported.
bool OpenLink(const QString& url, TLinkBrowser browser = lbDesktop, std::function<void()> afterFailure = {});
inline constexpr int LinkOpenerWatchMs = 15000;

// The address as handed to an opener: a web address as BrowserAddress
// gives it, or a mailto address without control characters; else empty.
QString LinkAddress(const QString& url);

} // namespace qm
