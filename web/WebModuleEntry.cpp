// The web module: the windows that need the web engine, in a shared
// library that the program loads on first use (core/services/WebModule.h).
// The program's own code is not in here: the module takes it from the
// program that loads it.
#include "bridge/browser/BrowserFormService.h"
#include "core/services/WebModule.h"
#include "core/ui/HelpWebView.h"
#include "records/route/RouteWindowService.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT void qm_web_module_install(qm::TWebModuleParts* parts)
{
    parts->Browser = std::make_unique<qm::TBrowserFormService>();
    parts->HelpViews = std::make_unique<qm::THelpViewService>();
    parts->RouteWindows = std::make_unique<qm::TRouteWindowService>();
}
