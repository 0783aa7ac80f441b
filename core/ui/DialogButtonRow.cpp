/*
 * Creates the back and confirm round buttons, puts them at the two ends of a new horizontal row
 * with a stretch between them, and appends that row to the column. Both buttons are returned for
 * the caller to connect.
 */
#include "core/ui/DialogButtonRow.h"
#include "core/ui/RoundButton.h"
#include "core/ui/Theme.h"

#include <QBoxLayout>
#include <QHBoxLayout>

namespace qm {

TDialogButtonRow TDialogButtonRow::Add(QWidget* page, QBoxLayout* column, const QString& saveName)
{
    TDialogButtonRow row;
    auto* bottom = new QHBoxLayout;
    row.Undo = new TRoundButton(page, Qt::white, Theme::CardLine);
    row.Undo->setObjectName(QStringLiteral("UndoBtn"));
    row.Undo->AddPicture(QStringLiteral("UndoImage"), QStringLiteral("undo.svg"));
    row.Save = new TRoundButton(page, Theme::Accent, QColor());
    row.Save->setObjectName(saveName);
    row.Save->AddPicture(QStringLiteral("SaveImage"), QStringLiteral("check.svg"));
    bottom->addWidget(row.Undo);
    bottom->addStretch(1);
    bottom->addWidget(row.Save);
    column->addLayout(bottom);
    return row;
}

} // namespace qm
