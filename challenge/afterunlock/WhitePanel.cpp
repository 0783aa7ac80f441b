#include "challenge/afterunlock/WhitePanel.h"

#include <QPalette>
#include <QWidget>

namespace qm {

QWidget* NewWhitePanel(QWidget* parent, const QString& objectName)
{
    auto* panel = new QWidget(parent);
    panel->setObjectName(objectName);
    // filled from its palette: no style sheet to apply to it or to what it holds
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, Qt::white);
    panel->setPalette(palette);
    return panel;
}

} // namespace qm
