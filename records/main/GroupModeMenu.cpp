/*
 * Builds the group-mode overlay menu with two entries and passes each entry's click on as its own
 * signal, AssignToPos or AssignToGroup, for the owner to act on.
 */
#include "records/main/GroupModeMenu.h"

#include "core/ui/QMRectangle.h"

namespace qm {

TGroupModeMenu::TGroupModeMenu(QWidget* parent)
    : TOverlayMenu(parent, QStringLiteral("GroupMenu"), MenuFontSize)
{
    FToPos = AddEntry(QStringLiteral("AssignToPosMenuBtn"), QStringLiteral("Assign to Position"));
    FToGroup = AddEntry(QStringLiteral("AssignToGroupBtn"),
                        QStringLiteral("Assign a Place/Destination\nto a Different Group/Panel"));
    connect(FToPos, &QAbstractButton::clicked, this, &TGroupModeMenu::AssignToPos);
    connect(FToGroup, &QAbstractButton::clicked, this, &TGroupModeMenu::AssignToGroup);
}

} // namespace qm
