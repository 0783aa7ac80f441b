/*
 * Holds the help-view service in a static slot that starts empty. On any call while the slot is
 * empty and the module is enabled, HelpViews() loads the web module, then returns the slot, which
 * may still be null.
 */
#include "core/services/HelpViewService.h"
#include "core/services/WebModule.h"

namespace qm {
namespace {
std::unique_ptr<IHelpViewService>& HelpViewServiceSlot()
{
    static std::unique_ptr<IHelpViewService> s;
    return s;
}
} // namespace

IHelpViewService* HelpViews()
{
    if (!HelpViewServiceSlot() && WebModule::IsEnabled())
        WebModule::Load();
    return HelpViewServiceSlot().get();
}

void SetHelpViewService(std::unique_ptr<IHelpViewService> service) { HelpViewServiceSlot() = std::move(service); }

} // namespace qm
