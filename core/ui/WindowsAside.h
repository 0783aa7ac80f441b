#pragma once
#include <QList>
#include <QHash>
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

namespace qm {

// The program's windows taken out of sight while the vault is locked, and
// brought back as they stood once it is unlocked.
//
// Whatever the user had open (a window over another one that still waits
// in its modal run, a message box, a menu), every visible window is hidden:
// a hidden window blocks no other, so the lock's windows take the input
// whatever was up, and nothing of the vault stands behind the lock. Hiding
// ends no modal run (TBaseForm::exec, RunModal): once the windows are back,
// each still waits for its answer. Open pop-up menus are closed.
class TWindowsAside {
public:
    // Hides the visible windows of the program except those `stays` keeps
    // (the backdrop): first the modal ones, from the one in front down the
    // stack of modal runs, then the others. `front` is the window the user
    // works with; it comes back in front. A window about to hide itself
    // (TBaseForm::HideOnTimer) is hidden and does not come back.
    void Take(QWidget* front, const std::function<bool(const QWidget*)>& stays);
    // Shows the windows again: the others first, then the modal ones from
    // the bottom of the stack up, so that each blocks what it blocked
    // before; the front window raised and active. Windows closed or shown
    // meanwhile are left as they are. Forgets them afterwards.
    void Return();
    // Forgets the windows without showing them (a refused unlock ends the
    // program and nothing hidden may appear again).
    void Forget();

    bool IsEmpty() const;
    // The windows taken aside, in the order Return shows them.
    QList<QWidget*> Windows() const;
    QWidget* Front() const { return FFront.data(); }

private:
    // Hides w and adds it to `into`; a dialog that is not one of the
    // program's forms keeps the place it stood at, to come back there.
    void PutAside(QWidget* w, std::vector<QPointer<QWidget>>& into);

    std::vector<QPointer<QWidget>> FModal;  // the one in front first
    std::vector<QPointer<QWidget>> FOthers; // in the program's window order
    QPointer<QWidget> FFront;
    // Where the dialogs that are not the program's own forms (message boxes
    // among them) stood: they come back there. Shown again unplaced, a
    // window manager whose frame Qt has not yet measured put one a frame's
    // height off its place.
    QHash<const QWidget*, QPoint> FPlaces;
};

} // namespace qm
