#include "core/services/RouteWindowService.h"
#include "core/services/WebModule.h"

namespace qm {
namespace {
std::unique_ptr<IRouteWindowService>& Slot()
{
    static std::unique_ptr<IRouteWindowService> s;
    return s;
}
} // namespace

IRouteWindowService* RouteWindows()
{
    if (!Slot() && WebModule::IsEnabled())
        WebModule::Load();
    return Slot().get();
}

void SetRouteWindowService(std::unique_ptr<IRouteWindowService> service) { Slot() = std::move(service); }

} // namespace qm
