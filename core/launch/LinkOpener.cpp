#include "core/launch/LinkOpener.h"

#include "core/LogFile.h"
#include "core/launch/ChromeBrowser.h"
#include "core/launch/ShellLaunch.h"
#include "core/launch/WatchedLaunch.h"
#include "core/launch/WebAddress.h"
#include "core/ui/LinkFailureForm.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace qm {
namespace {

bool IsMail(const QString& address) { return address.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive); }

QString NothingStarted(const QString& address)
{
    return IsMail(address) ? QStringLiteral("No mail program could be started on this computer.")
                           : QStringLiteral("No web browser could be started on this computer.");
}

// What xdg-open's exit status says.
QString OpenerFailure(const QString& address, int exitCode)
{
    switch (exitCode) {
    case 3:
        return IsMail(address) ? QStringLiteral("The desktop found no mail program to open it.")
                               : QStringLiteral("The desktop found no web browser to open it.");
    case 4: return QStringLiteral("The program the desktop chose to open it failed.");
    default: return QStringLiteral("The desktop's opener (xdg-open) failed with status %1.").arg(exitCode);
    }
}

void Fail(const QString& address, const QString& reason, const std::function<void()>& onFailure)
{
    // what stepped aside for the browser comes back first, then the user is told
    if (onFailure)
        onFailure();
    ShowLinkFailure(address, reason);
}

QString Joined(const QString& first, const QString& then)
{
    return first.isEmpty() ? then : first + QLatin1Char(' ') + then;
}

// What a failed start of the desktop's opener says.
QString OpenerEnd(const QString& address, const TLaunchEnd& end)
{
    switch (end.Kind) {
    case TLaunchEnd::leNotStarted:
        return QStringLiteral("The desktop's opener (xdg-open) could not be started: ") + end.Reason;
    case TLaunchEnd::leCrashed: return QStringLiteral("The desktop's opener (xdg-open) ended abnormally.");
    default: return OpenerFailure(address, end.ExitCode);
    }
}

// What a failed start of Chrome says.
QString ChromeEnd(const QString& chrome, const TLaunchEnd& end)
{
    const QString name = QFileInfo(chrome).fileName();
    switch (end.Kind) {
    case TLaunchEnd::leNotStarted: return QStringLiteral("%1 could not be started: %2.").arg(name, end.Reason);
    case TLaunchEnd::leCrashed: return QStringLiteral("%1 ended abnormally at once.").arg(name);
    default: return QStringLiteral("%1 ended at once with status %2.").arg(name).arg(end.ExitCode);
    }
}

// The desktop's opener: xdg-open, watched, else Qt's own search for a browser.
bool OpenWithDesktop(const QString& address, const QString& before, const std::function<void()>& onFailure)
{
    const QString opener = FindProgramOnPath(QStringLiteral("xdg-open"));
    if (!opener.isEmpty()) {
        StartWatched(opener, {address}, LinkOpenerWatchMs, [address, before, onFailure](const TLaunchEnd& end) {
            if (end.Failed())
                Fail(address, Joined(before, OpenerEnd(address, end)), onFailure);
        });
        return true;
    }
    // No xdg-open: Qt looks for a browser of its own ($BROWSER, known names).
    if (QDesktopServices::openUrl(QUrl(address, QUrl::TolerantMode)))
        return true;
    Fail(address, Joined(before, NothingStarted(address)), onFailure);
    return false;
}

} // namespace

QString LinkAddress(const QString& url)
{
    const QString web = BrowserAddress(url);
    if (!web.isEmpty())
        return web;
    const QString text = url.trimmed();
    if (!IsMail(text) || text.size() <= 7)
        return QString();
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return QString();
    const QUrl mail(text, QUrl::TolerantMode);
    return mail.isValid() ? text : QString();
}

bool OpenLink(const QString& url, TLinkBrowser browser, std::function<void()> onFailure)
{
    const QString address = LinkAddress(url);
    if (address.isEmpty()) {
        LogFileAdd(QStringLiteral("OpenLink: refused an address that is not a web or mail address"));
        Fail(url.trimmed(), QStringLiteral("Only web addresses (http, https) and mail addresses are opened."),
             onFailure);
        return false;
    }
    if (browser == lbChromeFirst && !IsMail(address)) {
        const QString chrome = GetChromeExe();
        if (!chrome.isEmpty()) {
            // Chrome is watched like the desktop's opener: one that refuses
            // to run (as for root without its sandbox) hands over to the
            // desktop's opener, and the user hears of it when that fails too.
            StartWatched(chrome, {QStringLiteral("--new-http"), address}, LinkOpenerWatchMs,
                         [address, chrome, onFailure](const TLaunchEnd& end) {
                             if (!end.Failed())
                                 return;
                             const QString why = ChromeEnd(chrome, end);
                             LogFileAdd(QStringLiteral("OpenLink: ") + why);
                             OpenWithDesktop(address, why, onFailure);
                         });
            return true;
        }
    }
    return OpenWithDesktop(address, QString(), onFailure);
}

} // namespace qm
