/*
 * Keeps the route window service in one static slot that is empty until a service is installed;
 * RouteWindows may load the web module to fill it.
 */
#include "core/services/RouteWindowService.h"
#include "core/services/WebModule.h"

namespace qm {
namespace {
std::unique_ptr<IRouteWindowService>& RouteWindowServiceSlot()
{
    static std::unique_ptr<IRouteWindowService> s;
    return s;
}
} // namespace

IRouteWindowService* RouteWindows()
{
    // Load tries only once per run, so after a failure this stays nullptr.
    if (!RouteWindowServiceSlot() && WebModule::IsEnabled())
        WebModule::Load();
    return RouteWindowServiceSlot().get();
}

void SetRouteWindowService(std::unique_ptr<IRouteWindowService> service) { RouteWindowServiceSlot() = std::move(service); }

} // namespace qm
