/*
 * Hands programs, web addresses and mail recipients to the desktop without any shell. A program is
 * started detached with its arguments exactly as given. A web address must pass BrowserAddress and
 * then parse as a QUrl before QDesktopServices opens it. A mail link is built from the recipient
 * alone. A program that fails to start is both logged and shown to the user, while a refused web
 * address is only logged.
 */
#include "core/launch/ShellLaunch.h"

#include "core/ErrorReporter.h"
#include "core/LogFile.h"
#include "core/launch/WebAddress.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace qm {

bool ShellExecEx(const QString& fileName, const QStringList& arguments, const QString& directory)
{
    QProcess process;
    process.setProgram(fileName);
    process.setArguments(arguments);
    if (!directory.isEmpty())
        process.setWorkingDirectory(directory);
    // The started program gets the null device as input, so it never waits on or reads from this
    // program's input.
    process.setStandardInputFile(QProcess::nullDevice());
    // An empty name is refused before QProcess is asked, so the reason logged and shown is a fixed
    // text rather than whatever the system would report.
    if (!fileName.isEmpty() && process.startDetached())
        return true;
    const QString reason = fileName.isEmpty() ? QStringLiteral("No program given") : process.errorString();
    LogFileAdd(QStringLiteral("ShellExecEx error: %1: %2").arg(fileName, reason));
    ShowErrorMessage(QStringLiteral("Cannot start %1: %2").arg(fileName, reason));
    return false;
}

QString FindProgramOnPath(const QString& name)
{
    const QStringList folders = qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& folder : folders) {
        if (!QDir::isAbsolutePath(folder))
            continue;
        // Each absolute folder is joined with the name; the first regular, executable file found
        // wins, in PATH order.
        const QFileInfo candidate(QDir(folder).filePath(name));
        if (candidate.isFile() && candidate.isExecutable())
            return candidate.absoluteFilePath();
    }
    return QString();
}

bool OpenUrlInDefault(const QString& url)
{
    const QString address = BrowserAddress(url);
    if (address.isEmpty()) {
        LogFileAdd(QStringLiteral("OpenUrlInDefault: refused an address that is not http or https"));
        return false;
    }
    // Tolerant mode lets a loosely typed address still parse; one that fails even so is refused
    // rather than handed on.
    const QUrl target(address, QUrl::TolerantMode);
    if (!target.isValid()) {
        LogFileAdd(QStringLiteral("OpenUrlInDefault: refused an address that does not read as one"));
        return false;
    }
    return QDesktopServices::openUrl(target);
}

bool CreateEmail2(const QString& recipient, const QString& subject, const QString& content, const QString& attachment)
{
    Q_UNUSED(subject);
    Q_UNUSED(content);
    Q_UNUSED(attachment);
    const QString to = recipient.trimmed();
    // Any control character left inside the trimmed recipient, such as a line break, refuses the
    // whole address instead of being stripped.
    for (const QChar c : to) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    // A recipient of blanks only becomes empty after trimming and is refused here.
    if (to.isEmpty())
        return false;
    QUrl mail;
    mail.setScheme(QStringLiteral("mailto"));
    mail.setPath(to, QUrl::DecodedMode); // the recipient alone: no "?" can add headers
    return QDesktopServices::openUrl(mail);
}

} // namespace qm
