#include "records/main/MenuStandInForm.h"

#include "core/LogFile.h"
#include "core/ui/DesignLabel.h"
#include "core/ui/DialogRoutines.h"
#include "core/ui/ModalResults.h"
#include "core/ui/QMRectangle.h"
#include "core/ui/Theme.h"
#include "core/ui/TopBar.h"
#include "records/main/RecordsForm.h"

#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace qm {

TMenuStandInForm::TMenuStandInForm(QWidget* parent)
    : TBaseForm(parent, QStringLiteral("UpdateForm"))
{
    QWidget* page = BuildDesign(true);
    page->setObjectName(QStringLiteral("Image1"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(30, 28, 30, 30);
    column->setSpacing(0);
    QLabel* title = NewDesignLabel(page, QStringLiteral("Menu"), 22, true, Theme::Ink);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    column->addSpacing(28);

    // Each tile is followed by 16 units of spacing, so the tiles and the note below them are
    // spaced evenly.
    const auto tile = [&](const QString& name, const QString& text) {
        auto* b = new TQMRectangle(page, text);
        b->setObjectName(name);
        b->setFixedHeight(52);
        b->SetFill(Theme::Accent);
        column->addWidget(b);
        column->addSpacing(16);
        return b;
    };
    FAdd = tile(QStringLiteral("AddDestinationsLayout"), QStringLiteral("+ Dest"));
    FGroups = tile(QStringLiteral("GroupsLayout"), QStringLiteral("Group Editor"));
    connect(FAdd, &QAbstractButton::clicked, this, [this] { AddDestinationsLayoutClick(); });
    connect(FGroups, &QAbstractButton::clicked, this, [this] { GroupsLayoutClick(); });

    QLabel* note = NewDesignLabel(page,
                                  QStringLiteral("Backups, imports and exports, devices and partner content "
                                                 "join this menu with the exchange functions."),
                                  13, false, Theme::Muted);
    note->setObjectName(QStringLiteral("NoteLabel"));
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignCenter);
    column->addSpacing(8);
    column->addWidget(note);
    column->addStretch(1);

    TTopBar* bar = TopBar();
    connect(bar->NavLeft(), &TClickArea::Clicked, this, [this] { CloseButtonsClick(); });
    connect(bar->TitleImage(), &TClickArea::Clicked, this, [this] { CloseButtonsClick(); });
    FinishCreate();
}

void TMenuStandInForm::AddDestinationsLayoutClick()
{
    // Also asking for this menu again means that leaving the new destination's editor brings this
    // window back.
    FFollowUps.NewNeed = true;
    FFollowUps.RestoreUpdateForm = true;
    done(mrOk);
}

void TMenuStandInForm::GroupsLayoutClick()
{
    FFollowUps.GroupsNeed = true;
    done(mrOk);
}

void TMenuStandInForm::CloseButtonsClick()
{
    FFollowUps.SettingsNeed = true;
    // Closing counts as cancel but still sets SettingsNeed, so the main window goes back to its
    // start screen.
    done(mrCancel);
}

void TMenuStandInForm::keyReleaseEvent(QKeyEvent* e)
{
    // The Back key acts like the back arrow; every other key goes to the base form.
    if (e->key() == Qt::Key_Back) {
        e->accept();
        CloseButtonsClick();
        return;
    }
    TBaseForm::keyReleaseEvent(e);
}

void TMainMenuStandIn::OpenMenuAfterFacesWindow()
{
    // Nothing happens while there is no records form.
    if (RecordsForm)
        RecordsForm->SettingsTimer().Start(TRecordsForm::SettingsIntervalMs);
}

TMenuFollowUps TMainMenuStandIn::ShowMenuWindow(QWidget* caller)
{
    LogFileAdd(QStringLiteral("TUpdateForm (stand-in) shown"));
    auto* form = new TMenuStandInForm;
    if (caller)
        form->move(caller->pos());
    form->exec();
    // Copied before FreeForm, since the form's own copy goes away with it.
    const TMenuFollowUps followUps = form->FollowUps();
    FreeForm(form);
    return followUps;
}

} // namespace qm
