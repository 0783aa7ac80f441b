#pragma once
#include "core/ui/OverlayMenu.h"

namespace qm {

// The main window's menu in group mode, under the settings button: "Assign
// to Position" (a position from a list) and "Assign a Place/Destination to
// a Different Group/Panel". Sized to its words, the window and the page's
// scale as it is placed (TOverlayMenu).
class TGroupModeMenu : public TOverlayMenu {
    Q_OBJECT
public:
    static constexpr int MenuFontSize = 13; // its entries' type, in design units

    explicit TGroupModeMenu(QWidget* parent);
    TQMRectangle* AssignToPosButton() const { return FToPos; }
    TQMRectangle* AssignToGroupButton() const { return FToGroup; }

signals:
    void AssignToPos();
    void AssignToGroup();

private:
    TQMRectangle* FToPos = nullptr;
    TQMRectangle* FToGroup = nullptr;
};

} // namespace qm
