// The HTTP module: the browser extension's endpoint, which answers requests
// with cpp-httplib, in a shared library that the program loads when the
// endpoint is first switched on (bridge/endpoint/HttpModule.h). The
// program's own code is not in here: the module takes it from the program
// that loads it.
#include "bridge/endpoint/HttpEndpoint.h"
#include "bridge/endpoint/HttpModule.h"

#include <QtGlobal>

namespace {

std::unique_ptr<qm::IHttpEndpoint> MakeEndpoint(qm::TMainDM& dm) { return std::make_unique<qm::THttpEndpoint>(dm); }

} // namespace

extern "C" Q_DECL_EXPORT void qm_http_module_install(qm::THttpModuleParts* parts)
{
    parts->MakeEndpoint = &MakeEndpoint;
}
