/*
 * Finds Chrome or Chromium on PATH, works out the companion extension's identifiers, checks
 * whether that extension is installed in a default profile, and opens web addresses in Chrome.
 * Identifiers from the settings replace the built-in ones only when they are well formed.
 * OpenUrlFromChrome checks the address before it looks for Chrome.
 */
#include "core/launch/ChromeBrowser.h"

#include "core/AppSettings.h"
#include "core/LogFile.h"
#include "core/launch/ShellLaunch.h"
#include "core/launch/WebAddress.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace qm {
namespace {

// The companion extension as published for this deployment.
constexpr const char* kExtensionId1 = "dkgmobjjlpcekhnapgfeioammdlnhkfi";
constexpr const char* kExtensionId2 = "pmhbfnoeoaliccdjgkjpkbmnadeflimh";

bool IsExtensionId(const QString& id)
{
    // The pattern is anchored at both ends and requires exactly 32 characters, each from a to p,
    // so a value with capitals or inner spaces fails.
    static const QRegularExpression kForm(QStringLiteral("^[a-p]{32}$"));
    return kForm.match(id).hasMatch();
}

QString ConfigRoot()
{
    QString root = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // This is empty when Qt finds no writable configuration location; ~/.config under the home
    // folder is used then.
    if (root.isEmpty())
        root = QDir::homePath() + QStringLiteral("/.config");
    return root;
}

} // namespace

QStringList ChromeProgramNames()
{
    return {QStringLiteral("google-chrome"), QStringLiteral("google-chrome-stable"), QStringLiteral("chromium"),
            QStringLiteral("chromium-browser")};
}

QString GetChromeExe()
{
    for (const QString& name : ChromeProgramNames()) {
        const QString path = FindProgramOnPath(name);
        if (!path.isEmpty())
            return path;
    }
    return QString();
}

QStringList ChromeExtensionIds()
{
    QStringList ids;
    const std::pair<const char*, const char*> entries[] = {{"Chrome/ExtensionId1", kExtensionId1},
                                                           {"Chrome/ExtensionId2", kExtensionId2}};
    for (const auto& [key, builtIn] : entries) {
        const QString value = AppSettings::Value(QLatin1String(key), QLatin1String(builtIn)).toString().trimmed();
        // A missing or malformed setting falls back to the built-in identifier, so the list always
        // holds exactly two entries.
        ids << (IsExtensionId(value) ? value : QLatin1String(builtIn));
    }
    return ids;
}

QStringList ChromeProfileDirs()
{
    const QString root = ConfigRoot();
    return {root + QStringLiteral("/google-chrome/Default"), root + QStringLiteral("/chromium/Default")};
}

bool ChromePluginExists()
{
    const QStringList profiles = ChromeProfileDirs();
    for (const QString& id : ChromeExtensionIds()) {
        for (const QString& profile : profiles) {
            // Only a folder counts. The first identifier is tried in every profile before the
            // second.
            if (QFileInfo(profile + QStringLiteral("/Extensions/") + id).isDir())
                return true;
        }
    }
    return false;
}

bool OpenUrlFromChrome(const QString& url)
{
    const QString address = BrowserAddress(url);
    // An empty result from BrowserAddress means the address was refused; this is logged, and
    // Chrome is not looked for.
    if (address.isEmpty()) {
        LogFileAdd(QStringLiteral("OpenUrlFromChrome: refused an address that is not http or https"));
        return false;
    }
    const QString chrome = GetChromeExe();
    if (chrome.isEmpty())
        return false;
    return ShellExecEx(chrome, {QStringLiteral("--new-http"), address});
}

} // namespace qm
