/*
 * Builds the per-destination mode picker: four tiles in a two-by-two grid whose colours come from
 * FPicker, plus accept and undo buttons. SetMode loads a mode into the picker and repaints. A tile
 * click may first ask the off question, then updates the picker and repaints. The window stores
 * nothing itself. Accept and the left nav close with mrOk; undo and the title image close with
 * mrCancel.
 */
#include "challenge/settings/IqueModeForm.h"
#include "core/ui/DialogButtonRow.h"
#include "challenge/settings/ChallengeOffQuestion.h"
#include "challenge/settings/ModeTileButton.h"
#include "core/ui/ModalResults.h"
#include "core/ui/RoundButton.h"
#include "core/ui/Theme.h"
#include "core/ui/TopBar.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace qm {
namespace {
// Object names in tile order 0..3, matching the captions and grids that the picker gives for the
// same index.
const char* const kBoxNames[] = {"Layout1", "TabCenter3x3Layout", "SplashSettingsTabCenter4x4Layout",
                                 "SplashSettingsTabCenter4x6Layout"};
}

TIqueModeForm::TIqueModeForm(QWidget* parent)
    : TBaseForm(parent, QStringLiteral("IqueModeForm"))
{
    QWidget* page = BuildDesign(true);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 26, 24, 22);
    column->setSpacing(0);

    auto* heading = new QLabel(QStringLiteral("FaceChallenge"), page);
    heading->setAlignment(Qt::AlignCenter);
    heading->setFont(Theme::DesignFont(22, true));
    heading->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(Theme::Css(Theme::Ink)));
    column->addWidget(heading);
    column->addSpacing(4);
    auto* note = new QLabel(QStringLiteral("Before this destination opens"), page);
    note->setAlignment(Qt::AlignCenter);
    note->setFont(Theme::DesignFont(13));
    note->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(Theme::Css(Theme::Muted)));
    column->addWidget(note);
    column->addSpacing(22);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(26);
    grid->setVerticalSpacing(18);
    for (int i = 0; i < 4; ++i) {
        auto* box = new TModeTileButton(page, TIqueModePicker::UpperCaption(i), TIqueModePicker::LowerCaption(i),
                                        PickerTileGrid(i), 90, [this, i] { return FPicker.BGRectColors[size_t(i)]; },
                                        i == 3 ? 5 : 0);
        box->setObjectName(QLatin1String(kBoxNames[i]));
        connect(box, &QAbstractButton::clicked, this, [this, i] { TileClick(i); });
        FTiles[size_t(i)] = box;
        // i / 2 gives the row and i % 2 the column: tile 0 is top-left, 1 top-right, 2 bottom-left
        // and 3 bottom-right.
        grid->addWidget(box, i / 2, i % 2, Qt::AlignCenter);
    }
    column->addLayout(grid);
    column->addStretch(1);

    const TDialogButtonRow buttons = TDialogButtonRow::Add(page, column, QStringLiteral("ActionRectangle"));
    TRoundButton* undo = buttons.Undo;
    TRoundButton* accept = buttons.Save;

    TTopBar* bar = TopBar();
    // The right nav is hidden here, so only the left nav and the title image react in the top bar.
    bar->NavRigth()->setVisible(false);
    connect(bar->NavLeft(), &TClickArea::Clicked, this, [this] { done(mrOk); });
    connect(accept, &QAbstractButton::clicked, this, [this] { done(mrOk); });
    connect(bar->TitleImage(), &TClickArea::Clicked, this, [this] { done(mrCancel); });
    // Undo closes with mrCancel here, while undo in the challenge-settings window closes with
    // mrOk.
    connect(undo, &QAbstractButton::clicked, this, [this] { done(mrCancel); });
    FinishCreate();
}

void TIqueModeForm::SetMode(TIqueMode value)
{
    // The tiles read their colours from FPicker, so they are repainted after the mode changes.
    FPicker.SetMode(value);
    Refresh();
}

void TIqueModeForm::TileClick(int tile)
{
    // No keeps the mode chosen before
    if (FPicker.AsksBeforeTile(tile)) {
        if (!TChallengeOffQuestion::Ask(this, TChallengeOffQuestion::DestinationText()))
            return;
        // The confirmation holds for the rest of this window, so a later click on the same kind of
        // tile goes through without asking.
        FPicker.ConfirmOff();
    }
    FPicker.ClickTile(tile);
    Refresh();
}

void TIqueModeForm::Refresh()
{
    // Each tile repaints and takes its colour from FPicker.BGRectColors through its lambda.
    for (auto* tile : FTiles)
        tile->update();
}

} // namespace qm
