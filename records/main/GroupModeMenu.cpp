#include "records/main/GroupModeMenu.h"

#include "core/ui/QMRectangle.h"
#include "core/ui/Theme.h"

#include <QVBoxLayout>

namespace qm {

TGroupModeMenu::TGroupModeMenu(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("GroupMenu"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#GroupMenu{background:white;border:2px solid %1;border-radius:8px;}")
                      .arg(Theme::Css(Theme::Outline)));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);
    FToPos = new TQMRectangle(this, QStringLiteral("Assign to Position"));
    FToPos->setObjectName(QStringLiteral("AssignToPosMenuBtn"));
    FToGroup = new TQMRectangle(this, QStringLiteral("Assign a Place/Destination\nto a Different Group/Panel"));
    FToGroup->setObjectName(QStringLiteral("AssignToGroupBtn"));
    FToPos->setFixedHeight(40);
    FToGroup->setFixedHeight(54);
    for (TQMRectangle* b : {FToPos, FToGroup}) {
        b->SetFill(Theme::Hover);
        b->SetTextColor(Theme::Ink);
        b->setFont(Theme::DesignFont(13, true));
        column->addWidget(b);
    }
    setFixedWidth(280);
    adjustSize();
    connect(FToPos, &QAbstractButton::clicked, this, &TGroupModeMenu::AssignToPos);
    connect(FToGroup, &QAbstractButton::clicked, this, &TGroupModeMenu::AssignToGroup);
    hide();
}

} // namespace qm
