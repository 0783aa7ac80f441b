#pragma once
#include <QString>
#include <memory>

namespace qm {

class IInAppBrowserService;
class IHelpViewService;
class IRouteWindowService;

// The windows that need the web engine (the in-app browser, the help
// pages' view, the route window) live in a shared library of their own, the
// web module, beside the program. The program starts without it: the web
// engine, and the GL context it needs, are loaded when one of these windows
// is first asked for. Until then the services below answer from here ("no
// browser window exists", ...) without loading anything.
//
// The module's entry fills TWebModuleParts; a test that links the module's
// windows directly installs their services itself instead.
struct TWebModuleParts {
    std::unique_ptr<IInAppBrowserService> Browser;
    std::unique_ptr<IHelpViewService> HelpViews;
    std::unique_ptr<IRouteWindowService> RouteWindows;
};

// The entry every web module exports under this name.
using TWebModuleEntry = void (*)(TWebModuleParts* parts);
inline constexpr const char* WebModuleEntryName = "qm_web_module_install";

namespace WebModule {

// The module file beside the program.
QString DefaultPath();
// The file name of the module in force ("quillmere-web.so" while none is
// enabled), for the windows that tell the user it is missing.
QString FileName();
// Lets the services load the module at path on first use (app/ does it at
// start). Installs the forwarding browser service; UI thread only.
void Enable(const QString& path);
bool IsEnabled();
bool IsLoaded();
// Loads the module once (UI thread): makes the shared GL context the web
// engine needs, loads the library and installs what its entry gives. False,
// logged, when it is not enabled or cannot be loaded; the windows then stay
// unavailable for this run.
bool Load();

} // namespace WebModule
} // namespace qm
