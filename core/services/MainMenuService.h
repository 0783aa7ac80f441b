#pragma once
#include <memory>

namespace qm {

// What the faces window needs of the main window: its menu, opened once
// the faces window has closed (the face editor's "Main Menu"). The main
// window installs the real one.
class IMainMenuService {
public:
    virtual ~IMainMenuService() = default;
    virtual void OpenMenuAfterFacesWindow() = 0;
};

// Until the main window has its menu: nothing opens; the window that
// opened the faces window shows again.
class TMainMenuStandIn final : public IMainMenuService {
public:
    void OpenMenuAfterFacesWindow() override {}
};

IMainMenuService& MainMenu();
void SetMainMenuService(std::unique_ptr<IMainMenuService> service);

} // namespace qm
