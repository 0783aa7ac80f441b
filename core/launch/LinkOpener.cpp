#include "core/launch/LinkOpener.h"

#include "core/LogFile.h"
#include "core/launch/ChromeBrowser.h"
#include "core/launch/ShellLaunch.h"
#include "core/launch/WebAddress.h"
#include "core/ui/LinkFailureForm.h"
#include "core/ui/UiClock.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QPointer>
#include <QProcess>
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

void Fail(const QString& address, const QString& reason, const std::function<void()>& afterFailure)
{
    ShowLinkFailure(address, reason);
    if (afterFailure)
        afterFailure();
}

// One run of xdg-open. A failure it reports within the watch is shown; a
// run that lasts longer (a browser kept in the foreground) is taken as
// opened. The object lives until the opener ends.
class TOpenerRun : public QObject {
public:
    TOpenerRun(const QString& opener, const QString& address, std::function<void()> afterFailure)
        : QObject(QCoreApplication::instance())
        , FAddress(address)
        , FAfterFailure(std::move(afterFailure))
        , FWatch(UiClock().CreateTimer())
    {
        FProcess = new QProcess(this);
        FProcess->setProgram(opener);
        FProcess->setArguments({address});
        FProcess->setStandardInputFile(QProcess::nullDevice());
        FProcess->setStandardOutputFile(QProcess::nullDevice());
        FProcess->setStandardErrorFile(QProcess::nullDevice());
        connect(FProcess, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                End(QStringLiteral("The desktop's opener (xdg-open) could not be started: ") + FProcess->errorString());
        });
        connect(FProcess, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
            if (status == QProcess::CrashExit)
                End(QStringLiteral("The desktop's opener (xdg-open) ended abnormally."));
            else
                End(exitCode == 0 ? QString() : OpenerFailure(FAddress, exitCode));
        });
        FWatch->SetHandler([this] {
            FWatch->Stop();
            FWatching = false;
        });
        FWatch->Start(LinkOpenerWatchMs);
        FProcess->start();
    }

private:
    void End(const QString& failure)
    {
        if (FEnded)
            return;
        FEnded = true;
        FWatch->Stop();
        if (!failure.isEmpty() && FWatching)
            Fail(FAddress, failure, FAfterFailure);
        else if (!failure.isEmpty())
            LogFileAdd(QStringLiteral("OpenLink: %1 (reported after the watch, not shown)").arg(failure));
        deleteLater();
    }

    QString FAddress;
    std::function<void()> FAfterFailure;
    std::unique_ptr<IUiTimer> FWatch;
    QProcess* FProcess = nullptr;
    bool FWatching = true;
    bool FEnded = false;
};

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

bool OpenLink(const QString& url, TLinkBrowser browser, std::function<void()> afterFailure)
{
    const QString address = LinkAddress(url);
    if (address.isEmpty()) {
        LogFileAdd(QStringLiteral("OpenLink: refused an address that is not a web or mail address"));
        Fail(url.trimmed(), QStringLiteral("Only web addresses (http, https) and mail addresses are opened."),
             afterFailure);
        return false;
    }
    if (browser == lbChromeFirst && !IsMail(address) && OpenUrlFromChrome(address))
        return true;
    const QString opener = FindProgramOnPath(QStringLiteral("xdg-open"));
    if (!opener.isEmpty()) {
        new TOpenerRun(opener, address, std::move(afterFailure));
        return true;
    }
    // No xdg-open: Qt looks for a browser of its own ($BROWSER, known names).
    if (QDesktopServices::openUrl(QUrl(address, QUrl::TolerantMode)))
        return true;
    Fail(address, NothingStarted(address), afterFailure);
    return false;
}

} // namespace qm
