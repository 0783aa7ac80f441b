#pragma once
#include <QString>
#include <QStringList>

namespace qm {

// Google Chrome (or Chromium) and the companion extension.

// The program names looked for on PATH, in this order: "google-chrome",
// "google-chrome-stable", "chromium", "chromium-browser".
QStringList ChromeProgramNames();

// The full path of the first of ChromeProgramNames() found as an executable
// file in an absolute folder of PATH; the empty text when none is found.
QString GetChromeExe();

// The two identifiers of the companion extension (32 letters a to p each):
// the settings keys "Chrome/ExtensionId1" and "Chrome/ExtensionId2" replace
// the built-in ones; a value of another form is ignored.
QStringList ChromeExtensionIds();

// The folders of the browsers' user profiles under the user's configuration
// folder (XDG_CONFIG_HOME or ~/.config): google-chrome/Default, then
// chromium/Default.
QStringList ChromeProfileDirs();

// True when the extension folder of the first identifier, else of the
// second, exists under Extensions/ of one of ChromeProfileDirs().
bool ChromePluginExists();

// Starts Chrome with "--new-http" and the address as one argument. False
// (nothing shown) when Chrome is not found or the address is not an http or
// https address; false with the reason shown when Chrome cannot be started.
bool OpenUrlFromChrome(const QString& url);

} // namespace qm
