#include "core/services/HelpViewService.h"
#include "core/services/WebModule.h"

namespace qm {
namespace {
std::unique_ptr<IHelpViewService>& Slot()
{
    static std::unique_ptr<IHelpViewService> s;
    return s;
}
} // namespace

IHelpViewService* HelpViews()
{
    if (!Slot() && WebModule::IsEnabled())
        WebModule::Load();
    return Slot().get();
}

void SetHelpViewService(std::unique_ptr<IHelpViewService> service) { Slot() = std::move(service); }

} // namespace qm
