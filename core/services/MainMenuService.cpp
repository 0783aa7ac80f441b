/*
 * Keeps the main-menu service in a static slot that starts with a fallback that only logs. With
 * that fallback, the faces window's request does nothing and the menu answers with every follow-up
 * flag false. Setting null restores that fallback.
 */
#include "core/services/MainMenuService.h"

#include "core/LogFile.h"

namespace qm {
namespace {

class TNoMainMenu final : public IMainMenuService {
public:
    void OpenMenuAfterFacesWindow() override
    {
        LogFileAdd(QStringLiteral("MainMenu: no main window to return to"));
    }
    TMenuFollowUps ShowMenuWindow(QWidget*) override
    {
        LogFileAdd(QStringLiteral("MainMenu: no menu window installed"));
        // A value-initialised TMenuFollowUps with all five flags false, so the caller takes no
        // follow-up action.
        return {};
    }
};

std::unique_ptr<IMainMenuService>& MainMenuServiceSlot()
{
    static std::unique_ptr<IMainMenuService> s = std::make_unique<TNoMainMenu>();
    return s;
}
} // namespace

IMainMenuService& MainMenu() { return *MainMenuServiceSlot(); }

void SetMainMenuService(std::unique_ptr<IMainMenuService> service)
{
    MainMenuServiceSlot() = service ? std::move(service) : std::make_unique<TNoMainMenu>();
}

} // namespace qm
