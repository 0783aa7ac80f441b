#include "challenge/afterunlock/WhitePanel.h"

#include <QWidget>

namespace qm {

QWidget* NewWhitePanel(QWidget* parent, const QString& objectName)
{
    auto* panel = new QWidget(parent);
    panel->setObjectName(objectName);
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setStyleSheet(QStringLiteral("background:white;"));
    return panel;
}

} // namespace qm
