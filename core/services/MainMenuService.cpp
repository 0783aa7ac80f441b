#include "core/services/MainMenuService.h"

namespace qm {
namespace {
std::unique_ptr<IMainMenuService>& Slot()
{
    static std::unique_ptr<IMainMenuService> s = std::make_unique<TMainMenuStandIn>();
    return s;
}
} // namespace

IMainMenuService& MainMenu() { return *Slot(); }

void SetMainMenuService(std::unique_ptr<IMainMenuService> service)
{
    Slot() = service ? std::move(service) : std::make_unique<TMainMenuStandIn>();
}

} // namespace qm
