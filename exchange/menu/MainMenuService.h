#pragma once
#include "core/services/MainMenuService.h"
#include "exchange/menu/UpdateForm.h"

namespace qm {

// The program's menu service: the menu window TUpdateForm, shown modally
// over the hidden main window; after the faces window's "Main Menu" the
// main window's settings timer (its start screen 10 ms later).
class TMainMenuService final : public IMainMenuService {
public:
    void OpenMenuAfterFacesWindow() override;
    TMenuFollowUps ShowMenuWindow(QWidget* caller) override;
};

// The menu's windows owned by the other exchange functions: the cover loop,
// the partner list, the share-places dialog, the restore command, the
// import/export window and the regional destination update. Installed once
// at start (MenuWindows() = ProgramMenuWindows()).
TMenuWindows ProgramMenuWindows();

// The regional destination update: downloads and imports the regional
// archive of the user's own partner code when the server's is newer, with
// the progress window while it loads; the menu waits for it.
void RunRegionalUpdate(QWidget* menu);

} // namespace qm
