#pragma once
#include <memory>

class QWidget;

namespace qm {

// What the menu window asks the main window to do once it has closed (the
// main window's follow-up flags).
struct TMenuFollowUps {
    bool NewNeed = false;           // "+ Dest": a new destination
    bool RestoreUpdateForm = false; // with NewNeed: leaving that editor reopens the menu
    bool SettingsNeed = false;      // back arrow or top picture: the start screen
    bool GroupsNeed = false;        // "Group Editor"
    bool RefreshNeed = false;       // destinations were imported: rebuild the list
};

// The menu window and the way back to it. The main window shows the menu
// (ShowMenuWindow) and acts on what it answers; the faces window's "Main
// Menu" asks the main window to go on to its start screen once the faces
// window has closed (OpenMenuAfterFacesWindow). The exchange subsystem owns
// the menu window and installs this service at start.
class IMainMenuService {
public:
    virtual ~IMainMenuService() = default;
    virtual void OpenMenuAfterFacesWindow() = 0;
    // Shows the menu modally (the caller has hidden itself); returns when it
    // has closed.
    virtual TMenuFollowUps ShowMenuWindow(QWidget* caller) = 0;
};

// The service in force. Before one is installed (tests of the lower
// folders) nothing opens: the faces window's request is logged and the
// menu answers with no follow-up.
IMainMenuService& MainMenu();
// nullptr: back to that default.
void SetMainMenuService(std::unique_ptr<IMainMenuService> service);

} // namespace qm
