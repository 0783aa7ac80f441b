/*
 * Builds the question of where a restore comes from. The page holds an emblem, a title, a note,
 * two wide choices and the bottom row's undo and save buttons, each wired to a modal result.
 * Receive, save and the top bar's right area end with mrYes; Local ends with mrContinue. Undo, the
 * top bar's left area and reject end with mrNo. The right area is hidden before it is connected,
 * so it gives no result unless something shows it again.
 */
#include "core/ui/RestoreDialogForm.h"
#include "core/ui/DialogButtonRow.h"
#include "core/ui/ModalResults.h"
#include "core/ui/QMRectangle.h"
#include "core/ui/RoundButton.h"
#include "core/ui/Theme.h"
#include "core/ui/TopBar.h"
#include "core/ui/UiPictures.h"

#include <QLabel>
#include <QVBoxLayout>

namespace qm {

TRestoreDialogForm::TRestoreDialogForm(QWidget* parent)
    : TBaseForm(parent, QStringLiteral("RestoreDialogForm"))
{
    QWidget* page = BuildDesign(true);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(30, 34, 30, 26);
    column->setSpacing(0);

    auto* emblem = new QLabel(page);
    emblem->setAlignment(Qt::AlignCenter);
    emblem->setPixmap(UiPicture(QStringLiteral("restore.svg"), QSize(64, 64), 4.0));
    column->addWidget(emblem);
    column->addSpacing(18);
    auto* title = new QLabel(QStringLiteral("Restore"), page);
    title->setObjectName(QStringLiteral("TitleLabel"));
    title->setAlignment(Qt::AlignCenter);
    title->setFont(Theme::DesignFont(21, true));
    title->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(Theme::Css(Theme::Ink)));
    column->addWidget(title);
    column->addSpacing(8);
    auto* note = new QLabel(QStringLiteral("Receive a backup from your other device, or choose a backup file on "
                                           "this computer."),
                            page);
    note->setObjectName(QStringLiteral("NoteLabel"));
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    note->setFont(Theme::DesignFont(13));
    note->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(Theme::Css(Theme::Muted)));
    column->addWidget(note);
    // The stretches of 1 above and 2 below the choices keep them in the upper part of the free
    // room.
    column->addStretch(1);

    FYesBtn = new TQMRectangle(page, QStringLiteral("Receive"));
    FYesBtn->setObjectName(QStringLiteral("YesBtn"));
    FYesBtn->setFixedHeight(50);
    FNoBtn = new TQMRectangle(page, QStringLiteral("Local"));
    FNoBtn->setObjectName(QStringLiteral("NoBtn"));
    FNoBtn->setFixedHeight(50);
    // Local gets the ink fill, while Receive keeps the default accent fill of TQMRectangle.
    FNoBtn->SetFill(Theme::Ink);
    column->addWidget(FYesBtn);
    column->addSpacing(14);
    column->addWidget(FNoBtn);
    column->addStretch(2);

    // The undo and save buttons come from the row added to the page's column under it.
    const TDialogButtonRow row = TDialogButtonRow::Add(page, column, QStringLiteral("SaveBtn"));
    FUndoBtn = row.Undo;
    FSaveBtn = row.Save;

    TTopBar* bar = TopBar();
    // The right area stays hidden, yet the connection below is still made.
    bar->NavRigth()->setVisible(false);
    connect(FYesBtn, &QAbstractButton::clicked, this, [this] { done(mrYes); });
    connect(FSaveBtn, &QAbstractButton::clicked, this, [this] { done(mrYes); });
    connect(bar->NavRigth(), &TClickArea::Clicked, this, [this] { done(mrYes); });
    connect(FNoBtn, &QAbstractButton::clicked, this, [this] { done(mrContinue); });
    connect(FUndoBtn, &QAbstractButton::clicked, this, [this] { done(mrNo); });
    connect(bar->NavLeft(), &TClickArea::Clicked, this, [this] { done(mrNo); });
    FinishCreate();
}

// Escape or closing the window ends the dialog as the back buttons do, with mrNo.
void TRestoreDialogForm::reject() { done(mrNo); }

} // namespace qm
