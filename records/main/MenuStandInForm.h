#pragma once
#include "core/services/MainMenuService.h"
#include "core/ui/BaseForm.h"

namespace qm {

class TQMRectangle;

// Stands in for the menu window until the exchange subsystem installs it:
// the two entries the main window acts on and the way back. "+ Dest" asks
// for a new destination (and, when its editor is left by its back arrow or
// undo button, for this menu again), "Group Editor" for the group editor;
// the back arrow and the top picture go back to the start screen. Each
// closes the window; FollowUps tells the main window what to do.
class TMenuStandInForm : public TBaseForm {
    Q_OBJECT
public:
    explicit TMenuStandInForm(QWidget* parent = nullptr);

    void AddDestinationsLayoutClick();
    void GroupsLayoutClick();
    void CloseButtonsClick();

    const TMenuFollowUps& FollowUps() const { return FFollowUps; }
    TQMRectangle* AddDestinationsButton() const { return FAdd; }
    TQMRectangle* GroupsButton() const { return FGroups; }

protected:
    void keyReleaseEvent(QKeyEvent* e) override;

private:
    TMenuFollowUps FFollowUps;
    TQMRectangle* FAdd = nullptr;
    TQMRectangle* FGroups = nullptr;
};

// The menu service until the real menu window is installed: the stand-in
// window for the menu; after the faces window's "Main Menu" the main
// window's settings timer (its start screen 10 ms later).
class TMainMenuStandIn final : public IMainMenuService {
public:
    void OpenMenuAfterFacesWindow() override;
    TMenuFollowUps ShowMenuWindow(QWidget* caller) override;
};

} // namespace qm
